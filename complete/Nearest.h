// The totals nearest to a target that no combination reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "complete/CompleteSearch.h"

namespace targetsum {

/// One total some combination reaches, near the target.
struct NearTotal {
  std::int64_t total = 0;
  std::int64_t difference = 0;  // total - target: negative below, positive above
  PickRule rule = PickRule::kFewest;  // how `combination` was picked among those reaching `total`
  std::vector<int> combination;       // 0-based record indices, ascending
};

/// What FindNearest found.
struct NearestResult {
  // kFound when `totals` holds any; kCancelled and kGaveUp keep those
  // confirmed before, still the nearest: the search goes outwards.
  CompleteOutcome outcome = CompleteOutcome::kNone;
  std::vector<NearTotal> totals;  // nearest first; below before above at equal distances
  std::string note;               // why it gave up
};

/// The `count` totals outside [target - tolerance, target + tolerance]
/// nearest to that window that some combination within `options`' record
/// bounds reaches, each with its combination as the pick rule gives it.
/// Exact: a table of every sum the records reach names the candidates, and
/// the search confirms each; those searches share `options.stepLimit`, a
/// total tried being a step too, and past it the outcome is kGaveUp with
/// `note` saying so. Throws CapacityError when that table (one bit
/// for each sum between the negatives' and the positives' totals) cannot be
/// held, std::invalid_argument as FindCombinations does. Nothing is kept.
[[nodiscard]] NearestResult FindNearest(const SubsetProblem& problem, const CompleteOptions& options,
                                        std::size_t count, CompleteControl* control = nullptr);

}  // namespace targetsum
