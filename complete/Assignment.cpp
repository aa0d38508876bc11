#include "complete/Assignment.h"

#include <algorithm>
#include <numeric>

#include "base/MemoryBudget.h"
#include "base/Text.h"

namespace targetsum {
namespace {

struct OutOfSteps {};
struct Stopped {};

// One combination a target may take, as record bits.
struct Candidate {
  std::size_t size = 0;
  std::size_t offset = 0;  // of its words in the pool
  const std::vector<int>* records = nullptr;
};

class AssignmentSearch {
 public:
  AssignmentSearch(std::size_t records, std::uint64_t stepLimit, CompleteControl* control)
      : words_((records + 63) / 64), used_(words_, 0), stepLimit_(stepLimit), control_(control) {}

  // Adds target `target` with its combinations, fewest records first.
  void AddTarget(std::size_t target, const std::vector<std::vector<int>>& combinations) {
    Open open{target, {}};
    for (const std::vector<int>& combination : combinations) {
      Candidate candidate{combination.size(), pool_.size(), &combination};
      pool_.resize(pool_.size() + words_, 0);
      for (int i : combination)
        pool_[candidate.offset + static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(i) % 64);
      open.candidates.push_back(candidate);
    }
    open_.push_back(std::move(open));
  }

  // Runs the search; false when the steps ran out first (the best found stays).
  bool Run() {
    // The most constrained first: fewer choices meet the conflicts sooner.
    std::stable_sort(open_.begin(), open_.end(),
                     [](const Open& x, const Open& y) { return x.candidates.size() < y.candidates.size(); });
    choice_.assign(open_.size(), nullptr);
    best_ = choice_;
    try {
      Walk(0, 0, 0);
    } catch (const OutOfSteps&) {
      return false;
    }
    return true;
  }

  [[nodiscard]] std::uint64_t Steps() const { return steps_; }
  [[nodiscard]] std::size_t BestMatched() const { return bestMatched_; }
  [[nodiscard]] std::size_t BestRecords() const { return bestRecords_; }
  // The best assignment's combination for `target`, or null.
  [[nodiscard]] const std::vector<int>* Best(std::size_t target) const {
    for (std::size_t p = 0; p < open_.size(); ++p)
      if (open_[p].target == target && best_[p] != nullptr) return best_[p]->records;
    return nullptr;
  }

 private:
  struct Open {
    std::size_t target;
    std::vector<Candidate> candidates;  // fewest records first
  };

  [[nodiscard]] bool Free(const Candidate& candidate) const {
    for (std::size_t w = 0; w < words_; ++w)
      if ((pool_[candidate.offset + w] & used_[w]) != 0) return false;
    return true;
  }
  void Flip(const Candidate& candidate) {
    for (std::size_t w = 0; w < words_; ++w) used_[w] ^= pool_[candidate.offset + w];
  }

  // The bound: each open target from `position` on that some free
  // combination can still match counts as matched, at the records of its
  // first (fewest) free one. Targets 9 and 5 open, with free combinations
  // of 2 and 1 records: at most matched + 2 targets, at least records + 3.
  void Walk(std::size_t position, std::size_t matched, std::size_t records) {
    if (++steps_ > stepLimit_) throw OutOfSteps{};
    if (control_ != nullptr && steps_ % 1024 == 0 && !control_->KeepGoing(steps_, stepLimit_)) throw Stopped{};
    if (matched > bestMatched_ || (matched == bestMatched_ && records < bestRecords_)) {
      bestMatched_ = matched;
      bestRecords_ = records;
      best_ = choice_;
    }
    if (position == open_.size()) return;
    std::size_t most = matched;
    std::size_t least = records;
    for (std::size_t q = position; q < open_.size(); ++q) {
      for (const Candidate& candidate : open_[q].candidates) {
        if (!Free(candidate)) continue;
        ++most;
        least += candidate.size;
        break;
      }
    }
    if (most < bestMatched_ || (most == bestMatched_ && least >= bestRecords_)) return;
    for (const Candidate& candidate : open_[position].candidates) {
      if (!Free(candidate)) continue;
      Flip(candidate);
      choice_[position] = &candidate;
      Walk(position + 1, matched + 1, records + candidate.size);
      choice_[position] = nullptr;
      Flip(candidate);
    }
    Walk(position + 1, matched, records);
  }

  std::size_t words_;
  std::vector<std::uint64_t> pool_;
  std::vector<std::uint64_t> used_;
  std::vector<Open> open_;
  std::vector<const Candidate*> choice_, best_;  // by position
  std::size_t bestMatched_ = 0;
  std::size_t bestRecords_ = 0;
  std::uint64_t steps_ = 0;
  std::uint64_t stepLimit_;
  CompleteControl* control_;
};

}  // namespace

AssignmentResult FindAssignment(const std::vector<std::int64_t>& values, const std::vector<std::int64_t>& targets,
                                std::int64_t tolerance, const CompleteOptions& options, std::size_t candidates,
                                CompleteControl* control) {
  AssignmentResult assignment;
  CompleteOptions listing = options;
  listing.all = true;
  listing.order = ListingOrder::kFewest;
  listing.limit = std::max<std::size_t>(candidates, 1);
  listing.countCap = listing.limit;
  if (listing.memoryLimit == 0) listing.memoryLimit = AvailableMemoryBytes();  // asked once for all targets
  std::vector<std::vector<std::vector<int>>> lists(targets.size());
  std::string incomplete;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    CompleteResult found = FindCombinations({values, targets[t], tolerance}, listing, control);
    if (found.outcome == CompleteOutcome::kCancelled) {
      assignment.outcome = CompleteOutcome::kCancelled;
      return assignment;
    }
    if (found.more && incomplete.empty())
      incomplete = !found.note.empty() ? found.note
                                       : "a target has more than " + Decimal(static_cast<std::int64_t>(listing.limit)) +
                                             " combinations, and only the first were tried";
    lists[t] = std::move(found.combinations);
  }

  AssignmentSearch search(values.size(), options.stepLimit, control);
  for (std::size_t t = 0; t < targets.size(); ++t)
    if (!lists[t].empty()) search.AddTarget(t, lists[t]);
  bool finished = false;
  try {
    finished = search.Run();
  } catch (const Stopped&) {
    assignment.outcome = CompleteOutcome::kCancelled;
    return assignment;
  }
  assignment.steps = search.Steps();
  std::vector<bool> used(values.size(), false);
  assignment.combinations.resize(targets.size());
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (const std::vector<int>* best = search.Best(t)) {
      assignment.combinations[t] = *best;
      for (int i : *best) used[static_cast<std::size_t>(i)] = true;
    }
  }
  assignment.matched = search.BestMatched();
  assignment.records = search.BestRecords();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!used[i]) assignment.leftOver.push_back(static_cast<int>(i));
  if (!finished) {
    assignment.outcome = CompleteOutcome::kGaveUp;
    assignment.note = "Gave up after " +
                      Decimal(static_cast<std::int64_t>(std::min<std::uint64_t>(options.stepLimit, 1ull << 62))) +
                      " steps of the assignment search; the best assignment found is shown";
  } else if (!incomplete.empty()) {
    assignment.outcome = CompleteOutcome::kGaveUp;
    assignment.note = "Not proven best: " + incomplete;
  }
  return assignment;
}

}  // namespace targetsum
