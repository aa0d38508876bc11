// The search with record bounds and the fewest-first listing: walks that
// count the records they take, and for at most four records methods over
// sorted values and sorted pair sums that are fast for many records.
#include <algorithm>
#include <deque>
#include <new>

#include "base/Text.h"
#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

constexpr std::size_t kTopRecords = 64;  // prefix bounds kept for up to this many records

// For records 0..j and r more records at most: the greatest and least sum
// they can add. For r up to kTopRecords it is the sum of the r largest
// positives (or most negative negatives) among them; past that all of them.
// Records 4, 9, 1 and r = 2: at most 9 + 4 = 13, at least 0.
class PrefixBounds {
 public:
  // At most 2^23 entries a side whatever the records: past the width the
  // bound is the plain prefix sum, weaker but still sound.
  explicit PrefixBounds(const std::vector<std::int64_t>& values, std::size_t most)
      : width_(std::min({most, kTopRecords, std::max<std::size_t>(1, (std::size_t{1} << 23) / std::max<std::size_t>(values.size(), 1))}) + 1), high_(values.size() * width_), low_(values.size() * width_) {
    std::vector<std::int64_t> largest;   // the positives so far, falling, at most width_ - 1
    std::vector<std::int64_t> smallest;  // the negatives so far, rising
    std::int64_t positive = 0;
    std::int64_t negative = 0;
    positives_.reserve(values.size());
    negatives_.reserve(values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
      const std::int64_t v = values[j];
      if (v > 0) {
        positive += v;
        largest.insert(std::upper_bound(largest.begin(), largest.end(), v, std::greater<>()), v);
        if (largest.size() >= width_) largest.pop_back();
      } else if (v < 0) {
        negative += v;
        smallest.insert(std::upper_bound(smallest.begin(), smallest.end(), v), v);
        if (smallest.size() >= width_) smallest.pop_back();
      }
      positives_.push_back(positive);
      negatives_.push_back(negative);
      std::int64_t up = 0;
      std::int64_t down = 0;
      for (std::size_t r = 0; r < width_; ++r) {
        if (r > 0 && r - 1 < largest.size()) up += largest[r - 1];
        if (r > 0 && r - 1 < smallest.size()) down += smallest[r - 1];
        high_[j * width_ + r] = up;
        low_[j * width_ + r] = down;
      }
    }
  }

  // Some set of at most `r` of records 0..j (none when j is -1) may sum
  // into [a, b]; false only when none can.
  [[nodiscard]] bool Reaches(int j, std::size_t r, std::int64_t a, std::int64_t b) const {
    if (j < 0) return a <= 0 && 0 <= b;
    const auto at = static_cast<std::size_t>(j);
    if (r >= width_) return a <= positives_[at] && b >= negatives_[at];
    return a <= high_[at * width_ + r] && b >= low_[at * width_ + r];
  }

 private:
  std::size_t width_;
  std::vector<std::int64_t> high_, low_;  // [j * width_ + r]
  std::vector<std::int64_t> positives_, negatives_;
};

// Walk, taking only sets of `least` to `most` records. Returns false when
// `stepLimit` steps, counted in `steps` across calls, ran out first.
[[nodiscard]] bool CountedWalk(const std::vector<std::int64_t>& values, const Bounds& bounds,
                               const PrefixBounds& prefix, std::size_t least, std::size_t most, Collector& collector,
                               Pacer& pacer, std::uint64_t stepLimit, std::uint64_t& steps) {
  // Records 0..j can still complete a set of `taken` into one of `least`
  // to `most` records whose rest sums into [a, b].
  auto viable = [&](int j, std::size_t taken, std::int64_t a, std::int64_t b) {
    if (taken > most) return false;
    const std::size_t need = least > taken ? least - taken : 0;
    if (static_cast<std::size_t>(j + 1) < need) return false;
    return prefix.Reaches(j, most - taken, a, b);
  };
  return Walk(values, bounds, viable, least, collector, pacer, stepLimit, steps);
}

// ---- at most four records: the first set of exactly k in the listing order ----

// Values with their indices, kept sorted by value as records are added.
class SortedPrefix {
 public:
  void Add(std::int64_t value, int index) {
    const Item item{value, index};
    items_.insert(std::upper_bound(items_.begin(), items_.end(), item,
                                   [](const Item& x, const Item& y) { return x.value < y.value; }),
                  item);
  }
  // Some value lies in [a, b].
  [[nodiscard]] bool HasIn(std::int64_t a, std::int64_t b) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), a, [](const Item& x, std::int64_t v) { return x.value < v; });
    return it != items_.end() && it->value <= b;
  }
  // Two of the values (distinct records) sum into [a, b]: the two ends
  // close in; a sum below a can drop the low end, one above b the high end.
  [[nodiscard]] bool PairIn(std::int64_t a, std::int64_t b) const {
    if (items_.size() < 2) return false;
    std::size_t i = 0;
    std::size_t j = items_.size() - 1;
    while (i < j) {
      const std::int64_t s = items_[i].value + items_[j].value;
      if (s < a) ++i;
      else if (s > b) --j;
      else return true;
    }
    return false;
  }
  void Clear() { items_.clear(); }

 private:
  struct Item {
    std::int64_t value;
    int index;
  };
  std::vector<Item> items_;
};

