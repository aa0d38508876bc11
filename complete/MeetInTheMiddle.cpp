// Meet in the middle: all subset sums of the first half, sorted, against
// each subset of the second half in turn.
#include <algorithm>
#include <bit>

#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

// One subset of the lower half: its sum and its records as bits.
struct Half {
  std::int64_t sum;
  std::uint32_t mask;
};

// Minimum tree over keys (record count << 32 | mask) of the sorted lower
// half, so that the fewest-then-earliest subset within a range of sums is
// one question.
class KeyTree {
 public:
  explicit KeyTree(const std::vector<Half>& halves) : size_(halves.size()), data_(2 * halves.size()) {
    for (std::size_t i = 0; i < size_; ++i)
      data_[size_ + i] = (static_cast<std::uint64_t>(std::popcount(halves[i].mask)) << 32) | halves[i].mask;
    for (std::size_t i = size_; i-- > 1;) data_[i] = std::min(data_[2 * i], data_[2 * i + 1]);
  }
  // Least key over [a, b); ~0 when empty.
  [[nodiscard]] std::uint64_t Min(std::size_t a, std::size_t b) const {
    std::uint64_t least = ~std::uint64_t{0};
    for (std::size_t l = a + size_, r = b + size_; l < r; l >>= 1, r >>= 1) {
      if (l & 1) least = std::min(least, data_[l++]);
      if (r & 1) least = std::min(least, data_[--r]);
    }
    return least;
  }

 private:
  std::size_t size_;
  std::vector<std::uint64_t> data_;
};

std::vector<std::int64_t> SubsetSums(const std::int64_t* values, int count) {
  std::vector<std::int64_t> sums(std::size_t{1} << count, 0);
  for (std::size_t mask = 1; mask < sums.size(); ++mask)
    sums[mask] = sums[mask & (mask - 1)] + values[std::countr_zero(mask)];
  return sums;
}

std::vector<int> Records(std::uint64_t high, std::uint32_t low, int split) {
  std::vector<int> records;
  for (std::uint32_t rest = low; rest != 0; rest &= rest - 1) records.push_back(std::countr_zero(rest));
  for (std::uint64_t rest = high; rest != 0; rest &= rest - 1) records.push_back(split + std::countr_zero(rest));
  return records;
}

}  // namespace

bool RunMeetInTheMiddle(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options,
                        MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result) {
  const std::vector<std::int64_t>& values = problem.values;
  const int n = static_cast<int>(values.size());
  const int split = n / 2;  // records 0..split-1 are the lower half
  const std::uint64_t lowCount = std::uint64_t{1} << split;
  const std::uint64_t highCount = std::uint64_t{1} << (n - split);
  const bool fewest = !options.all;
  const std::uint64_t bytes = lowCount * (sizeof(Half) + 8) + (fewest ? lowCount * 16 : 0) + highCount * 8;
  if (!budget.CanHold(bytes)) return false;
  result.method = SearchMethod::kMeetInTheMiddle;
  result.rule = fewest ? PickRule::kFewest : PickRule::kEarliest;

  std::vector<Half> low(lowCount);
  {
    const std::vector<std::int64_t> sums = SubsetSums(values.data(), split);
    for (std::uint64_t mask = 0; mask < lowCount; ++mask) low[mask] = {sums[mask], static_cast<std::uint32_t>(mask)};
  }
  std::sort(low.begin(), low.end(), [](const Half& a, const Half& b) { return a.sum != b.sum ? a.sum < b.sum : a.mask < b.mask; });
  const auto emptyAt = static_cast<std::size_t>(
      std::find_if(low.begin(), low.end(), [](const Half& h) { return h.mask == 0; }) - low.begin());
  const std::vector<std::int64_t> high = SubsetSums(values.data() + split, n - split);
  pacer.Step(lowCount, highCount);

  auto rangeOf = [&](std::int64_t highSum) {
    const auto first = std::lower_bound(low.begin(), low.end(), bounds.lo - highSum,
                                        [](const Half& h, std::int64_t s) { return h.sum < s; });
    const auto last = std::upper_bound(first, low.end(), bounds.hi - highSum,
                                       [](std::int64_t s, const Half& h) { return s < h.sum; });
    return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(first - low.begin()),
                                               static_cast<std::size_t>(last - low.begin()));
  };

  if (fewest) {
    // Fewest records, then the smallest upper half, then the smallest lower
    // half: the fewest set whose last record comes earliest, as a mask.
    const KeyTree tree(low);
    std::uint64_t bestCount = ~std::uint64_t{0};
    std::uint64_t bestHigh = 0;
    std::uint32_t bestLow = 0;
    for (std::uint64_t mask = 0; mask < highCount; ++mask) {
      const auto [a, b] = rangeOf(high[mask]);
      std::uint64_t key = ~std::uint64_t{0};
      if (mask == 0 && a <= emptyAt && emptyAt < b) {
        key = std::min(tree.Min(a, emptyAt), tree.Min(emptyAt + 1, b));  // the empty set is no combination
      } else {
        key = tree.Min(a, b);
      }
      if (key != ~std::uint64_t{0}) {
        const std::uint64_t total = static_cast<std::uint64_t>(std::popcount(mask)) + (key >> 32);
        if (total < bestCount) {
          bestCount = total;
          bestHigh = mask;
          bestLow = static_cast<std::uint32_t>(key);
        }
      }
      pacer.Step(1, highCount);
    }
    if (bestCount != ~std::uint64_t{0}) (void)collector.Add(Records(bestHigh, bestLow, split));
    return true;
  }

  std::vector<std::uint32_t> masks;
  for (std::uint64_t mask = 0; mask < highCount; ++mask) {
    pacer.Step(1, highCount);
    const auto [a, b] = rangeOf(high[mask]);
    if (a == b) continue;
    const bool withEmpty = mask == 0 && a <= emptyAt && emptyAt < b;
    if (collector.Listing()) {
      masks.clear();
      for (std::size_t i = a; i < b; ++i)
        if (!(withEmpty && i == emptyAt)) masks.push_back(low[i].mask);
      // Only as many as can still be listed need their order.
      const std::size_t ordered = std::min(masks.size(), collector.Room());
      std::partial_sort(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(ordered), masks.end());
      std::size_t i = 0;
      for (; i < ordered; ++i)
        if (!collector.Add(Records(mask, masks[i], split))) return true;
      if (!collector.Count(masks.size() - i)) return true;
    } else if (!collector.Count(b - a - (withEmpty ? 1 : 0))) {
      return true;
    }
  }
  return true;
}

}  // namespace targetsum::complete_parts
