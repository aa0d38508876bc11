#include "complete/Nearest.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <stdexcept>

#include "base/MemoryBudget.h"
#include "base/Text.h"
#include "complete/SearchParts.h"

namespace targetsum {
namespace {

struct Stopped {};  // the control asked to stop

constexpr std::uint64_t kMostSums = std::uint64_t{1} << 34;  // 2 GB of bits at most

// Ors into `into` the bits of `from` moved up by v (down where v is
// negative), over `words` words. `into` may be `from`.
void OrMoved(std::uint64_t* into, const std::uint64_t* from, std::size_t words, std::int64_t v) {
  complete_parts::OrShifted(into, from, words, 0, words * 64 - 1, v);
}

// Every sum some subset of `values` reaches, the empty one's 0 included, as
// bits over [low, low + size): bit s - low is set when s is reached.
std::vector<std::uint64_t> ReachedSums(const std::vector<std::int64_t>& values, std::int64_t low, std::uint64_t size,
                                       CompleteControl* control) {
  const std::size_t words = (size + 63) / 64;
  std::vector<std::uint64_t> reach(words, 0);
  const auto zero = static_cast<std::uint64_t>(-low);
  reach[zero / 64] |= std::uint64_t{1} << (zero % 64);
  std::uint64_t done = 0;
  for (const std::int64_t v : values) {
    if (control != nullptr && !control->KeepGoing(done++, values.size())) throw Stopped{};
    if (v != 0) OrMoved(reach.data(), reach.data(), words, v);
  }
  // Bits past the end of the range are never read.
  return reach;
}

// The sums that subsets of `least` to `most` records reach (at least one
// record), as ReachedSums gives them: a table for each count of records up
// to `most`, so that sums only reached by subsets out of the bounds (which
// the confirming search would look for in vain, one whole search each)
// are not candidates. Records 5, 7 and 9, at most two: 5, 7, 9, 12, 14 and
// 16 are reached, 21 is not.
std::vector<std::uint64_t> ReachedSumsWithin(const std::vector<std::int64_t>& values, std::int64_t low,
                                             std::uint64_t size, std::size_t least, std::size_t most,
                                             CompleteControl* control) {
  const std::size_t words = (size + 63) / 64;
  std::vector<std::uint64_t> byCount((most + 1) * words, 0);
  const auto zero = static_cast<std::uint64_t>(-low);
  byCount[zero / 64] |= std::uint64_t{1} << (zero % 64);
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (control != nullptr && !control->KeepGoing(done++, values.size())) throw Stopped{};
    // Counts from the top, so a record joins each subset once.
    for (std::size_t c = std::min(most, i + 1); c >= 1; --c)
      OrMoved(byCount.data() + c * words, byCount.data() + (c - 1) * words, words, values[i]);
  }
  std::vector<std::uint64_t> reach(words, 0);
  for (std::size_t c = std::max<std::size_t>(least, 1); c <= most; ++c)
    for (std::size_t w = 0; w < words; ++w) reach[w] |= byCount[c * words + w];
  return reach;
}

}  // namespace

