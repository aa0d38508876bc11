// The sum table: every sum that a set of the first k records reaches, over
// the range of partial sums that can still end within the tolerance.
#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

// From this many records on, the fewest counts take 32 bits.
constexpr std::size_t kWideFewestRecords = 0x3FFE;

// Band[k]: the indices worth updating for record k. A partial sum of a
// combination after its records up to k lies between what records 0..k
// can add and what records after k can still add to reach [lo, hi]; no
// combination's partial sum falls outside, so skipping those cells loses
// none, and a cell is only ever read where it can lie on such a path.
struct Band {
  std::uint64_t first = 1;
  std::uint64_t last = 0;  // empty when first > last
};

std::vector<Band> Bands(const std::vector<std::int64_t>& values, const Bounds& bounds, const Range& range) {
  const std::size_t n = values.size();
  std::vector<std::int64_t> laterNegative(n + 1, 0), laterPositive(n + 1, 0);
  for (std::size_t k = n; k-- > 0;) {
    laterNegative[k] = laterNegative[k + 1] + std::min<std::int64_t>(values[k], 0);
    laterPositive[k] = laterPositive[k + 1] + std::max<std::int64_t>(values[k], 0);
  }
  std::vector<Band> bands(n);
  std::int64_t negative = 0;
  std::int64_t positive = 0;
  for (std::size_t k = 0; k < n; ++k) {
    negative += std::min<std::int64_t>(values[k], 0);
    positive += std::max<std::int64_t>(values[k], 0);
    const std::int64_t low = std::max({range.low, negative, bounds.lo - laterPositive[k + 1]});
    const std::int64_t high = std::min({range.high, positive, bounds.hi - laterNegative[k + 1]});
    if (low <= high)
      bands[k] = {static_cast<std::uint64_t>(low - range.low), static_cast<std::uint64_t>(high - range.low)};
  }
  return bands;
}

// For each sum s, how late a record first reaches it, kept as
// records + 1 - (1 + that record's index), so 0 means never, and records + 1
// is the empty set's 0. Sum s is reached by a subset of records 0..j
// exactly when the entry is at least records - j: this one array answers
// every prefix's reachability. The cells start zeroed by calloc, so pages
// that no sum reaches cost nothing. With `tree` the array is the leaves of
// a maximum tree, for questions about wide windows of sums.
template <typename Cell>
class LatestTable {
 public:
  LatestTable(std::uint64_t size, bool tree)
      : size_(size), tree_(tree), data_(static_cast<Cell*>(std::calloc(tree ? 2 * size : size, sizeof(Cell)))) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  LatestTable(const LatestTable&) = delete;
  LatestTable& operator=(const LatestTable&) = delete;
  ~LatestTable() { std::free(data_); }

  Cell& Leaf(std::uint64_t i) { return data_[tree_ ? size_ + i : i]; }

  void Build() {
    if (!tree_) return;
    for (std::uint64_t i = size_; i-- > 1;) data_[i] = std::max(data_[2 * i], data_[2 * i + 1]);
  }

  // Greatest entry over the indices a..b (inclusive).
  [[nodiscard]] Cell Max(std::uint64_t a, std::uint64_t b) const {
    Cell most = 0;
    if (!tree_) {
      for (std::uint64_t i = a; i <= b; ++i) most = std::max(most, data_[i]);
      return most;
    }
    for (std::uint64_t l = a + size_, r = b + size_ + 1; l < r; l >>= 1, r >>= 1) {
      if (l & 1) most = std::max(most, data_[l++]);
      if (r & 1) most = std::max(most, data_[--r]);
    }
    return most;
  }

 private:
  std::uint64_t size_;
  bool tree_;
  Cell* data_;
};

