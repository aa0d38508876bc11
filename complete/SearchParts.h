// The pieces of the complete search that its methods share. Internal to
// complete/: the front ends use CompleteSearch.h.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "complete/CompleteSearch.h"
#include "base/MemoryBudget.h"

namespace targetsum::complete_parts {

/// The problem with the bounds every method needs.
struct Bounds {
  std::int64_t lo = 0;        // target - tolerance
  std::int64_t hi = 0;        // target + tolerance
  std::int64_t negative = 0;  // sum of the negative values
  std::int64_t positive = 0;  // sum of the positive values
};

/// The partial sums worth keeping. Any record set whose sum ends in
/// [lo, hi] has every partial sum (of its first few records in list order)
/// in [lo - positive, hi - negative], and trivially in [negative, positive]:
/// sums outside can be dropped without losing a combination. Target 10,
/// records 4, 7, -2: [max(-2, 10 - 11), min(11, 10 + 2)] = [-1, 11]. 0 is
/// always inside once some sum can reach [lo, hi].
struct Range {
  std::int64_t low = 0;
  std::int64_t high = 0;
  [[nodiscard]] std::uint64_t Size() const { return static_cast<std::uint64_t>(high - low) + 1; }
};

/// The Range of `bounds`.
[[nodiscard]] inline Range RelevantRange(const Bounds& bounds) {
  return {std::max(bounds.negative, bounds.lo - bounds.positive), std::min(bounds.positive, bounds.hi - bounds.negative)};
}

/// Thrown inside a method when the control asks to stop; caught by
/// FindCombinations, which leaves the listing as it was.
struct Cancelled {};

/// Polls the control every few thousand steps and keeps the step count.
class Pacer {
 public:
  Pacer(CompleteControl* control, CompleteResult& result) : control_(control), result_(result) {}
  /// Counts `steps` more; throws Cancelled when the control says stop.
  void Step(std::uint64_t steps, std::uint64_t total);
  /// Asks the control now, with `done` of `total`.
  void Report(std::uint64_t done, std::uint64_t total);
  /// The steps counted so far.
  [[nodiscard]] std::uint64_t Done() const { return result_.steps; }

 private:
  CompleteControl* control_;
  CompleteResult& result_;
  std::uint64_t sinceReport_ = 0;
};

/// Takes the combinations a method finds, in the listing order: keeps the
/// first `limit`, counts up to the cap, and checks memory before keeping.
class Collector {
 public:
  Collector(const CompleteOptions& options, MemoryBudget& budget, CompleteResult& result)
      : options_(options), budget_(budget), result_(result) {}
  /// Takes one combination (indices in any order). Returns false when the
  /// method may stop: the cap is passed, or the single pick is made.
  [[nodiscard]] bool Add(std::vector<int> combination);
  /// Takes `count` combinations at once without listing them. Returns
  /// false as Add does.
  [[nodiscard]] bool Count(std::uint64_t count);
  /// True while more combinations are still to be listed.
  [[nodiscard]] bool Listing() const { return Room() > 0; }
  /// How many more combinations would be listed.
  [[nodiscard]] std::size_t Room() const;
  /// Sets `more` and the outcome after the method ran to its end.
  void Finish();

