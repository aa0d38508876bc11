#include "complete/Assignment.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/MemoryBudget.h"
#include "base/Text.h"
#include "complete/SearchParts.h"

namespace targetsum {
namespace {

struct OutOfSteps {};
constexpr std::size_t kSmallRecords = 5;  // sets up to this size may come from the sorted sums of parts
// Past this many triples (some 460 records) sets of five are not listed up
// front: sorting 166 million triples of 1,000 records took 90 s and 5 GB.
constexpr std::uint64_t kMostTriples = std::uint64_t{1} << 24;
struct Stopped {};

// Every set of up to five records with a sum in a window, for many
// windows over the same records: the sums of singles, pairs and triples
// are sorted once. A set of k records splits into its lowest records and
// its highest ones (k = 5: a triple below a pair; 4: pair and pair; 3:
// pair and single; 2: single and single), so each set is met exactly once:
// for each upper part, the lower parts whose sums fit its window and whose
// highest record lies below its lowest one.
class SmallSets {
 public:
  struct Part {
    std::int64_t sum;
    std::uint32_t records[3];  // ascending; unused ones are ~0u
    [[nodiscard]] std::uint32_t Low() const { return records[0]; }
    [[nodiscard]] std::uint32_t High(int size) const { return records[size - 1]; }
  };

  // Bytes the parts for sets of up to `most` records of `n` take.
  static std::uint64_t Bytes(std::uint64_t n, std::size_t most) {
    std::uint64_t parts = n + n * (n - 1) / 2;
    if (most >= 5) parts += n * (n - 1) * (n - 2) / 6;
    return parts * sizeof(Part);
  }

  // Builds the sorted sums, asking `control` (if any) between rows of
  // pairs and of triples, before the sorts and every few thousand
  // comparisons in them (sorting 16 million triples takes seconds):
  // Stopped() says whether it said stop, and the sets are then not to be
  // listed.
  SmallSets(const std::vector<std::int64_t>& values, std::size_t most, CompleteControl* control) {
    const auto n = static_cast<std::uint32_t>(values.size());
    // The rows built, of n, as progress; throws when told to stop.
    struct StopBuilding {};
    const auto ask = [control, n](std::uint32_t rows) {
      if (control != nullptr && !control->KeepGoing(rows, n)) throw StopBuilding{};
    };
    try {
      // Reserved whole, so that what they take is what Bytes counted.
      const std::uint64_t m = n;
      singles_.reserve(m);
      if (most >= 3) pairs_.reserve(m * (m - 1) / 2);
      if (most >= 5) triples_.reserve(m * (m - 1) * (m - 2) / 6);
      for (std::uint32_t a = 0; a < n; ++a) singles_.push_back({values[a], {a, ~0u, ~0u}});
      if (most >= 3)
        for (std::uint32_t b = 1; b < n; ++b) {
          ask(b);
          for (std::uint32_t a = 0; a < b; ++a) pairs_.push_back({values[a] + values[b], {a, b, ~0u}});
        }
      if (most >= 5)
        for (std::uint32_t c = 2; c < n; ++c) {
          ask(c);
          for (std::uint32_t b = 1; b < c; ++b)
            for (std::uint32_t a = 0; a < b; ++a) triples_.push_back({values[a] + values[b] + values[c], {a, b, c}});
        }
      auto bySum = [](const Part& x, const Part& y) { return x.sum < y.sum; };
      ask(n);
      for (std::vector<Part>* parts : {&singles_, &pairs_, &triples_})
        complete_parts::SortAsking(parts->begin(), parts->end(), bySum, [&] { ask(n); });
    } catch (const StopBuilding&) {
      stopped_ = true;
    }
  }
  [[nodiscard]] bool Stopped() const { return stopped_; }

  enum class Listed { kAll, kCapped, kStopped };

