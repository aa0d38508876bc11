// The sum table: every sum that a set of the first k records reaches, over
// the range of partial sums that can still end within the tolerance.
#include <algorithm>
#include <bit>

#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

// The partial sums worth keeping. Any record set whose sum ends in
// [lo, hi] has every partial sum (of its first few records in list order)
// in [lo - positive, hi - negative], and trivially in [negative, positive]:
// sums outside can be dropped without losing a combination.
struct Range {
  std::int64_t low = 0;
  std::int64_t high = 0;
  [[nodiscard]] std::uint64_t Size() const { return static_cast<std::uint64_t>(high - low) + 1; }
};

Range RelevantRange(const Bounds& bounds) {
  return {std::max(bounds.negative, bounds.lo - bounds.positive), std::min(bounds.positive, bounds.hi - bounds.negative)};
}

// first[s]: 1 + the index of the first record with which sum s is reached
// (0 for the empty set's 0, kUnreached when never). Sum s is reached by a
// subset of records 0..j exactly when first[s] <= j + 1, so this one array
// answers every prefix's reachability. With `tree` the array is the leaves
// of a minimum tree, for questions about wide windows of sums.
class FirstTable {
 public:
  static constexpr std::uint16_t kUnreached = 0xFFFF;

  FirstTable(std::uint64_t size, bool tree) : size_(size), tree_(tree), data_(tree ? 2 * size : size, kUnreached) {}

  std::uint16_t& Leaf(std::uint64_t i) { return data_[tree_ ? size_ + i : i]; }

  void Build() {
    if (!tree_) return;
    for (std::uint64_t i = size_; i-- > 1;) data_[i] = std::min(data_[2 * i], data_[2 * i + 1]);
  }

  // Least entry over the indices a..b (inclusive).
  [[nodiscard]] std::uint16_t Min(std::uint64_t a, std::uint64_t b) const {
    std::uint16_t least = kUnreached;
    if (!tree_) {
      for (std::uint64_t i = a; i <= b; ++i) least = std::min(least, data_[i]);
      return least;
    }
    for (std::uint64_t l = a + size_, r = b + size_ + 1; l < r; l >>= 1, r >>= 1) {
      if (l & 1) least = std::min(least, data_[l++]);
      if (r & 1) least = std::min(least, data_[--r]);
    }
    return least;
  }

 private:
  std::uint64_t size_;
  bool tree_;
  std::vector<std::uint16_t> data_;
};

// reach |= reach shifted by `shift`, calling newBit(i) for each bit that
// was 0 and becomes 1. Each record is added once: going against the shift
// reads only words that this pass has not written yet.
template <typename NewBit>
void ShiftOr(std::vector<std::uint64_t>& reach, std::uint64_t bits, std::int64_t shift, NewBit&& newBit) {
  const std::size_t words = reach.size();
  const std::uint64_t lastMask = bits % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bits % 64)) - 1;
  auto apply = [&](std::size_t w, std::uint64_t incoming) {
    if (w + 1 == words) incoming &= lastMask;
    const std::uint64_t fresh = incoming & ~reach[w];
    if (fresh == 0) return;
    reach[w] |= fresh;
    for (std::uint64_t rest = fresh; rest != 0; rest &= rest - 1)
      newBit(w * 64 + static_cast<std::uint64_t>(std::countr_zero(rest)));
  };
  if (shift > 0) {
    const auto q = static_cast<std::size_t>(shift / 64);
    const auto r = static_cast<unsigned>(shift % 64);
    for (std::size_t w = words; w-- > q;) {
      std::uint64_t incoming = reach[w - q] << r;
      if (r != 0 && w - q >= 1) incoming |= reach[w - q - 1] >> (64 - r);
      apply(w, incoming);
    }
  } else {
    const auto q = static_cast<std::size_t>(-shift / 64);
    const auto r = static_cast<unsigned>(-shift % 64);
    for (std::size_t w = 0; w + q < words; ++w) {
      std::uint64_t incoming = reach[w + q] >> r;
      if (r != 0 && w + q + 1 < words) incoming |= reach[w + q + 1] << (64 - r);
      apply(w, incoming);
    }
  }
}

void Reserve(MemoryBudget& budget, std::uint64_t bytes, std::uint64_t& needed, bool& fits) {
  needed = bytes;
  fits = budget.CanHold(bytes);
}

