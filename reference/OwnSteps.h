// The procedure's own steps, replayed from the calls a search made: the
// floor under any bookkeeping that picks those calls.
#pragma once

#include <cstdint>
#include <span>

#include "search/CombinationSearch.h"
#include "search/UnitSeqs.h"

namespace targetsum {

/// What one replay did.
struct OwnStepsReplay {
  std::uint64_t calls = 0;
  std::uint64_t stores = 0;
  bool found = false;    // the last call completed the target
  bool misfit = false;   // a call joined overlapping entries: the log is not of this table
};

/// Replays `calls` (a log from CombinationSearch::LogCalls) on `table`,
/// which it first grows and clears for `target`: per call the loop step's
/// disjointness test of the two entries it joins, the completion test and
/// the keep rule with its store, and nothing else. `seqs` is the number
/// of data lines. Stops at the first call that completes, or that joins
/// overlapping entries. Throws what the table's stores throw, leaving the
/// table part-filled.
[[nodiscard]] OwnStepsReplay ReplayOwnSteps(std::int32_t target, std::size_t seqs,
                                            std::span<const CombinationSearch::LoggedCall> calls, UnitSeqs& table);

}  // namespace targetsum