  // The sets of `least` to `most` records (most at most 5) with a sum in
  // [lo, hi], fewest records first. kCapped when more than `cap` exist (the
  // first `cap` are kept); kStopped when `control` asked to stop (it is
  // asked every few thousand parts, as `progress` of `total`).
  [[nodiscard]] Listed List(std::int64_t lo, std::int64_t hi, std::size_t least, std::size_t most,
                            std::size_t cap, std::vector<std::vector<int>>& sets, CompleteControl* control,
                            std::uint64_t progress, std::uint64_t total) const {
    constexpr std::size_t kPartsBetweenAsks = 4096;  // a few hundred microseconds of parts
    std::size_t parts = 0;
    // Splits of k records: (lower parts, their size, upper parts, their size).
    struct Split {
      const std::vector<Part>* lower;
      int lowerSize;
      const std::vector<Part>* upper;
      int upperSize;
    };
    const Split splits[] = {{nullptr, 0, &singles_, 1},  {&singles_, 1, &singles_, 1}, {&pairs_, 2, &singles_, 1},
                            {&pairs_, 2, &pairs_, 2},    {&triples_, 3, &pairs_, 2}};
    for (std::size_t k = std::max<std::size_t>(least, 1); k <= std::min<std::size_t>(most, 5); ++k) {
      const Split& split = splits[k - 1];
      std::vector<std::vector<int>> found;
      for (const Part& upper : *split.upper) {
        if (control != nullptr && ++parts % kPartsBetweenAsks == 0 && !control->KeepGoing(progress, total))
          return Listed::kStopped;
        if (split.lower == nullptr) {
          if (lo <= upper.sum && upper.sum <= hi) found.push_back({static_cast<int>(upper.records[0])});
        } else {
          auto it = std::lower_bound(split.lower->begin(), split.lower->end(), lo - upper.sum,
                                     [](const Part& x, std::int64_t v) { return x.sum < v; });
          for (; it != split.lower->end() && it->sum <= hi - upper.sum; ++it) {
            if (control != nullptr && ++parts % kPartsBetweenAsks == 0 && !control->KeepGoing(progress, total))
              return Listed::kStopped;
            if (sets.size() + found.size() > cap) break;
            if (it->High(split.lowerSize) >= upper.Low()) continue;
            std::vector<int> set;
            for (int i = 0; i < split.lowerSize; ++i) set.push_back(static_cast<int>(it->records[i]));
            for (int i = 0; i < split.upperSize; ++i) set.push_back(static_cast<int>(upper.records[i]));
            found.push_back(std::move(set));
          }
        }
        if (sets.size() + found.size() > cap) break;
      }
      // Within a size, in the listing order.
      std::sort(found.begin(), found.end(), [](const std::vector<int>& x, const std::vector<int>& y) {
        return std::lexicographical_compare(x.rbegin(), x.rend(), y.rbegin(), y.rend());
      });
      for (std::vector<int>& set : found) {
        if (sets.size() == cap) return Listed::kCapped;
        sets.push_back(std::move(set));
      }
    }
    return Listed::kAll;
  }

 private:
  std::vector<Part> singles_, pairs_, triples_;
  bool stopped_ = false;
};

// Steps of the assignment searches, shared by all of them in one call: a
// step is a node of a search, a target looked at for its bound, or one
// combination tested against the records taken, so that a step is a
// small, bounded piece of work whatever the number of targets and
// combinations.
struct StepBudget {
  std::uint64_t limit = 0;
  std::uint64_t spent = 0;
};

class AssignmentSearch {
 public:
  AssignmentSearch(std::size_t records, StepBudget& budget, CompleteControl* control)
      : used_((records + 63) / 64, 0), budget_(budget), control_(control) {}

  // Adds target `target` with its combinations, fewest records first.
  // `others` > 0 stands for the combinations not listed, of at least that
  // many records: one that conflicts with nothing, so that a search with
  // it bounds what the unlisted ones could give.
  void AddTarget(std::size_t target, const std::vector<std::vector<int>>& combinations, std::size_t others = 0) {
    Open open{target, {}};
    for (const std::vector<int>& combination : combinations) {
      open.candidates.push_back({combination.size(), pool_.size(), combination.size(), &combination});
      for (int i : combination) pool_.push_back(static_cast<std::uint32_t>(i));
    }
    if (others > 0) open.candidates.push_back({others, pool_.size(), 0, nullptr});
    open_.push_back(std::move(open));
  }

  // Bytes `list` takes once gathered, with the searches' copies of it
  // (the strict and the relaxed search live at once, each with a
  // candidate and the records of every combination).
  [[nodiscard]] static std::uint64_t Bytes(const std::vector<std::vector<int>>& list) {
    std::uint64_t bytes = 0;
    for (const std::vector<int>& combination : list)
      bytes += sizeof(combination) + 2 * sizeof(Candidate) +
               combination.size() * (sizeof(int) + 2 * sizeof(std::uint32_t));
    return bytes;
  }

  // Only assignments better than (matched, records) count as found.
  void Beat(std::size_t matched, std::size_t records) {
    bestMatched_ = matched;
    bestRecords_ = records;
  }