// Fewest records: count[s] is the fewest records of 0..k reaching s, and
// bit (k, s) is set where record k lowered it. Walking down from the last
// record, a set bit means every fewest set for s uses record k, and a
// clear one that some fewest set does without it; preferring "without"
// gives the fewest set whose last record comes earliest.
bool Fewest(const SubsetProblem& problem, const Bounds& bounds, const Range& range, Collector& collector, Pacer& pacer) {
  constexpr std::uint16_t kNone = 0x7FFF;  // +1 stays below 0x8000, so no wrap
  const std::vector<std::int64_t>& values = problem.values;
  const std::size_t n = values.size();
  const std::uint64_t size = range.Size();
  const std::size_t words = (size + 63) / 64;
  std::vector<std::uint16_t> count(size, kNone);
  std::vector<std::uint64_t> lowered(n * words, 0);
  // The empty set reaches 0 but is no combination: the fewest records of a
  // non-empty set reaching 0 are kept apart, with their own lowered bits.
  std::uint16_t zeroCount = kNone;
  std::vector<bool> zeroLowered(n, false);
  const std::uint64_t zero = static_cast<std::uint64_t>(-range.low);
  count[zero] = 0;

  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t v = values[k];
    const std::int64_t from = -v - range.low;  // index of -v
    if (from >= 0 && static_cast<std::uint64_t>(from) < size) {
      const auto c = static_cast<std::uint16_t>(count[static_cast<std::uint64_t>(from)] + 1);
      if (c < zeroCount) {
        zeroCount = c;
        zeroLowered[k] = true;
      }
    }
    std::uint64_t* row = lowered.data() + k * words;
    const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    if (v != 0 && magnitude < size) {
      std::uint16_t* cells = count.data();
      // Against the shift, so each source cell is read before it is written.
      if (v > 0) {
        for (std::uint64_t i = size; i-- > magnitude;) {
          const auto c = static_cast<std::uint16_t>(cells[i - magnitude] + 1);
          const bool lower = c < cells[i];
          cells[i] = lower ? c : cells[i];
          row[i / 64] |= static_cast<std::uint64_t>(lower) << (i % 64);
        }
      } else {
        for (std::uint64_t i = 0; i + magnitude < size; ++i) {
          const auto c = static_cast<std::uint16_t>(cells[i + magnitude] + 1);
          const bool lower = c < cells[i];
          cells[i] = lower ? c : cells[i];
          row[i / 64] |= static_cast<std::uint64_t>(lower) << (i % 64);
        }
      }
    }
    pacer.Step(size, size * n);
  }

  // Candidates: every sum in [lo, hi] with the fewest records.
  const std::int64_t first = std::max(bounds.lo, range.low);
  const std::int64_t last = std::min(bounds.hi, range.high);
  std::uint16_t best = kNone;
  const bool zeroInWindow = bounds.lo <= 0 && 0 <= bounds.hi;
  if (zeroInWindow) best = zeroCount;
  for (std::int64_t s = first; s <= last; ++s)
    if (s != 0) best = std::min(best, count[static_cast<std::uint64_t>(s - range.low)]);
  if (best == kNone) return true;

  std::vector<std::uint64_t> states;  // indices of sums with `best` records left to take
  bool zeroState = zeroInWindow && zeroCount == best;
  for (std::int64_t s = first; s <= last; ++s)
    if (s != 0 && count[static_cast<std::uint64_t>(s - range.low)] == best)
      states.push_back(static_cast<std::uint64_t>(s - range.low));
  std::vector<int> taken;
  auto isLowered = [&](std::size_t k, std::uint64_t i) { return (lowered[k * words + i / 64] >> (i % 64)) & 1; };
  for (std::size_t k = n; k-- > 0 && best > 0;) {
    bool canSkip = zeroState && !zeroLowered[k];
    for (std::uint64_t i : states) canSkip = canSkip || !isLowered(k, i);
    const std::int64_t v = values[k];
    if (canSkip) {
      zeroState = zeroState && !zeroLowered[k];
      std::erase_if(states, [&](std::uint64_t i) { return isLowered(k, i); });
    } else {
      for (std::uint64_t& i : states) i = static_cast<std::uint64_t>(static_cast<std::int64_t>(i) - v);
      if (zeroState) states.push_back(static_cast<std::uint64_t>(-v - range.low));
      zeroState = false;
      taken.push_back(static_cast<int>(k));
      --best;
    }
    pacer.Step(states.size() + 1, size * n);
  }
  (void)collector.Add(std::move(taken));
  return true;
}

}  // namespace

std::uint64_t SumTableBytes(std::uint64_t range, std::uint64_t records, bool fewest, bool rangeQueries) {
  const std::uint64_t words = (range + 63) / 64;
  if (fewest) return range * 2 + records * words * 8;
  return words * 8 + range * 2 * (rangeQueries ? 2 : 1);
}

bool RunSumTable(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options, bool fewest,
                 MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result,
                 std::uint64_t& needed) {
  (void)options;
  const Range range = RelevantRange(bounds);
  const std::uint64_t size = range.Size();
  const bool rangeQueries = bounds.hi - bounds.lo + 1 > 64;
  bool fits = false;
  Reserve(budget, SumTableBytes(size, problem.values.size(), fewest, rangeQueries), needed, fits);
  if (!fits) return false;
  result.method = SearchMethod::kSumTable;
  if (fewest) {
    result.rule = PickRule::kFewest;
    return Fewest(problem, bounds, range, collector, pacer);
  }
  result.rule = PickRule::kEarliest;

  const std::vector<std::int64_t>& values = problem.values;
  const std::size_t n = values.size();
  FirstTable first(size, rangeQueries);
  std::vector<std::uint64_t> reach((size + 63) / 64, 0);
  const auto zero = static_cast<std::uint64_t>(-range.low);
  reach[zero / 64] |= std::uint64_t{1} << (zero % 64);
  first.Leaf(zero) = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t v = values[k];
    const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    const auto code = static_cast<std::uint16_t>(k + 1);
    if (v != 0 && magnitude < size) ShiftOr(reach, size, v, [&](std::uint64_t i) { first.Leaf(i) = code; });
    pacer.Step(reach.size(), reach.size() * n);
  }
  reach = std::vector<std::uint64_t>();
  first.Build();

  auto viable = [&](int j, std::int64_t a, std::int64_t b) {
    a = std::max(a, range.low);
    b = std::min(b, range.high);
    if (a > b) return false;
    return first.Min(static_cast<std::uint64_t>(a - range.low), static_cast<std::uint64_t>(b - range.low)) <=
           static_cast<std::uint16_t>(j + 1);
  };
  // The table answers exactly, so the walk meets no dead end and needs no limit.
  (void)Walk(values, bounds, viable, collector, pacer, ~std::uint64_t{0});
  return true;
}

}  // namespace targetsum::complete_parts