 private:
  const CompleteOptions& options_;
  MemoryBudget& budget_;
  CompleteResult& result_;
};

/// The note of a search that ran out of steps: "Gave up after 100000
/// steps of " and `search`, the limit shown as at most 2^62.
[[nodiscard]] std::string GaveUpNote(std::uint64_t stepLimit, std::string_view search);

/// Depth-first walk of the subsets in the listing order.
/// `viable(j, taken, a, b)` must be true whenever some subset of records
/// 0..j (none when j is -1) sums into [a, b] and, with the `taken` records
/// already taken, makes a set the caller wants; it need only be a necessary
/// test, and the tighter it is, the fewer dead ends. Every subset of at
/// least `least` (and at least one) records with a sum in [lo, hi] is
/// handed to `collector` until it says stop: the walk checks the size and
/// the sum of each set itself. Returns false when `stepLimit` steps,
/// counted in `steps` across calls, ran out first; what was handed on stays.
template <typename Viable>
[[nodiscard]] bool Walk(const std::vector<std::int64_t>& values, const Bounds& bounds, Viable&& viable,
                        std::size_t least, Collector& collector, Pacer& pacer, std::uint64_t stepLimit,
                        std::uint64_t& steps);

/// Sorts [first, last) by `less` exactly as std::sort does, and calls
/// `ask()` after every 65,536 comparisons (a millisecond or so), so that a
/// sort of hundreds of millions of sums can be stopped: `ask` throws to
/// stop it, which leaves the range in an unspecified order, to be thrown
/// away.
template <typename Iterator, typename Less, typename Ask>
void SortAsking(Iterator first, Iterator last, Less less, Ask&& ask) {
  std::uint32_t comparisons = 0;
  std::sort(first, last, [&](const auto& x, const auto& y) {
    if (++comparisons == std::uint32_t{1} << 16) {
      comparisons = 0;
      ask();
    }
    return less(x, y);
  });
}

/// What OrShifted takes when no caller needs the new bits: it then ors
/// whole words and looks for none.
struct NoNewBits {
  void operator()(std::uint64_t) const {}
};

/// into |= from moved by `shift` bits (up where positive, down where
/// negative), over the bits `first` to `last` of `into`, both of `words`
/// words; bits moved past either end are dropped. Calls newBit(i) for each
/// bit i of `into` that was 0 and becomes 1. `into` may be `from`: the
/// words are taken against the shift, so each is read before this pass
/// writes it, and a record moved in is added once.
template <typename NewBit = NoNewBits>
void OrShifted(std::uint64_t* into, const std::uint64_t* from, std::size_t words, std::uint64_t first,
               std::uint64_t last, std::int64_t shift, NewBit&& newBit = {});

/// The sum table. Returns false, leaving `result` alone, when it does not
/// fit `cells` or the memory; `needed` then holds the bytes it would take.
[[nodiscard]] bool RunSumTable(const SubsetProblem& problem, const Bounds& bounds, bool fewest,
                               MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result,
                               std::uint64_t& needed);

/// Meet in the middle, for at most 42 records. Returns false, leaving
/// `result` alone, when its tables do not fit the memory.
[[nodiscard]] bool RunMeetInTheMiddle(const SubsetProblem& problem, const Bounds& bounds,
                                      const CompleteOptions& options, MemoryBudget& budget, Collector& collector,
                                      Pacer& pacer, CompleteResult& result);

/// The search with record bounds (options.minRecords to maxRecords), and
/// the fewest-first listing: each size in turn in the listing order. Sizes
/// up to four go through RunFewRecords where it can take them (the pick,
/// the fewest-first listing, or the listing when no more than four records
/// are allowed); else the pick of up to four uses sorted values and sorted
/// pair sums (which may throw CapacityError). Larger sizes and the other
/// listings walk with the records counted. `countKnown`: the fewest-first
/// listing need not count, since the caller knows the count already; it
/// stops after the first size that fills the list. Returns false when
/// options.stepLimit ran out first.
[[nodiscard]] bool RunBounded(const SubsetProblem& problem, const Bounds& bounds, const CompleteOptions& options,
                              MemoryBudget& budget, Collector& collector, Pacer& pacer, CompleteResult& result,
                              bool countKnown = false);

/// What RunFewRecords did.
enum class FewRecordsRun {
  kCannot,   // the amounts lie too far apart, or the tables do not fit: nothing done
  kDone,     // the sizes asked for are searched (listed and counted)
  kStopped,  // the collector said stop: the count cap is passed
};

/// Sets of `least` to `most` (at most four) records through tables indexed
/// by the sums of one record and of two, for amounts that lie within 2^25
/// units of each other (cents up to some 335,000.00) and fewer than 65,536
/// records: O(n^2) time, memory by the span of the amounts and not by the
/// pairs. Without options.all the pick: the first set of the least size in
/// the listing order. With it, the listing in options.order until its room
/// runs out, then the count of all of them (to the cap). kCannot leaves
/// `collector` alone.
[[nodiscard]] FewRecordsRun RunFewRecords(const std::vector<std::int64_t>& values, const Bounds& bounds,
                                          const CompleteOptions& options, std::size_t least, std::size_t most,
                                          MemoryBudget& budget, Collector& collector, Pacer& pacer);

/// Bytes meet in the middle needs for `records` (at most 42) records.
[[nodiscard]] std::uint64_t MeetInTheMiddleBytes(std::size_t records);

/// Bytes the sum table needs over `range` sums and `records` records.
[[nodiscard]] std::uint64_t SumTableBytes(std::uint64_t range, std::uint64_t records, bool fewest,
                                          bool rangeQueries);

// ---- template definitions ----

template <typename NewBit>
void OrShifted(std::uint64_t* into, const std::uint64_t* from, std::size_t words, std::uint64_t first,
               std::uint64_t last, std::int64_t shift, NewBit&& newBit) {
  const std::size_t firstWord = first / 64;
  const std::size_t lastWord = last / 64;
  auto mask = [&](std::size_t w) {
    std::uint64_t bits = ~std::uint64_t{0};
    if (w == firstWord) bits &= ~std::uint64_t{0} << (first % 64);
    if (w == lastWord) bits &= ~std::uint64_t{0} >> (63 - last % 64);
    return bits;
  };
  auto apply = [&](std::size_t w, std::uint64_t incoming) {
    if constexpr (std::is_same_v<std::remove_cvref_t<NewBit>, NoNewBits>) {
      into[w] |= incoming;
    } else {
      const std::uint64_t fresh = incoming & ~into[w];
      if (fresh == 0) return;
      into[w] |= fresh;
      for (std::uint64_t rest = fresh; rest != 0; rest &= rest - 1)
        newBit(w * 64 + static_cast<std::uint64_t>(std::countr_zero(rest)));
    }
  };
  // The end words take their masks outside the loops, which then test
  // nothing per word: the benchmark's sum tables and nearest totals take
  // a fifth to a quarter less time than with the masks tested per word.
  if (shift > 0) {
    const auto q = static_cast<std::size_t>(shift / 64);
    const auto r = static_cast<unsigned>(shift % 64);
    auto moved = [&](std::size_t w) {
      std::uint64_t incoming = from[w - q] << r;
      if (r != 0 && w - q >= 1) incoming |= from[w - q - 1] >> (64 - r);
      return incoming;
    };
    const std::size_t bottom = std::max(firstWord, q);
    if (bottom > lastWord) return;
    apply(lastWord, moved(lastWord) & mask(lastWord));
    // Inside, w - q - 1 is a word of `from`: only r can leave it out.
    if (r == 0) {
      for (std::size_t w = lastWord; w-- > bottom + 1;) apply(w, from[w - q]);
    } else {
      for (std::size_t w = lastWord; w-- > bottom + 1;)
        apply(w, (from[w - q] << r) | (from[w - q - 1] >> (64 - r)));
    }
    if (bottom < lastWord) apply(bottom, moved(bottom) & mask(bottom));
  } else {
    const auto q = static_cast<std::size_t>(-shift / 64);
    const auto r = static_cast<unsigned>(-shift % 64);
    auto moved = [&](std::size_t w) {
      std::uint64_t incoming = from[w + q] >> r;
      if (r != 0 && w + q + 1 < words) incoming |= from[w + q + 1] << (64 - r);
      return incoming;
    };
    if (q >= words || firstWord > words - 1 - q) return;
    const std::size_t top = std::min(lastWord, words - 1 - q);
    if (firstWord > top) return;
    apply(firstWord, moved(firstWord) & mask(firstWord));
    // Inside, w + q + 1 is a word of `from`: only r can leave it out.
    if (r == 0) {
      for (std::size_t w = firstWord + 1; w < top; ++w) apply(w, from[w + q]);
    } else {
      for (std::size_t w = firstWord + 1; w < top; ++w)
        apply(w, (from[w + q] >> r) | (from[w + q + 1] << (64 - r)));
    }
    if (top > firstWord) apply(top, moved(top) & mask(top));
  }
}

template <typename Viable>
bool Walk(const std::vector<std::int64_t>& values, const Bounds& bounds, Viable&& viable, std::size_t least,
          Collector& collector, Pacer& pacer, std::uint64_t stepLimit, std::uint64_t& steps) {
  const int n = static_cast<int>(values.size());
  if (!viable(n - 1, std::size_t{0}, bounds.lo, bounds.hi)) return true;
  least = std::max<std::size_t>(least, 1);  // the empty set is no combination
  // tried[k + 1]: 0 nothing tried at the node deciding record k, 1 the
  // branch without it, 2 both. The taken records run downwards.
  std::vector<std::uint8_t> tried(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> taken;
  std::int64_t sum = 0;
  int k = n - 1;
  while (true) {
    if (++steps > stepLimit) return false;
    pacer.Step(1, stepLimit);
    if (k < 0) {
      // A test that is only necessary can lead here with a sum outside.
      if (taken.size() >= least && bounds.lo <= sum && sum <= bounds.hi &&
          !collector.Add(std::vector<int>(taken.rbegin(), taken.rend())))
        return true;
      k = 0;
      continue;
    }
    std::uint8_t& state = tried[static_cast<std::size_t>(k) + 1];
    if (state == 0) {
      state = 1;
      if (viable(k - 1, taken.size(), bounds.lo - sum, bounds.hi - sum)) {
        --k;
        tried[static_cast<std::size_t>(k) + 1] = 0;
      }
    } else if (state == 1) {
      state = 2;
      const std::int64_t value = values[static_cast<std::size_t>(k)];
      if (viable(k - 1, taken.size() + 1, bounds.lo - sum - value, bounds.hi - sum - value)) {
        sum += value;
        taken.push_back(k);
        --k;
        tried[static_cast<std::size_t>(k) + 1] = 0;
      }
    } else {
      if (!taken.empty() && taken.back() == k) {
        sum -= values[static_cast<std::size_t>(k)];
        taken.pop_back();
      }
      if (++k == n) return true;
    }
  }
}

}  // namespace targetsum::complete_parts