  // Runs the search; false when the steps ran out first (the best found
  // stays). Throws Stopped when the control said stop.
  [[nodiscard]] bool Run() {
    // The most constrained first: fewer choices meet the conflicts sooner.
    std::stable_sort(open_.begin(), open_.end(),
                     [](const Open& x, const Open& y) { return x.candidates.size() < y.candidates.size(); });
    choice_.assign(open_.size(), nullptr);
    best_ = choice_;
    firstFree_.assign(open_.size(), 0);
    positionOf_.clear();
    for (std::size_t p = 0; p < open_.size(); ++p) {
      if (positionOf_.size() <= open_[p].target) positionOf_.resize(open_[p].target + 1, kNoPosition);
      positionOf_[open_[p].target] = p;
    }
    try {
      Walk();
    } catch (const OutOfSteps&) {
      return false;
    }
    return true;
  }

  [[nodiscard]] std::size_t BestMatched() const { return bestMatched_; }
  [[nodiscard]] std::size_t BestRecords() const { return bestRecords_; }
  // The best assignment's combination for `target`, or null.
  [[nodiscard]] const std::vector<int>* Best(std::size_t target) const {
    if (target >= positionOf_.size() || positionOf_[target] == kNoPosition) return nullptr;
    const Candidate* chosen = best_[positionOf_[target]];
    return chosen != nullptr ? chosen->records : nullptr;
  }

 private:
  // One combination a target may take.
  struct Candidate {
    std::size_t size = 0;    // records it counts for
    std::size_t offset = 0;  // of its records in the pool
    std::size_t count = 0;   // records in the pool: 0 for the stand-in of unlisted ones
    const std::vector<int>* records = nullptr;
  };
  struct Open {
    std::size_t target;
    std::vector<Candidate> candidates;  // fewest records first
  };
  // Asked this often, some tens of microseconds of steps: a Cancel is
  // answered long before a person notices the wait.
  static constexpr std::uint64_t kStepsBetweenAsks = 1 << 14;

  // Counts one step; throws when the budget is spent or the control said stop.
  void Step() {
    if (++budget_.spent > budget_.limit) throw OutOfSteps{};
    if (control_ != nullptr && budget_.spent % kStepsBetweenAsks == 0 &&
        !control_->KeepGoing(budget_.spent, budget_.limit))
      throw Stopped{};
  }
  // Tests the candidate's records against those taken, as one step: a few
  // bits, however many records and targets there are.
  [[nodiscard]] bool Free(const Candidate& candidate) {
    Step();
    for (std::size_t k = candidate.offset; k < candidate.offset + candidate.count; ++k)
      if ((used_[pool_[k] / 64] >> (pool_[k] % 64) & 1) != 0) return false;
    return true;
  }
  void Flip(const Candidate& candidate) {
    for (std::size_t k = candidate.offset; k < candidate.offset + candidate.count; ++k)
      used_[pool_[k] / 64] ^= std::uint64_t{1} << (pool_[k] % 64);
  }

  [[nodiscard]] bool Beats(std::size_t matched, std::size_t records) const {
    return matched > bestMatched_ || (matched == bestMatched_ && records < bestRecords_);
  }

  // A node on the walk's path: the target at `position` tries each free
  // combination in turn, then none. The path is kept here, not on the call
  // stack, since it is as deep as there are targets (tens of thousands).
  struct Node {
    std::size_t position;
    std::size_t matched;
    std::size_t records;
    std::size_t most;   // the bound: at most this many targets matched ...
    std::size_t least;  // ... with at least this many records
    std::size_t moved;  // undo_'s size before the node moved firstFree_
    std::size_t first;  // its first free combination, tested for the bound
    std::size_t next;   // the next combination to try
    const Candidate* taken = nullptr;  // the one the node below holds
    bool skipped = false;              // the branch without a combination has begun
  };

