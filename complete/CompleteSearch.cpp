#include "complete/CompleteSearch.h"

#include <algorithm>
#include <stdexcept>

#include "complete/SearchParts.h"
#include "base/Text.h"

namespace targetsum {
namespace complete_parts {

void Pacer::Step(std::uint64_t steps, std::uint64_t total) {
  result_.steps += steps;
  sinceReport_ += steps;
  if (sinceReport_ >= 4096) {
    sinceReport_ = 0;
    Report(result_.steps, total);
  }
}

void Pacer::Report(std::uint64_t done, std::uint64_t total) {
  if (control_ != nullptr && !control_->KeepGoing(std::min(done, total), total)) throw Cancelled{};
}

std::size_t Collector::Room() const {
  const std::size_t wanted = options_.all ? options_.limit : 1;
  const std::size_t listed = result_.combinations.size();
  return listed < wanted ? wanted - listed : 0;
}

bool Collector::Add(std::vector<int> combination) {
  if (options_.all && !Count(1)) return false;
  if (Listing()) {
    // What the list takes: each combination's block with the allocator's
    // header, and, when the list of them grows, its new block beside the
    // old one while they move (the peak: 25 million combinations reached
    // the end of 1 GB there, past the guard).
    constexpr std::uint64_t kBlockHeader = 16;
    std::vector<std::vector<int>>& listed = result_.combinations;
    const bool grows = listed.size() == listed.capacity();
    // (Never past the limit: room for the rest of the listing is enough.)
    const std::size_t grown = std::min(std::max<std::size_t>(2 * listed.capacity(), 16), listed.size() + Room());
    std::uint64_t bytes = combination.size() * sizeof(int) + kBlockHeader;
    if (grows) bytes += grown * sizeof(combination);
    if (!budget_.CanHold(bytes))
      throw CapacityError("Listing the combinations needs more memory than is free (" +
                          HumanBytes(budget_.Headroom()) + " left after " +
                          Decimal(static_cast<std::int64_t>(listed.size())) + " combinations)");
    if (grows) listed.reserve(grown);
    std::sort(combination.begin(), combination.end());
    listed.push_back(std::move(combination));
  }
  if (!options_.all) result_.count = result_.combinations.size();
  return options_.all;
}

bool Collector::Count(std::uint64_t count) {
  if (!options_.all) return false;
  if (count > options_.countCap - std::min(result_.count, options_.countCap)) {
    result_.count = options_.countCap;
    result_.countCapped = true;
    result_.more = true;
    return false;
  }
  result_.count += count;
  return true;
}

void Collector::Finish() {
  if (result_.count > result_.combinations.size()) result_.more = true;
  result_.outcome = result_.combinations.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound;
}

std::string GaveUpNote(std::uint64_t stepLimit, std::string_view search) {
  return "Gave up after " + Decimal(static_cast<std::int64_t>(std::min<std::uint64_t>(stepLimit, 1ull << 62))) +
         (stepLimit == 1 ? " step of " : " steps of ") + std::string(search);
}

}  // namespace complete_parts

bool AddsUpExactly(std::span<const std::int64_t> values, std::int64_t target, std::int64_t tolerance) noexcept {
  // Each magnitude is checked against the limit before it is added, so the
  // total stays at most 2 * 2^62 and cannot overflow.
  auto magnitude = [](std::int64_t v) -> std::uint64_t {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  };
  constexpr auto kLimit = static_cast<std::uint64_t>(kMagnitudeLimit);
  std::uint64_t total = 0;
  auto add = [&](std::int64_t v) {
    const std::uint64_t m = magnitude(v);
    if (m > kLimit) return false;
    total += m;
    return total <= kLimit;
  };
  for (std::int64_t v : values)
    if (!add(v)) return false;
  return add(target) && (tolerance < 0 || add(tolerance));
}

namespace {

using namespace complete_parts;

constexpr std::uint64_t kTableCells = std::uint64_t{1} << 36;  // records x sums the table may cover
constexpr std::uint64_t kTableSums = std::uint64_t{1} << 32;   // sums it may cover
constexpr int kMeetRecords = 42;                               // halves of 2^21 subsets

Bounds BoundsOf(const SubsetProblem& problem) {
  if (problem.tolerance < 0) throw std::invalid_argument("the tolerance is negative");
  if (!AddsUpExactly(problem.values, problem.target, problem.tolerance))
    throw std::invalid_argument("the amounts are too large to add up exactly");
  Bounds bounds;
  for (std::int64_t v : problem.values) (v < 0 ? bounds.negative : bounds.positive) += v;
  bounds.lo = problem.target - problem.tolerance;
  bounds.hi = problem.target + problem.tolerance;
  return bounds;
}

// What one search shares between its methods.
struct SearchState {
  const SubsetProblem& problem;
  const Bounds& bounds;
  const CompleteOptions& options;
  MemoryBudget& budget;
  Collector& collector;
  Pacer& pacer;
  CompleteResult& result;
  std::uint64_t range = 0;       // sums a table would cover
  bool tableTime = false;        // a table of them fits the time
  std::uint64_t tableNeeds = 0;  // bytes of the last table the memory refused
};

// The walk with only the bounds of what records 0..j can add: it never
// enters a window they miss, though it can meet dead ends inside them.
// Finishes the result, with a note and kGaveUp when the steps ran out.
void BranchAndBound(SearchState& state) {
  CompleteResult& result = state.result;
  result.method = SearchMethod::kBranchAndBound;
  result.rule = PickRule::kEarliest;
  const std::vector<std::int64_t>& values = state.problem.values;
  const std::size_t n = values.size();
  std::vector<std::int64_t> negatives(n + 1, 0);
  std::vector<std::int64_t> positives(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t v = values[k];
    negatives[k + 1] = negatives[k] + std::min<std::int64_t>(v, 0);
    positives[k + 1] = positives[k] + std::max<std::int64_t>(v, 0);
  }
  auto viable = [&](int j, std::size_t, std::int64_t a, std::int64_t b) {
    const auto i = static_cast<std::size_t>(j + 1);
    return a <= positives[i] && b >= negatives[i];
  };
  const std::uint64_t stepLimit = state.options.stepLimit;
  std::uint64_t steps = 0;
  const bool finished = Walk(values, state.bounds, viable, 1, state.collector, state.pacer, stepLimit, steps);
  state.collector.Finish();
  if (finished) return;
  std::string note = GaveUpNote(stepLimit, "a search through the subsets");
  if (state.tableNeeds != 0)
    note += "; an exact table would need " + HumanBytes(state.tableNeeds) + ", more than the " +
            HumanBytes(state.budget.Headroom()) + " free";
  else if (!state.tableTime)
    note += "; a table of " + Decimal(static_cast<std::int64_t>(std::min<std::uint64_t>(state.range, 1ull << 62))) +
            " sums for " + Decimal(static_cast<std::int64_t>(n)) + " records would be too large";
  result.note = note;
  result.more = true;
  if (result.outcome == CompleteOutcome::kNone) result.outcome = CompleteOutcome::kGaveUp;
}

// With record bounds, or the fewest-first listing.
CompleteResult FindBounded(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options,
                           CompleteControl* control) {
  const std::size_t n = problem.values.size();
  const std::size_t least = std::max<std::size_t>(options.minRecords, 1);
  const std::size_t most = std::min(options.maxRecords, n);
  CompleteOptions plain = options;
  plain.minRecords = 0;
  plain.maxRecords = SIZE_MAX;
  plain.order = ListingOrder::kLastRecord;
  // Whether the plain search gives the fewest records, by the input's size.
  const std::uint64_t range = RelevantRange(bounds).Size();
  const bool plainFewest = n <= kMeetRecords || (range <= kTableSums && range <= options.fewestCells / n);
  std::optional<std::uint64_t> knownCount;  // the count of the listing asked for, where the plain search gave it
  bool knownCapped = false;                 // that count is the cap: more exist
  std::uint64_t spent = 0;                  // steps the plain search walked
  if (!options.all && plainFewest) {
    // The fewest records of all answer the bounds too when they fall
    // inside them, and prove that none exists when they pass the most.
    CompleteResult free = FindCombinations(problem, plain, control);
    if (free.outcome == CompleteOutcome::kCancelled || free.outcome == CompleteOutcome::kNone) return free;
    if (free.method == SearchMethod::kBranchAndBound) spent = free.steps;
    if (free.outcome == CompleteOutcome::kFound && free.rule == PickRule::kFewest) {
      const std::size_t size = free.combinations.front().size();
      if (size >= least && size <= most) return free;
      if (size > most) {
        free.combinations.clear();
        free.count = 0;
        free.outcome = CompleteOutcome::kNone;
        return free;
      }
    }
  } else if (options.all && most > 4) {
    // A listing that takes more than four records: when the plain count
    // is exact, the plain listing of every answer holds those within the
    // bounds too, in the listing order; kept by size, ordered by size
    // stably when asked. The walk below would search each size in turn.
    CompleteResult listing = FindCombinations(problem, plain, control);
    if (listing.outcome == CompleteOutcome::kCancelled || listing.outcome == CompleteOutcome::kNone) return listing;
    if (listing.method == SearchMethod::kBranchAndBound) spent = listing.steps;
    // Without bounds the plain count, capped or exact, is the fewest-first
    // listing's count too: the walk then only lists, size by size, until
    // its list is full. (Counting on to the cap by walking every size gave
    // up after billions of steps on 400 amounts in cents, where the plain
    // listing took well under a second.) Kept before the listing of them
    // all below, which may give up.
    if (listing.outcome == CompleteOutcome::kFound && listing.note.empty() && least <= 1 && most >= n) {
      knownCount = listing.count;
      knownCapped = listing.countCapped;
    }
    if (listing.outcome == CompleteOutcome::kFound && listing.note.empty() && !listing.countCapped) {
      bool whole = !listing.more;
      if (!whole) {
        CompleteOptions every = plain;
        every.limit = static_cast<std::size_t>(listing.count);
        every.stepLimit -= std::min(spent, every.stepLimit);
        try {
          const std::uint64_t before = listing.steps;
          listing = FindCombinations(problem, every, control);
          listing.steps += before;
          if (listing.method == SearchMethod::kBranchAndBound) spent = listing.steps;
          whole = listing.outcome == CompleteOutcome::kFound && !listing.more;
        } catch (const CapacityError&) {
          // Not all of them fit: the walk lists only the first.
        }
        if (listing.outcome == CompleteOutcome::kCancelled) return listing;
      }
      if (whole) {
        std::vector<std::vector<int>>& sets = listing.combinations;
        std::erase_if(sets, [&](const std::vector<int>& set) { return set.size() < least || set.size() > most; });
        if (options.order == ListingOrder::kFewest)
          std::stable_sort(sets.begin(), sets.end(),
                           [](const std::vector<int>& x, const std::vector<int>& y) { return x.size() < y.size(); });
        listing.count = sets.size();
        listing.more = sets.size() > options.limit;
        if (listing.more) sets.resize(options.limit);
        listing.outcome = sets.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound;
        return listing;
      }
    }
  }
  CompleteOptions rest = options;  // the steps the plain search left
  rest.stepLimit -= std::min(spent, options.stepLimit);
  // With the count known, the walk stops once the list is full.
  if (knownCount) rest.countCap = std::min<std::uint64_t>(rest.countCap, rest.limit);
  CompleteResult result;
  result.steps = spent;
  MemoryBudget budget(options.memoryLimit);
  Pacer pacer(control, result);
  Collector collector(rest, budget, result);
  bool finished = true;
  try {
    finished = RunBounded(problem, bounds, rest, budget, collector, pacer, result, knownCount.has_value());
  } catch (const Cancelled&) {
    result.outcome = CompleteOutcome::kCancelled;
    return result;
  }
  collector.Finish();
  if (knownCount) {
    // Only a list that did not hold them all gets here.
    result.count = std::max(result.count, *knownCount);
    result.countCapped = knownCapped;
    result.countKnown = true;
    result.more = true;
  }
  if (!finished) {
    result.note = GaveUpNote(options.stepLimit, "a search through the sets of " +
                                                    Decimal(static_cast<std::int64_t>(least)) + " to " +
                                                    Decimal(static_cast<std::int64_t>(most)) + " records");
    result.more = true;
    if (result.outcome == CompleteOutcome::kNone) result.outcome = CompleteOutcome::kGaveUp;
  }
  return result;
}

}  // namespace

CompleteResult FindCombinations(const SubsetProblem& problem, const CompleteOptions& options,
                                CompleteControl* control) {
  const Bounds bounds = BoundsOf(problem);
  CompleteResult result;
  MemoryBudget budget(options.memoryLimit);
  Pacer pacer(control, result);
  Collector collector(options, budget, result);
  const std::size_t n = problem.values.size();
  // Nothing reaches the window: no sum lies between the negatives and the positives.
  if (n == 0 || bounds.lo > bounds.positive || bounds.hi < bounds.negative) {
    result.method = options.method.value_or(SearchMethod::kSumTable);
    result.rule = options.all ? PickRule::kEarliest : PickRule::kFewest;
    return result;
  }
  if (options.minRecords > 1 || options.maxRecords < n || (options.all && options.order == ListingOrder::kFewest))
    return FindBounded(problem, bounds, options, control);
  // Partial sums that matter (see the sum table); 0 is always inside.
  const std::uint64_t range = RelevantRange(bounds).Size();
  const bool tableTime = range <= kTableSums && range <= (kTableCells / n);
  SearchState state{problem, bounds, options, budget, collector, pacer, result, range, tableTime};
  const std::uint64_t cells = tableTime ? range * n : ~std::uint64_t{0};
  // Rough work of each, in word operations: the table touches every sum
  // once and every 64 cells once; the halves are sorted and searched.
  const std::uint64_t tableWork = tableTime ? range + cells / 64 : ~std::uint64_t{0};
  const std::uint64_t meetWork = n <= kMeetRecords ? (std::uint64_t{1} << (n - n / 2)) * 64 : ~std::uint64_t{0};

  try {
    auto table = [&](bool fewest) {
      return RunSumTable(problem, bounds, fewest, budget, collector, pacer, result, state.tableNeeds);
    };
    auto meet = [&] { return RunMeetInTheMiddle(problem, bounds, options, budget, collector, pacer, result); };
    // The rule follows the input alone: the fewest records whenever the
    // table's cells stay within `fewestCells` or meet in the middle can
    // take the records. Memory may then force another method; that is said.
    const bool fewestFits = !options.all && tableTime && cells <= options.fewestCells;
    const bool fewestWanted = !options.all && (fewestFits || n <= kMeetRecords);
    if (options.method) {
      bool done = true;
      switch (*options.method) {
        case SearchMethod::kSumTable:
          if (!tableTime) throw std::invalid_argument("the sum table cannot take this many records and sums");
          done = table(fewestFits);
          break;
        case SearchMethod::kMeetInTheMiddle:
          if (n > kMeetRecords) throw std::invalid_argument("meet in the middle takes at most 42 records");
          done = meet();
          break;
        case SearchMethod::kBranchAndBound:
        case SearchMethod::kSortedSums:
          BranchAndBound(state);
          return result;
      }
      if (!done)
        throw CapacityError("The " + std::string(MethodName(*options.method)) + " would need more memory than the " +
                            HumanBytes(budget.Headroom()) + " free" +
                            (state.tableNeeds != 0 ? " (" + HumanBytes(state.tableNeeds) + ")" : std::string()));
    } else {
      bool done = meetWork < tableWork && meet();
      std::uint64_t fewestNeeds = n <= kMeetRecords ? MeetInTheMiddleBytes(n) : ~std::uint64_t{0};
      if (!done && fewestFits) {
        done = table(true);
        fewestNeeds = std::min(fewestNeeds, state.tableNeeds);
      }
      if (!done && n <= kMeetRecords && !options.all) done = meet();
      if (!done && fewestWanted)
        result.ruleNote = "the fewest records would need " + HumanBytes(fewestNeeds) + ", more than the " +
                          HumanBytes(budget.Headroom()) + " free";
      if (!done && tableTime) done = table(false);
      if (!done && n <= kMeetRecords) done = meet();
      if (!done) {
        BranchAndBound(state);
        return result;
      }
    }
  } catch (const Cancelled&) {
    result.outcome = CompleteOutcome::kCancelled;
    return result;
  }
  collector.Finish();
  return result;
}

const char* MethodName(SearchMethod method) {
  switch (method) {
    case SearchMethod::kSumTable: return "sum table";
    case SearchMethod::kMeetInTheMiddle: return "meet in the middle";
    case SearchMethod::kBranchAndBound: return "branch and bound";
    case SearchMethod::kSortedSums: return "sorted sums";
  }
  return "";
}

const char* RuleName(PickRule rule) {
  switch (rule) {
    case PickRule::kFewest: return "fewest records";
    case PickRule::kEarliest: return "earliest records";
  }
  return "";
}

}  // namespace targetsum