// cells[i] = min(cells[i], cells[i - shift] + 1) over i in `band` (all with
// i - shift inside the table), setting bit i of `row` where it got lower.
// Against the shift, so each source cell is read before it is written;
// eight cells at a time read both operands before storing, which keeps
// that true when the shift is below eight. 16-bit counts stay below
// 0x4000, so the signed 16-bit compare and minimum are exact; wider counts
// (more records than that) take the plain loop.
template <typename Cell>
void Lower(Cell* cells, std::uint64_t* row, std::int64_t shift, Band band) {
  auto one = [&](std::uint64_t i) {
    const std::uint64_t from = static_cast<std::uint64_t>(static_cast<std::int64_t>(i) - shift);
    const auto c = static_cast<Cell>(cells[from] + 1);
    const bool lower = c < cells[i];
    cells[i] = lower ? c : cells[i];
    row[i / 64] |= static_cast<std::uint64_t>(lower) << (i % 64);
  };
#if defined(__SSE2__)
  auto eight = [&](std::uint64_t i) {
    if constexpr (sizeof(Cell) != 2) {
      if (shift > 0) {
        for (std::uint64_t j = 8; j-- > 0;) one(i + j);
      } else {
        for (std::uint64_t j = 0; j < 8; ++j) one(i + j);
      }
    } else {
      auto* at = reinterpret_cast<__m128i*>(cells + i);
      const auto* from = reinterpret_cast<const __m128i*>(cells + static_cast<std::int64_t>(i) - shift);
      const __m128i a = _mm_loadu_si128(at);
      const __m128i b = _mm_add_epi16(_mm_loadu_si128(from), _mm_set1_epi16(1));
      const __m128i lower = _mm_cmpgt_epi16(a, b);
      _mm_storeu_si128(at, _mm_min_epi16(a, b));
      const auto bits =
          static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lower, _mm_setzero_si128())) & 0xFF);
      row[i / 64] |= bits << (i % 64);
    }
  };
#else
  auto eight = [&](std::uint64_t i) {
    if (shift > 0) {
      for (std::uint64_t j = 8; j-- > 0;) one(i + j);
    } else {
      for (std::uint64_t j = 0; j < 8; ++j) one(i + j);
    }
  };
#endif
  if (band.first > band.last) return;
  // Whole groups of eight aligned to 8, so that no group straddles a word.
  const std::uint64_t groupsFirst = (band.first + 7) / 8 * 8;
  const std::uint64_t groupsEnd = (band.last + 1) / 8 * 8;
  if (groupsFirst >= groupsEnd) {
    if (shift > 0) {
      for (std::uint64_t i = band.last + 1; i-- > band.first;) one(i);
    } else {
      for (std::uint64_t i = band.first; i <= band.last; ++i) one(i);
    }
    return;
  }
  if (shift > 0) {
    for (std::uint64_t i = band.last + 1; i-- > groupsEnd;) one(i);
    for (std::uint64_t i = groupsEnd; i > groupsFirst;) {
      i -= 8;
      eight(i);
    }
    for (std::uint64_t i = groupsFirst; i-- > band.first;) one(i);
  } else {
    for (std::uint64_t i = band.first; i < groupsFirst; ++i) one(i);
    for (std::uint64_t i = groupsFirst; i < groupsEnd; i += 8) eight(i);
    for (std::uint64_t i = groupsEnd; i <= band.last; ++i) one(i);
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
template <typename Cell>
[[nodiscard]] bool Fewest(const SubsetProblem& problem, const Bounds& bounds, const Range& range, Collector& collector,
                          Pacer& pacer) {
  // +1 stays a positive number of the signed type of the same width.
  constexpr Cell kNone = sizeof(Cell) == 2 ? 0x3FFF : 0x3FFFFFFF;
  const std::vector<std::int64_t>& values = problem.values;
  const std::size_t n = values.size();
  const std::uint64_t size = range.Size();
  const std::size_t words = (size + 63) / 64;
  const std::vector<Band> bands = Bands(values, bounds, range);
  std::vector<Cell> count(size, kNone);
  std::vector<std::uint64_t> lowered(n * words, 0);
  // The empty set reaches 0 but is no combination: the fewest records of a
  // non-empty set reaching 0 are kept apart, with their own lowered bits.
  Cell zeroCount = kNone;
  std::vector<bool> zeroLowered(n, false);
  const std::uint64_t zero = static_cast<std::uint64_t>(-range.low);
  count[zero] = 0;

  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t v = values[k];
    const std::int64_t from = -v - range.low;  // index of -v
    if (from >= 0 && static_cast<std::uint64_t>(from) < size) {
      const auto c = static_cast<Cell>(count[static_cast<std::uint64_t>(from)] + 1);
      if (c < zeroCount) {
        zeroCount = c;
        zeroLowered[k] = true;
      }
    }
    const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    Band band = bands[k];
    if (v > 0) band.first = std::max(band.first, magnitude);
    if (v < 0) band.last = std::min(band.last, size - 1 - std::min(size - 1, magnitude));
    if (v != 0 && magnitude < size) Lower(count.data(), lowered.data() + k * words, v, band);
    pacer.Step(size, size * n);
  }

  // Candidates: every sum in [lo, hi] with the fewest records.
  const std::int64_t first = std::max(bounds.lo, range.low);
  const std::int64_t last = std::min(bounds.hi, range.high);
  Cell best = kNone;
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

// The earliest rule, and the listing: the table of how late each sum is
// first reached, then the walk in the listing order, which this table
// answers exactly, so the walk meets no dead end and needs no step limit.
template <typename Cell>
[[nodiscard]] bool Earliest(const SubsetProblem& problem, const Bounds& bounds, const Range& range,
                            bool rangeQueries, Collector& collector, Pacer& pacer) {
  const std::vector<std::int64_t>& values = problem.values;
  const std::size_t n = values.size();
  const std::uint64_t size = range.Size();
  LatestTable<Cell> latest(size, rangeQueries);
  std::vector<std::uint64_t> reach((size + 63) / 64, 0);
  const auto zero = static_cast<std::uint64_t>(-range.low);
  reach[zero / 64] |= std::uint64_t{1} << (zero % 64);
  latest.Leaf(zero) = static_cast<Cell>(n + 1);
  const std::vector<Band> bands = Bands(values, bounds, range);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t v = values[k];
    const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    const auto entry = static_cast<Cell>(n - k);
    if (v != 0 && magnitude < size && bands[k].first <= bands[k].last)
      OrShifted(reach.data(), reach.data(), reach.size(), bands[k].first, bands[k].last, v,
                [&](std::uint64_t i) { latest.Leaf(i) = entry; });
    pacer.Step(reach.size(), reach.size() * n);
  }
  reach = std::vector<std::uint64_t>();
  latest.Build();

  auto viable = [&](int j, std::size_t, std::int64_t a, std::int64_t b) {
    a = std::max(a, range.low);
    b = std::min(b, range.high);
    if (a > b) return false;
    const Cell most = latest.Max(static_cast<std::uint64_t>(a - range.low), static_cast<std::uint64_t>(b - range.low));
    return static_cast<std::int64_t>(most) >= static_cast<std::int64_t>(n) - j;
  };
  std::uint64_t steps = 0;
  (void)Walk(values, bounds, viable, 1, collector, pacer, ~std::uint64_t{0}, steps);
  return true;
}

}  // namespace