  // Enters a node: keeps it when it is the best so far, and puts it on the
  // path when its bound can still beat the best.
  //
  // The bound: each open target from `position` on that some free
  // combination can still match counts as matched, at the records of its
  // first (fewest) free one. Targets 9 and 5 open, with free combinations
  // of 2 and 1 records: at most matched + 2 targets, at least records + 3.
  // The records taken only grow down a branch, so a combination taken
  // above stays taken below: each target's first free combination is
  // sought from where the node above found it, and put back on the way up.
  void Enter(std::size_t position, std::size_t matched, std::size_t records) {
    Step();
    if (Beats(matched, records)) {
      bestMatched_ = matched;
      bestRecords_ = records;
      best_ = choice_;
    }
    if (position == open_.size()) return;
    const std::size_t moved = undo_.size();
    std::size_t most = matched;
    std::size_t least = records;
    for (std::size_t q = position; q < open_.size(); ++q) {
      Step();  // also a target with no free combination left is work
      const std::vector<Candidate>& candidates = open_[q].candidates;
      std::size_t& first = firstFree_[q];
      const std::size_t from = first;
      while (first < candidates.size() && !Free(candidates[first])) ++first;
      if (first != from) undo_.push_back({q, from});
      if (first == candidates.size()) continue;
      ++most;
      least += candidates[first].size;
    }
    if (!Beats(most, least)) {
      Undo(moved);
      return;
    }
    path_.push_back({position, matched, records, most, least, moved, firstFree_[position], firstFree_[position]});
  }

  void Undo(std::size_t moved) {
    for (; undo_.size() > moved; undo_.pop_back()) firstFree_[undo_.back().position] = undo_.back().first;
  }

  // Depth first, each node's combinations in order and then none. A node
  // stops as soon as the best found reaches its bound: nothing below it
  // could beat that any more (so 2,000 targets that each take one record
  // of their own end after the first branch, not after trying every
  // combination of every node on it).
  void Walk() {
    path_.clear();
    Enter(0, 0, 0);
    while (!path_.empty()) {
      Node& node = path_.back();
      if (node.taken != nullptr) {
        choice_[node.position] = nullptr;
        Flip(*node.taken);
        node.taken = nullptr;
      }
      if (Beats(node.most, node.least) && !node.skipped) {
        const std::vector<Candidate>& candidates = open_[node.position].candidates;
        const Candidate* take = nullptr;
        while (take == nullptr && node.next < candidates.size()) {
          const std::size_t c = node.next++;
          // The first free one was tested by the bound.
          if (c == node.first || Free(candidates[c])) take = &candidates[c];
        }
        // (Enter may grow the path: `node` is not read after it.)
        const std::size_t position = node.position;
        if (take != nullptr) {
          Flip(*take);
          choice_[position] = take;
          node.taken = take;
          Enter(position + 1, node.matched + 1, node.records + take->size);
        } else {
          node.skipped = true;
          Enter(position + 1, node.matched, node.records);
        }
        continue;
      }
      Undo(node.moved);
      path_.pop_back();
    }
  }

