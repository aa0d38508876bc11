// Meet in the middle: the subset sums of each half, sorted, swept against
// each other.
#include <algorithm>
#include <bit>
#include <deque>

#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

// One subset of a half: its sum and its records as bits.
struct Half {
  std::int64_t sum;
  std::uint32_t mask;
};

// Every subset of `count` values in order of (sum, mask), in linear time:
// the sorted list so far is merged with itself plus the next value. On
// equal sums the old list goes first, its masks lacking the new, higher
// bit, so ties stay in mask order.
std::vector<Half> SortedSubsets(const std::int64_t* values, int count) {
  std::vector<Half> list{{0, 0}};
  std::vector<Half> next;
  list.reserve(std::size_t{1} << count);
  next.reserve(std::size_t{1} << count);
  for (int i = 0; i < count; ++i) {
    const std::int64_t v = values[i];
    const std::uint32_t bit = std::uint32_t{1} << i;
    next.clear();
    std::size_t a = 0;
    std::size_t b = 0;
    const std::size_t size = list.size();
    while (a < size || b < size) {
      if (b == size || (a < size && list[a].sum <= list[b].sum + v)) {
        next.push_back(list[a++]);
      } else {
        next.push_back({list[b].sum + v, list[b].mask | bit});
        ++b;
      }
    }
    list.swap(next);
  }
  return list;
}

std::vector<int> Records(std::uint64_t high, std::uint32_t low, int split) {
  std::vector<int> records;
  for (std::uint32_t rest = low; rest != 0; rest &= rest - 1) records.push_back(std::countr_zero(rest));
  for (std::uint64_t rest = high; rest != 0; rest &= rest - 1) records.push_back(split + std::countr_zero(rest));
  return records;
}

std::uint64_t Key(const Half& half) {
  return (static_cast<std::uint64_t>(std::popcount(half.mask)) << 32) | half.mask;
}

}  // namespace

std::uint64_t MeetInTheMiddleBytes(std::size_t records) {
  // Two lists and their merge buffers, and the window of each upper subset.
  const std::uint64_t lowCount = std::uint64_t{1} << (records / 2);
  const std::uint64_t highCount = std::uint64_t{1} << (records - records / 2);
  return 2 * (lowCount + highCount) * sizeof(Half) + highCount * 16;
}

bool RunMeetInTheMiddle(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options,
                        MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result) {
  const std::vector<std::int64_t>& values = problem.values;
  const int n = static_cast<int>(values.size());
  const int split = n / 2;  // records 0..split-1 are the lower half
  const std::uint64_t lowCount = std::uint64_t{1} << split;
  const std::uint64_t highCount = std::uint64_t{1} << (n - split);
  if (!budget.CanHold(MeetInTheMiddleBytes(values.size()))) return false;
  result.method = SearchMethod::kMeetInTheMiddle;
  const bool fewest = !options.all;
  result.rule = fewest ? PickRule::kFewest : PickRule::kEarliest;

  const std::vector<Half> low = SortedSubsets(values.data(), split);
  pacer.Step(lowCount, lowCount + highCount);
  const std::vector<Half> high = SortedSubsets(values.data() + split, n - split);
  pacer.Step(highCount, lowCount + highCount);

  // Upper subsets by falling sum: the window [lo - sum, hi - sum] of lower
  // sums then rises, and both of its ends move one way only.
  struct Window {
    std::uint32_t first;
    std::uint32_t end;
  };
  std::vector<Window> windows(highCount);  // by upper mask
  std::size_t first = 0;
  std::size_t end = 0;
  // Fewest: the least key (records, then mask) in the window, kept by a
  // deque of indices with rising keys.
  std::deque<std::size_t> least;
  std::uint64_t bestCount = ~std::uint64_t{0};
  std::uint64_t bestHigh = 0;
  std::uint32_t bestLow = 0;
  for (std::size_t h = highCount; h-- > 0;) {
    const Half& upper = high[h];
    while (first < low.size() && low[first].sum < bounds.lo - upper.sum) ++first;
    while (end < low.size() && low[end].sum <= bounds.hi - upper.sum) {
      if (fewest) {
        while (!least.empty() && Key(low[least.back()]) >= Key(low[end])) least.pop_back();
        least.push_back(end);
      }
      ++end;
    }
    windows[upper.mask] = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end)};
    if (fewest && upper.mask != 0) {
      while (!least.empty() && least.front() < first) least.pop_front();
      if (!least.empty()) {
        const Half& lower = low[least.front()];
        const std::uint64_t total = static_cast<std::uint64_t>(std::popcount(upper.mask) + std::popcount(lower.mask));
        // Fewest records, then the smallest upper half, then the smallest
        // lower: the fewest set whose last record comes earliest.
        if (total < bestCount || (total == bestCount && upper.mask < bestHigh)) {
          bestCount = total;
          bestHigh = upper.mask;
          bestLow = lower.mask;
        }
      }
    }
    pacer.Step(1, lowCount + highCount);
  }

  if (fewest) {
    // The upper half's empty set: any lower set but the empty one.
    const Window w = windows[0];
    for (std::size_t i = w.first; i < w.end; ++i) {
      const Half& lower = low[i];
      if (lower.mask == 0) continue;
      const auto total = static_cast<std::uint64_t>(std::popcount(lower.mask));
      if (total < bestCount || (total == bestCount && (bestHigh != 0 || lower.mask < bestLow))) {
        bestCount = total;
        bestHigh = 0;
        bestLow = lower.mask;
      }
    }
    if (bestCount != ~std::uint64_t{0}) (void)collector.Add(Records(bestHigh, bestLow, split));
    return true;
  }

  // The listing order: upper masks rising, and within one the lower masks.
  std::vector<std::uint32_t> masks;
  for (std::uint64_t mask = 0; mask < highCount; ++mask) {
    pacer.Step(1, highCount);
    const Window w = windows[mask];
    if (w.first >= w.end) continue;
    const std::size_t withEmpty = mask == 0 && low[w.first].sum <= 0 && 0 <= low[w.end - 1].sum ? 1 : 0;
    if (collector.Listing()) {
      masks.clear();
      for (std::size_t i = w.first; i < w.end; ++i)
        if (!(mask == 0 && low[i].mask == 0)) masks.push_back(low[i].mask);
      // Only as many as can still be listed need their order.
      const std::size_t ordered = std::min(masks.size(), collector.Room());
      std::partial_sort(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(ordered), masks.end());
      for (std::size_t i = 0; i < ordered; ++i)
        if (!collector.Add(Records(mask, masks[i], split))) return true;
      if (!collector.Count(masks.size() - ordered)) return true;
    } else if (!collector.Count(w.end - w.first - withEmpty)) {
      return true;
    }
  }
  return true;
}

}  // namespace targetsum::complete_parts
