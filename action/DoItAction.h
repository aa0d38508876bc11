// The Do It action: from the typed input to the listing and the summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

/// What a Do It action knows once its input passed the checks.
struct CheckedDoIt {
  std::int32_t target = 0;
  std::string targetText;         // as the checks trimmed it
  std::vector<std::string> nums;  // the records' texts, Seq p at p - 1
};

/// The first half of a Do It action, on the front end's thread: clears the
/// listing, the trace and the summary, checks and tidies the input and
/// lists the records. Empty when a check failed; its message was shown.
/// Failures other than input problems propagate, leaving what was done.
[[nodiscard]] std::optional<CheckedDoIt> CheckAndList(DoItView& view);

/// The second half, once the search of `checked` ended with `outcome`
/// and, when found, `found`: marks the found records in the listing and
/// writes the summary.
[[nodiscard]] DoItResult PresentOutcome(DoItView& view, const CheckedDoIt& checked, SearchOutcome outcome, const SeqList& found);

/// Runs one Do It action against `view` in one go, with `search` holding
/// the table between actions: CheckAndList, the search with its trace
/// into `view.trace`, PresentOutcome. Failures other than input problems
/// (CapacityError, for one) propagate; the outputs then hold what was
/// written before them.
[[nodiscard]] DoItResult RunDoIt(DoItView& view, CombinationSearch& search, SearchControl* control = nullptr);

}  // namespace targetsum