  struct Moved {
    std::size_t position;
    std::size_t first;
  };
  std::vector<std::uint32_t> pool_;  // the candidates' records
  std::vector<std::uint64_t> used_;  // a bit per record taken
  std::vector<Open> open_;
  std::vector<const Candidate*> choice_, best_;  // by position
  std::vector<std::size_t> firstFree_;           // by position: below it every combination is taken
  std::vector<Moved> undo_;                      // firstFree_ before the nodes on the path moved it
  std::vector<Node> path_;
  static constexpr std::size_t kNoPosition = ~std::size_t{0};
  std::vector<std::size_t> positionOf_;  // by target
  std::size_t bestMatched_ = 0;
  std::size_t bestRecords_ = 0;
  StepBudget& budget_;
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
  // One limit for the assignment's searches, and another that the
  // targets' own walks share: a walk that gives up must not leave the
  // assignment no step at all.
  StepBudget steps{options.stepLimit, 0};
  StepBudget walkSteps{options.stepLimit, 0};
  const auto walk = [&](std::size_t t, CompleteOptions with) {
    with.stepLimit = walkSteps.limit - std::min(walkSteps.spent, walkSteps.limit);
    CompleteResult found = FindCombinations({values, targets[t], tolerance}, with, control);
    if (found.method == SearchMethod::kBranchAndBound) walkSteps.spent += found.steps;
    return found;
  };
  std::string incomplete;  // some list was cut at the limit
  std::string gaveUp;      // some list's search gave up: nothing proves the best
  const std::string capped = "a target has more than " + Decimal(static_cast<std::int64_t>(listing.limit)) +
                             " combinations, and only the first were tried";
  // Up to five records: the sorted sums of parts, shared by every target.
  // others[t] > 0: target t may have combinations that are not listed, of
  // at least that many records; a second search bounds what they could give.
  std::vector<std::size_t> others(targets.size(), 0);
  MemoryBudget budget(listing.memoryLimit);
  const std::size_t most = std::min(options.maxRecords, values.size());
  // The largest sets listed up front: five, or four where the triples
  // are too many or do not fit; larger ones as below.
  const std::uint64_t n = values.size();
  std::size_t small = std::min<std::size_t>(most, kSmallRecords);
  if (small == 5 && n * (n - 1) * (n - 2) / 6 > kMostTriples) small = 4;
  bool fits = budget.CanHold(SmallSets::Bytes(n, small));
  if (!fits && small == 5) {
    small = 4;
    fits = budget.CanHold(SmallSets::Bytes(n, small));
  }
  std::string beyond;  // combinations of more than `small` records were not all listed
  // The lists are charged as they are gathered: 5,000 combinations for
  // each of 10,000 targets would take gigabytes.
  const auto charge = [&](const std::vector<std::vector<int>>& list, std::size_t targetsListed) {
    if (!budget.CanHold(AssignmentSearch::Bytes(list)))
      throw CapacityError("Assigning the targets needs more memory than is free (" + HumanBytes(budget.Headroom()) +
                          " left after the combinations of " + Decimal(static_cast<std::int64_t>(targetsListed)) +
                          " targets)");
  };
  // Target t's combinations listed with `with`: a list that gave up or was
  // cut is noted, and its memory charged. Nullopt when the control said stop.
  const auto gather = [&](std::size_t t, const CompleteOptions& with) -> std::optional<CompleteResult> {
    CompleteResult found = walk(t, with);
    if (found.outcome == CompleteOutcome::kCancelled) return std::nullopt;
    if (!found.note.empty() && gaveUp.empty()) gaveUp = found.note;
    else if (found.more && incomplete.empty()) incomplete = capped;
    charge(found.combinations, t);
    return found;
  };
  if (fits) {
    const SmallSets sets(values, small, control);
    if (sets.Stopped()) {
      assignment.outcome = CompleteOutcome::kCancelled;
      return assignment;
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const SmallSets::Listed listed = sets.List(targets[t] - tolerance, targets[t] + tolerance, options.minRecords,
                                                 small, listing.limit, lists[t], control, t, targets.size());
      if (listed == SmallSets::Listed::kStopped ||
          (control != nullptr && !control->KeepGoing(t + 1, targets.size()))) {
        assignment.outcome = CompleteOutcome::kCancelled;
        return assignment;
      }
      charge(lists[t], t);
      if (listed == SmallSets::Listed::kCapped) {
        if (incomplete.empty()) incomplete = capped;
        others[t] = lists[t].back().size();
      }
    }
    // More than five records allowed: a target with a combination of up to
    // five has its larger ones, of six or more, stand in the second search
    // as one that conflicts with nothing. One without asks the search for
    // its fewest records within the bounds: none, or that combination
    // (which it may take), and larger ones stand in as before.
    if (most > small) {
      CompleteOptions pick = options;
      pick.all = false;
      pick.minRecords = std::max<std::size_t>(options.minRecords, small + 1);
      for (std::size_t t = 0; t < targets.size(); ++t) {
        if (!lists[t].empty()) {
          if (others[t] == 0) others[t] = small + 1;
          continue;
        }
        const CompleteResult found = walk(t, pick);
        if (found.outcome == CompleteOutcome::kCancelled) {
          assignment.outcome = CompleteOutcome::kCancelled;
          return assignment;
        }
        if (found.outcome == CompleteOutcome::kNone) continue;
        others[t] = small + 1;
        if (found.outcome == CompleteOutcome::kFound) {
          charge({found.combinations.front()}, t);
          lists[t].push_back(found.combinations.front());
          others[t] = found.combinations.front().size();
        }
        if (beyond.empty())
          beyond = "a target's combinations of more than " + Decimal(static_cast<std::int64_t>(small)) +
                   " records were tried only as its fewest";
      }
      if (beyond.empty())
        beyond = "combinations of more than " + Decimal(static_cast<std::int64_t>(small)) +
                 " records were not tried";
    }
  } else {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      std::optional<CompleteResult> found = gather(t, listing);
      if (!found) {
        assignment.outcome = CompleteOutcome::kCancelled;
        return assignment;
      }
      lists[t] = std::move(found->combinations);
      if (found->more && !lists[t].empty()) others[t] = lists[t].back().size();
    }
  }

