// The Do It action: from the typed input to the listing and the summary.
#pragma once

#include "action/Interfaces.h"
#include "search/CombinationSearch.h"

namespace targetsum {

/// How a Do It action ended.
enum class DoItResult {
  kRejected,   // an input check failed and its message was shown
  kFound,      // the found records are marked and the summary written
  kNotFound,   // the summary says no combination was found
  kCancelled,  // the control stopped the search; the summary says so
};

/// Runs one Do It action against `view`, with `search` holding the table
/// between actions. Clears the listing, the trace and the summary first,
/// then checks the input, lists the records, searches and presents the
/// result. Failures other than input problems (CapacityError, for one)
/// propagate; the outputs then hold what was written before them.
DoItResult RunDoIt(DoItView& view, CombinationSearch& search, SearchControl* control = nullptr);

}  // namespace targetsum