using Set = std::vector<int>;

// The first index below `end` whose value lies in [a, b], or -1.
int FirstIn(const std::vector<std::int64_t>& values, int end, std::int64_t a, std::int64_t b) {
  for (int i = 0; i < end; ++i)
    if (a <= values[static_cast<std::size_t>(i)] && values[static_cast<std::size_t>(i)] <= b) return i;
  return -1;
}

// The first pair (by its upper record, then its lower) below `end` summing into [a, b].
Set FirstPair(const std::vector<std::int64_t>& values, int end, std::int64_t a, std::int64_t b, Pacer& pacer) {
  SortedPrefix prefix;
  for (int upper = 0; upper < end; ++upper) {
    const std::int64_t v = values[static_cast<std::size_t>(upper)];
    if (prefix.HasIn(a - v, b - v)) return {FirstIn(values, upper, a - v, b - v), upper};
    prefix.Add(v, upper);
    pacer.Step(1, static_cast<std::uint64_t>(end));
  }
  return {};
}

Set FirstTriple(const std::vector<std::int64_t>& values, std::int64_t a, std::int64_t b, Pacer& pacer) {
  const int n = static_cast<int>(values.size());
  SortedPrefix prefix;
  for (int upper = 0; upper < n; ++upper) {
    const std::int64_t v = values[static_cast<std::size_t>(upper)];
    if (prefix.PairIn(a - v, b - v)) {
      Set pair = FirstPair(values, upper, a - v, b - v, pacer);
      pair.push_back(upper);
      return pair;
    }
    prefix.Add(v, upper);
    pacer.Step(static_cast<std::uint64_t>(upper) + 1, static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n));
  }
  return {};
}

// Four records through the sums of pairs: pairs sorted by sum, each upper
// pair (c, d) meets the lower pairs (a, b) whose sums fit its window; the
// window rises as the upper sum falls, so a deque keeps the least upper
// record b in it. (c, d) works when that least b is below c.
Set FirstQuadruple(const std::vector<std::int64_t>& values, std::int64_t lo, std::int64_t hi, MemoryBudget& budget,
                   Pacer& pacer) {
  struct Pair {
    std::int64_t sum;
    std::uint32_t low;
    std::uint32_t high;
  };
  const std::uint64_t n = values.size();
  const std::uint64_t count = n * (n - 1) / 2;
  const std::uint64_t bytes = count * sizeof(Pair) + n * sizeof(std::size_t);
  if (!budget.CanHold(bytes))
    throw CapacityError("Four records among " + Decimal(static_cast<std::int64_t>(n)) + " need the sums of " +
                        Decimal(static_cast<std::int64_t>(count)) + " pairs, " + HumanBytes(bytes) +
                        ", more than the " + HumanBytes(budget.Headroom()) + " free");
  // Sorted by sum. When the pair sums span few values (amounts of cents
  // up to 10,000.00 span 2 million), they are counted per sum first and
  // then written straight to their places: two passes, no comparisons.
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  // (Unsigned: the values may lie 2^62 apart, whose double a signed
  // number does not hold.)
  const std::uint64_t span = 2 * (static_cast<std::uint64_t>(*highest) - static_cast<std::uint64_t>(*lowest)) + 1;
  std::vector<Pair> pairs;
  constexpr std::uint64_t kCountedSpan = std::uint64_t{1} << 26;
  // Each row of pairs counts as its steps, so the control is asked every
  // few thousand pairs while they are built: 200 million pairs take tens
  // of seconds, which a Cancel must not wait for.
  if (span <= kCountedSpan && budget.CanHold(span * sizeof(std::uint64_t))) {
    const std::int64_t base = 2 * *lowest;
    std::vector<std::uint64_t> next(span + 1, 0);  // first the counts, then where each sum goes next
    for (std::uint32_t d = 1; d < n; ++d) {
      for (std::uint32_t c = 0; c < d; ++c) ++next[static_cast<std::uint64_t>(values[c] + values[d] - base) + 1];
      pacer.Step(d, 3 * count);
    }
    for (std::uint64_t i = 1; i <= span; ++i) {
      next[i] += next[i - 1];
      if (i % (std::uint64_t{1} << 20) == 0) pacer.Report(pacer.Done(), 3 * count);
    }
    pairs.resize(count);
    for (std::uint32_t d = 1; d < n; ++d) {
      for (std::uint32_t c = 0; c < d; ++c) {
        const std::int64_t sum = values[c] + values[d];
        pairs[next[static_cast<std::uint64_t>(sum - base)]++] = {sum, c, d};
      }
      pacer.Step(d, 3 * count);
    }
  } else {
    pairs.reserve(count);
    for (std::uint32_t d = 1; d < n; ++d) {
      for (std::uint32_t c = 0; c < d; ++c) pairs.push_back({values[c] + values[d], c, d});
      pacer.Step(d, 3 * count);
    }
    // The order among equal sums does not matter: a window of sums holds
    // the same pairs whatever it is.
    SortAsking(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.sum < y.sum; },
               [&] { pacer.Report(pacer.Done(), 3 * count); });
    pacer.Step(count, 3 * count);
  }
  std::size_t first = 0;
  std::size_t end = 0;
  std::deque<std::size_t> least;  // indices in [first, end) with rising `high`
  std::uint64_t best = ~std::uint64_t{0};  // (d << 32) | c of the first upper pair that works
  for (std::size_t u = pairs.size(); u-- > 0;) {
    const Pair& upper = pairs[u];
    while (first < pairs.size() && pairs[first].sum < lo - upper.sum) ++first;
    while (end < pairs.size() && pairs[end].sum <= hi - upper.sum) {
      while (!least.empty() && pairs[least.back()].high >= pairs[end].high) least.pop_back();
      least.push_back(end++);
    }
    while (!least.empty() && least.front() < first) least.pop_front();
    if (!least.empty() && pairs[least.front()].high < upper.low) {
      const std::uint64_t key = (std::uint64_t{upper.high} << 32) | upper.low;
      best = std::min(best, key);
    }
    if (u % 4096 == 0) pacer.Step(4096, 3 * count);
  }
  if (best == ~std::uint64_t{0}) return {};
  const auto d = static_cast<int>(best >> 32);
  const auto c = static_cast<int>(best & 0xFFFFFFFF);
  const std::int64_t rest = values[static_cast<std::size_t>(c)] + values[static_cast<std::size_t>(d)];
  Set set = FirstPair(values, c, lo - rest, hi - rest, pacer);
  set.push_back(c);
  set.push_back(d);
  return set;
}