std::uint64_t SumTableBytes(std::uint64_t range, std::uint64_t records, bool fewest, bool rangeQueries) {
  const std::uint64_t words = (range + 63) / 64;
  if (fewest) return range * (records < kWideFewestRecords ? 2 : 4) + records * words * 8;
  const std::uint64_t cell = records < 255 ? 1 : records < 65535 ? 2 : 4;
  return words * 8 + range * cell * (rangeQueries ? 2 : 1);
}

bool RunSumTable(const SubsetProblem& problem, const Bounds& bounds, bool fewest, MemoryBudget& budget,
                 Collector& collector, Pacer& pacer, CompleteResult& result, std::uint64_t& needed) {
  const Range range = RelevantRange(bounds);
  const std::uint64_t size = range.Size();
  const bool rangeQueries = bounds.hi - bounds.lo + 1 > 64;
  bool fits = false;
  Reserve(budget, SumTableBytes(size, problem.values.size(), fewest, rangeQueries), needed, fits);
  if (!fits) return false;
  result.method = SearchMethod::kSumTable;
  if (fewest) {
    result.rule = PickRule::kFewest;
    if (problem.values.size() < kWideFewestRecords) return Fewest<std::uint16_t>(problem, bounds, range, collector, pacer);
    return Fewest<std::uint32_t>(problem, bounds, range, collector, pacer);
  }
  result.rule = PickRule::kEarliest;
  if (problem.values.size() < 255) return Earliest<std::uint8_t>(problem, bounds, range, rangeQueries, collector, pacer);
  if (problem.values.size() < 65535)
    return Earliest<std::uint16_t>(problem, bounds, range, rangeQueries, collector, pacer);
  return Earliest<std::uint32_t>(problem, bounds, range, rangeQueries, collector, pacer);
}

}  // namespace targetsum::complete_parts