NearestResult FindNearest(const SubsetProblem& problem, const CompleteOptions& options, std::size_t count,
                          CompleteControl* control) {
  if (problem.tolerance < 0 || !AddsUpExactly(problem.values, problem.target, problem.tolerance))
    throw std::invalid_argument("the amounts are too large to add up exactly");
  NearestResult nearest;
  std::int64_t negative = 0;
  std::int64_t positive = 0;
  for (const std::int64_t v : problem.values) (v < 0 ? negative : positive) += v;
  const std::uint64_t size = static_cast<std::uint64_t>(positive - negative) + 1;
  if (size > kMostSums)
    throw CapacityError("The nearest totals need a table of " + Decimal(static_cast<std::int64_t>(std::min<std::uint64_t>(size, 1ull << 62))) +
                        " sums, more than " + Decimal(static_cast<std::int64_t>(kMostSums)));
  MemoryBudget budget(options.memoryLimit);
  if (!budget.CanHold(size / 8 + 8))
    throw CapacityError("The nearest totals need " + HumanBytes(size / 8 + 8) + " for their table, more than the " +
                        HumanBytes(budget.Headroom()) + " free");
  // Record bounds that leave out some subsets take a table per count of
  // records where those fit, and the table of every sum where they do not.
  const std::size_t most = std::min(options.maxRecords, problem.values.size());
  const bool bounded = options.minRecords > 1 || most < problem.values.size();
  // Each record ors `most` tables of size / 64 words: a few seconds at
  // most (36 records up to 100,000 at most two: 2 million words).
  constexpr std::uint64_t kMostBoundedWords = std::uint64_t{1} << 32;
  const std::uint64_t words = size / 64 + 1;
  const bool fewEnough =
      most < kMostBoundedWords / words && problem.values.size() <= kMostBoundedWords / words / std::max<std::size_t>(most, 1);
  const std::uint64_t boundedBytes = (size / 8 + 8) * (static_cast<std::uint64_t>(most) + 2);
  std::vector<std::uint64_t> reach;
  try {
    reach = bounded && fewEnough && budget.CanHold(boundedBytes)
                ? ReachedSumsWithin(problem.values, negative, size, options.minRecords, most, control)
                : ReachedSums(problem.values, negative, size, control);
  } catch (const Stopped&) {
    nearest.outcome = CompleteOutcome::kCancelled;
    return nearest;
  }
  // The totals that sets of `least` to `most` records can reach at all lie
  // between the least sum of that many smallest records and the greatest
  // of that many largest. Where the table holds every sum, those past it
  // are never tried: each would be a whole search in vain (1 to 20 and
  // 4,000,000, at most two, target 10,000,000: 190 searches between
  // 4,000,210 and 4,000,021 before the one that answers).
  const std::size_t least = std::max<std::size_t>(options.minRecords, 1);
  std::int64_t lowest = positive;
  std::int64_t highest = negative;
  {
    std::vector<std::int64_t> sorted = problem.values;
    std::sort(sorted.begin(), sorted.end());
    std::int64_t small = 0;
    std::int64_t large = 0;
    for (std::size_t k = 1; k <= most; ++k) {
      small += sorted[k - 1];
      large += sorted[sorted.size() - k];
      if (k < least) continue;
      lowest = std::min(lowest, small);
      highest = std::max(highest, large);
    }
  }
  if (least > most || lowest > highest) return nearest;  // no set within the bounds
  // The next reached sum at or above `s`, or at or below it, within
  // [lowest, highest]; a word of bits at a time, so long gaps cost little.
  const auto first = static_cast<std::uint64_t>(lowest - negative);
  const auto last = static_cast<std::uint64_t>(highest - negative);
  auto up = [&](std::int64_t s) -> std::optional<std::int64_t> {
    if (s > highest) return std::nullopt;
    std::uint64_t i = s < lowest ? first : static_cast<std::uint64_t>(s - negative);
    std::uint64_t word = reach[i / 64] & (~std::uint64_t{0} << (i % 64));
    for (std::size_t w = i / 64;;) {
      if (word != 0) {
        const std::uint64_t at = w * 64 + static_cast<std::uint64_t>(std::countr_zero(word));
        if (at > last) return std::nullopt;
        return negative + static_cast<std::int64_t>(at);
      }
      if (++w == reach.size()) return std::nullopt;
      word = reach[w];
    }
  };
  auto down = [&](std::int64_t s) -> std::optional<std::int64_t> {
    if (s < lowest) return std::nullopt;
    std::uint64_t i = s > highest ? last : static_cast<std::uint64_t>(s - negative);
    std::uint64_t word = reach[i / 64] & (~std::uint64_t{0} >> (63 - i % 64));
    for (std::size_t w = i / 64;;) {
      if (word != 0) {
        const std::uint64_t at = w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(word));
        if (at < first) return std::nullopt;
        return negative + static_cast<std::int64_t>(at);
      }
      if (w-- == 0) return std::nullopt;
      word = reach[w];
    }
  };

  // Outwards from the window, below before above at equal distances. A sum
  // the table reaches is checked by the search itself, which takes the
  // record bounds and excludes the empty set.
  CompleteOptions pick = options;
  pick.all = false;
  // Asked once: each confirming search would ask the machine again.
  if (pick.memoryLimit == 0) pick.memoryLimit = AvailableMemoryBytes();
  const std::int64_t lo = problem.target - problem.tolerance;
  const std::int64_t hi = problem.target + problem.tolerance;
  std::optional<std::int64_t> below = down(lo - 1);
  std::optional<std::int64_t> above = up(hi + 1);
  std::uint64_t tried = 0;
  // The confirming searches share the step limit: each total tried is a
  // step, and so is each step of their walks. Where the table holds every
  // sum, a long run of totals that only sets out of the bounds reach would
  // otherwise search on for hours whatever the limit.
  std::uint64_t spent = 0;
  const std::string gaveUp = complete_parts::GaveUpNote(options.stepLimit, "the searches for the nearest totals");
  while (nearest.totals.size() < count && (below || above)) {
    const bool takeBelow = below && (!above || lo - *below <= *above - hi);
    const std::int64_t s = takeBelow ? *below : *above;
    if (takeBelow) below = down(s - 1);
    else above = up(s + 1);
    if (control != nullptr && !control->KeepGoing(tried++, ~std::uint64_t{0})) {
      nearest.outcome = CompleteOutcome::kCancelled;
      return nearest;
    }
    if (spent >= options.stepLimit) {
      nearest.outcome = CompleteOutcome::kGaveUp;
      nearest.note = gaveUp;
      return nearest;
    }
    pick.stepLimit = options.stepLimit - ++spent;
    CompleteResult found = FindCombinations({problem.values, s, 0}, pick, control);
    if (found.method == SearchMethod::kBranchAndBound) spent += std::min(found.steps, pick.stepLimit);
    if (found.outcome == CompleteOutcome::kCancelled || found.outcome == CompleteOutcome::kGaveUp) {
      nearest.outcome = found.outcome;
      if (found.outcome == CompleteOutcome::kGaveUp) nearest.note = gaveUp;
      return nearest;
    }
    if (found.outcome != CompleteOutcome::kFound) continue;
    nearest.totals.push_back({s, s - problem.target, found.rule, std::move(found.combinations.front())});
  }
  nearest.outcome = nearest.totals.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound;
  return nearest;
}

}  // namespace targetsum