  // Proves the best over the lists: the search, then (when some target may
  // have unlisted combinations) the second search. False when the steps,
  // shared by every search here, ran out first. The strict search's best
  // is copied into `best` (the lists it points into change when larger
  // combinations are listed): always the first time, later when it ended
  // or beats the one kept, so giving up never shows less than was found.
  std::vector<std::vector<int>> best(targets.size());
  std::size_t bestMatched = 0;
  std::size_t bestRecords = 0;
  bool solved = false;
  auto solve = [&]() {
    AssignmentSearch search(values.size(), steps, control);
    for (std::size_t t = 0; t < targets.size(); ++t)
      if (!lists[t].empty()) search.AddTarget(t, lists[t]);
    const bool ended = search.Run();
    if (!solved || ended || search.BestMatched() > bestMatched ||
        (search.BestMatched() == bestMatched && search.BestRecords() < bestRecords)) {
      for (std::size_t t = 0; t < targets.size(); ++t) {
        const std::vector<int>* combination = search.Best(t);
        best[t] = combination != nullptr ? *combination : std::vector<int>{};
      }
      bestMatched = search.BestMatched();
      bestRecords = search.BestRecords();
    }
    solved = true;
    if (!ended) return false;
    const bool unlisted = std::any_of(others.begin(), others.end(), [](std::size_t k) { return k > 0; });
    if (!unlisted || !gaveUp.empty()) return true;
    AssignmentSearch relaxed(values.size(), steps, control);
    for (std::size_t t = 0; t < targets.size(); ++t)
      if (!lists[t].empty() || others[t] > 0) relaxed.AddTarget(t, lists[t], others[t]);
    relaxed.Beat(search.BestMatched(), search.BestRecords());
    if (!relaxed.Run()) return false;
    if (relaxed.BestMatched() == search.BestMatched() && relaxed.BestRecords() == search.BestRecords()) {
      incomplete.clear();
      beyond.clear();
    }
    return true;
  };
  bool finished = false;
  try {
    finished = solve();
    // Larger combinations might do better: list them, fewest first, for the
    // targets that may have some (a walk that may give up), and prove again.
    if (finished && !beyond.empty() && incomplete.empty() && gaveUp.empty()) {
      CompleteOptions larger = listing;
      larger.minRecords = std::max<std::size_t>(options.minRecords, small + 1);
      bool listed = true;
      try {
        for (std::size_t t = 0; t < targets.size(); ++t) {
          if (others[t] <= small) continue;
          const std::optional<CompleteResult> found = gather(t, larger);
          if (!found) {
            assignment.outcome = CompleteOutcome::kCancelled;
            return assignment;
          }
          std::vector<std::vector<int>>& list = lists[t];
          if (found->combinations.empty()) continue;  // (a walk that gave up keeps the fewest found)
          if (!list.empty() && list.back().size() > small) list.pop_back();  // its fewest, listed again
          list.insert(list.end(), found->combinations.begin(), found->combinations.end());
          others[t] = found->more && !list.empty() ? list.back().size() : 0;
        }
      } catch (const CapacityError&) {
        // The assignment found stands; only its proof did not fit.
        listed = false;
        gaveUp.clear();
        incomplete.clear();
        beyond = "the combinations of more than " + Decimal(static_cast<std::int64_t>(small)) +
                 " records that could do better do not fit in the free memory";
      }
      if (listed) {
        beyond.clear();
        finished = solve();
      }
    }
  } catch (const Stopped&) {
    assignment.outcome = CompleteOutcome::kCancelled;
    return assignment;
  }
  assignment.steps = std::min(steps.spent, steps.limit);
  std::vector<bool> used(values.size(), false);
  for (const std::vector<int>& combination : best)
    for (int i : combination) used[static_cast<std::size_t>(i)] = true;
  assignment.combinations = std::move(best);
  assignment.matched = bestMatched;
  assignment.records = bestRecords;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!used[i]) assignment.leftOver.push_back(static_cast<int>(i));
  if (!finished) {
    assignment.outcome = CompleteOutcome::kGaveUp;
    assignment.note =
        complete_parts::GaveUpNote(options.stepLimit, "the assignment search; the best assignment found is shown");
  } else if (!gaveUp.empty() || !incomplete.empty() || !beyond.empty()) {
    assignment.outcome = CompleteOutcome::kGaveUp;
    assignment.note = "Not proven best: " + (!gaveUp.empty() ? gaveUp : !incomplete.empty() ? incomplete : beyond);
  }
  return assignment;
}

}  // namespace targetsum