// The first set of exactly k (1 to 4) records in the listing order.
Set FirstOfSize(const std::vector<std::int64_t>& values, std::size_t k, const Bounds& bounds, MemoryBudget& budget,
                Pacer& pacer) {
  const int n = static_cast<int>(values.size());
  switch (k) {
    case 1: {
      const int i = FirstIn(values, n, bounds.lo, bounds.hi);
      return i < 0 ? Set{} : Set{i};
    }
    case 2: return FirstPair(values, n, bounds.lo, bounds.hi, pacer);
    case 3: return FirstTriple(values, bounds.lo, bounds.hi, pacer);
    default: return FirstQuadruple(values, bounds.lo, bounds.hi, budget, pacer);
  }
}

}  // namespace

bool RunBounded(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options,
                MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result, bool countKnown) {
  const std::vector<std::int64_t>& values = problem.values;
  const std::size_t n = values.size();
  const std::size_t least = std::max<std::size_t>(options.minRecords, 1);
  const std::size_t most = std::min(options.maxRecords, n);
  result.method = !options.all && most <= 4 ? SearchMethod::kSortedSums : SearchMethod::kBranchAndBound;
  result.rule = PickRule::kFewest;
  if (least > most) return true;
  // Sizes up to four through the tables of pair sums, where the amounts
  // lie close enough together: the pick, the fewest-first listing of those
  // sizes, or the whole listing when no larger size is allowed.
  std::size_t from = least;  // the least size still to search
  const std::size_t small = std::min<std::size_t>(most, 4);
  const bool listingOrder = options.all && options.order == ListingOrder::kLastRecord;
  if (least <= small && (!listingOrder || most <= 4)) {
    const FewRecordsRun run = RunFewRecords(values, bounds, options, least, small, budget, collector, pacer);
    if (run != FewRecordsRun::kCannot) {
      if (most <= 4 || !result.combinations.empty()) result.method = SearchMethod::kSortedSums;
      if (listingOrder) result.rule = PickRule::kEarliest;
      if (run == FewRecordsRun::kStopped || small == most || (!options.all && !result.combinations.empty()))
        return true;
      from = small + 1;
    }
  }
  const PrefixBounds prefix(values, most);
  std::uint64_t steps = 0;
  // The pick, and the fewest-first listing: the sets of each size in turn,
  // each in the listing order. The first set of the least size that has
  // one is the fewest-records pick, tie broken as the rule says.
  if (!options.all || options.order == ListingOrder::kFewest) {
    for (std::size_t k = from; k <= most; ++k) {
      // The sizes searched so far hold the first of the listing: a larger
      // set comes after all of them.
      if (countKnown && !collector.Listing()) return true;
      if (!options.all && k <= 4) {
        if (Set set = FirstOfSize(values, k, bounds, budget, pacer); !set.empty()) {
          result.method = SearchMethod::kSortedSums;
          (void)collector.Add(std::move(set));
          return true;
        }
        continue;
      }
      if (!CountedWalk(values, bounds, prefix, k, k, collector, pacer, options.stepLimit, steps)) return false;
      if (!options.all && !result.combinations.empty()) return true;
      if (options.all && result.countCapped) return true;
    }
    return true;
  }
  result.rule = PickRule::kEarliest;
  return CountedWalk(values, bounds, prefix, least, most, collector, pacer, options.stepLimit, steps);
}

}  // namespace targetsum::complete_parts
