// Many targets at once: each target gets its own combination of records,
// and no record serves two targets, as when the payments of a statement
// are matched against open invoices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "complete/CompleteSearch.h"

namespace targetsum {

/// What FindAssignment found.
struct AssignmentResult {
  // kFound: the assignment below is proven best; kGaveUp: the steps ran out
  // (or a target had more candidates than were taken) and it is the best
  // found; kCancelled: the control asked to stop, nothing is assigned.
  CompleteOutcome outcome = CompleteOutcome::kFound;
  std::vector<std::vector<int>> combinations;  // per target: its records (0-based, ascending), empty when unmatched
  std::size_t matched = 0;                     // targets with a combination
  std::size_t records = 0;                     // records used in all
  std::vector<int> leftOver;                   // records no target uses, ascending
  std::uint64_t steps = 0;                     // steps of the assignment searches (see FindAssignment)
  std::string note;                            // why it is not proven best
};

/// Assigns each of `targets` a combination of `values` within `tolerance`
/// and `options`' record bounds, no record serving two targets: the most
/// targets matched, then the fewest records in all.
///
/// Each target's combinations of up to five records (four past 2^24
/// triples) are listed fewest first (at most `candidates` of them); where
/// more records are allowed, a target with none asks for its fewest. Then
/// a branch and bound over the targets, the most constrained first, tries
/// each disjoint combination or none. Unlisted combinations (a cut list,
/// larger sizes) stand in a second search as ones of their least size that
/// conflict with nothing; when that finds better, the larger ones are
/// listed and both run again. Its
/// bound counts, for the targets still open, those that some combination
/// disjoint from the records taken can still match, at their fewest such
/// records; a branch that cannot beat the best found is cut. The search
/// ends proven, or after `options.stepLimit` steps with the best found: a
/// step is a node of the search, a target looked at for the bound, or one
/// combination tested against the records taken, a small piece of work
/// however many targets and combinations there are,
/// counted over every search of the call. `control` is asked every 16,384
/// steps, and while the combinations are gathered; when it says stop the
/// outcome is kCancelled and nothing is assigned.
/// Throws as FindCombinations does, and CapacityError when the lists of
/// combinations would take more memory than is free; nothing is kept
/// between calls.
[[nodiscard]] AssignmentResult FindAssignment(const std::vector<std::int64_t>& values,
                                              const std::vector<std::int64_t>& targets, std::int64_t tolerance,
                                              const CompleteOptions& options, std::size_t candidates = 5000,
                                              CompleteControl* control = nullptr);

}  // namespace targetsum
