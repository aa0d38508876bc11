// Sets of at most four records over amounts that lie close together:
// tables indexed by the sums of one record and of two, so that "does some
// pair of records below c sum into this window?" is one look-up and no
// pair is ever held on its own.
#include <algorithm>
#include <deque>
#include <limits>

#include "complete/SearchParts.h"

namespace targetsum::complete_parts {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kNone16 = std::numeric_limits<std::uint16_t>::max();  // no record: indices stay below 65,535
constexpr std::int64_t kKeySpan = std::int64_t{1} << 26;  // pair sums the tables may cover
constexpr std::size_t kMostRecords = 65535;                // indices fit 16 bits beside kNone16, pair counts 32
constexpr std::int64_t kWidestWindow = std::int64_t{1} << 40;
constexpr std::int64_t kDirectWidth = 64;                  // windows up to this many keys are summed key by key

// The least record index over a window of `width` keys, for any start.
// Built from least[key], the least index met at that key (kNone: none),
// turned in place into window[x] = least over [x, x + width), clipped at
// the end; windows that start before key 0 read prefix[y] = least over
// [0, y]. Keys 3, 1, kNone, 0 with width 2: window 1, 1, 0, 0; prefix 3.
class WindowMinimum {
 public:
  WindowMinimum() = default;
  WindowMinimum(std::vector<std::uint32_t> least, std::int64_t widthLess1)
      : window_(std::move(least)), widthLess1_(widthLess1) {
    const auto size = static_cast<std::int64_t>(window_.size());
    prefix_.resize(static_cast<std::size_t>(std::min(widthLess1_, size)));
    std::uint32_t running = kNone;
    for (std::size_t y = 0; y < prefix_.size(); ++y) prefix_[y] = running = std::min(running, window_[y]);
    if (widthLess1_ == 0) return;  // a window of one key is the key itself
    // Right to left, a deque of (key, index) with rising indices: the
    // front is the least of the keys still inside the window.
    std::deque<std::pair<std::int64_t, std::uint32_t>> rising;
    for (std::int64_t x = size - 1; x >= 0; --x) {
      const std::uint32_t value = window_[static_cast<std::size_t>(x)];
      if (value != kNone) {
        while (!rising.empty() && rising.back().second >= value) rising.pop_back();
        rising.emplace_back(x, value);
      }
      while (!rising.empty() && rising.front().first > x + widthLess1_) rising.pop_front();
      window_[static_cast<std::size_t>(x)] = rising.empty() ? kNone : rising.front().second;
    }
  }

  // The least index over keys [x, x + width) within the table, kNone when none.
  [[nodiscard]] std::uint32_t At(std::int64_t x) const {
    const auto size = static_cast<std::int64_t>(window_.size());
    if (x >= size) return kNone;
    if (x >= 0) return window_[static_cast<std::size_t>(x)];
    const std::int64_t y = x + widthLess1_;
    if (y < 0) return kNone;
    return y < static_cast<std::int64_t>(prefix_.size()) ? prefix_[static_cast<std::size_t>(y)] : window_.front();
  }

 private:
  std::vector<std::uint32_t> window_;
  std::vector<std::uint32_t> prefix_;
  std::int64_t widthLess1_ = 0;
};

// How many keys 0..size-1 were added, over a window of `width` keys: key by
// key for narrow windows, a Fenwick tree for wide ones.
class WindowCount {
 public:
  WindowCount(std::size_t size, std::int64_t widthLess1)
      : widthLess1_(widthLess1), direct_(widthLess1 < kDirectWidth), counts_(size + (direct_ ? 0 : 1), 0) {}

  void Add(std::int64_t key) {
    if (direct_) {
      ++counts_[static_cast<std::size_t>(key)];
      return;
    }
    for (auto i = static_cast<std::size_t>(key) + 1; i < counts_.size(); i += i & (~i + 1)) ++counts_[i];
  }

  // Keys added within [x, x + width).
  [[nodiscard]] std::uint64_t In(std::int64_t x) const {
    const auto size = static_cast<std::int64_t>(counts_.size()) - (direct_ ? 0 : 1);
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t last = std::min(x + widthLess1_, size - 1);
    if (first > last) return 0;
    if (direct_) {
      std::uint64_t total = 0;
      for (std::int64_t k = first; k <= last; ++k) total += counts_[static_cast<std::size_t>(k)];
      return total;
    }
    return Prefix(static_cast<std::size_t>(last) + 1) - Prefix(static_cast<std::size_t>(first));
  }

 private:
  // Keys added below `end`.
  [[nodiscard]] std::uint64_t Prefix(std::size_t end) const {
    std::uint64_t total = 0;
    for (std::size_t i = end; i > 0; i &= i - 1) total += counts_[i];
    return total;
  }

  std::int64_t widthLess1_;
  bool direct_;
  std::vector<std::uint32_t> counts_;
};

// The sets of at most four records with a sum in [lo, hi]. With u = v -
// least value, a single's key is its u and a pair's the sum of its two; the
// window of a rest of records is looked up at (its window's low end) less
// the least value once per record. Values 7, 5, 9 and a window [12, 12]:
// u = 2, 0, 4; pair keys 2 (0,1), 6 (0,2), 4 (1,2); pairs reaching 12 are
// at key 12 - 5 - 5 = 2: the pair (0, 1).
class FewRecordSets {
 public:
  FewRecordSets(const std::vector<std::int64_t>& values, const Bounds& bounds, std::int64_t least, std::int64_t span,
                Pacer& pacer)
      : values_(values), lo_(bounds.lo), widthLess1_(bounds.hi - bounds.lo), least_(least), span_(span),
        pacer_(pacer) {}

  // Bytes the tables for sets of up to `most` of `records` records take:
  // per key a window minimum and a count (4 bytes each), per pair key the
  // two ends (4), the deques and prefixes of wide windows, the records by value.
  [[nodiscard]] static std::uint64_t Bytes(std::size_t records, std::int64_t span, std::int64_t widthLess1,
                                           std::size_t most) {
    const auto singles = static_cast<std::uint64_t>(span) + 1;
    const std::uint64_t pairs = most >= 3 ? 2 * static_cast<std::uint64_t>(span) + 1 : 0;
    const auto deque = [&](std::uint64_t keys) { return std::min(keys, static_cast<std::uint64_t>(widthLess1) + 1) * 24; };
    return 2 * (singles + pairs) * 4 + pairs * 4 + deque(singles) + deque(pairs) + 16 * records + 8;
  }

  // Hands each set of `fewest` to `most` (at most four) records below
  // `end` with a sum in [low, low + width) to `emit`, in the listing
  // order, after the records in `chosen` (which come above `end`):
  // the empty rest first, then by the rest's highest record, recursively.
  // Only records that lead to some set are entered, so each step into a
  // record ends in a set. False when `emit` said stop.
  template <typename Emit>
  [[nodiscard]] bool Sets(std::size_t fewest, std::size_t most, int end, std::int64_t low, std::vector<int>& chosen,
                          Emit& emit) {
    if (fewest == 0 && !chosen.empty() && low <= 0 && 0 <= low + widthLess1_ && !emit(chosen)) return false;
    if (most == 0) return true;
    const std::size_t restFewest = fewest > 0 ? fewest - 1 : 0;
    for (int c = 0; c < end; ++c) {
      const std::int64_t rest = low - values_[static_cast<std::size_t>(c)];
      if (!Any(restFewest, most - 1, c, rest)) continue;
      chosen.push_back(c);
      const bool go = Sets(restFewest, most - 1, c, rest, chosen, emit);
      chosen.pop_back();
      if (!go) return false;
    }
    pacer_.Step(static_cast<std::uint64_t>(end) + 1, Work());
    return true;
  }

  // Whether some four records sum into [lo, hi] (builds the pair tables).
  [[nodiscard]] bool Fours() {
    (void)Pairs();
    return fours_;
  }

  // How many sets of `fewest` to `most` (at most four) records sum into
  // [lo, hi], counted up to `enough`. Records are taken in turn as c, the
  // highest of a set of up to three or the second highest of four, while
  // the singles and pairs below c are held as counts per key.
  [[nodiscard]] std::uint64_t Count(std::size_t fewest, std::size_t most, std::uint64_t enough) {
    const bool one = fewest <= 1 && most >= 1;
    const bool two = fewest <= 2 && most >= 2;
    const bool three = fewest <= 3 && most >= 3;
    const bool four = fewest <= 4 && most >= 4;
    WindowCount singles(two ? static_cast<std::size_t>(span_) + 1 : 0, widthLess1_);
    WindowCount pairs(three || four ? 2 * static_cast<std::size_t>(span_) + 1 : 0, widthLess1_);
    const std::size_t n = values_.size();
    std::uint64_t total = 0;
    for (std::size_t c = 0; c < n; ++c) {
      const std::int64_t v = values_[c];
      const std::int64_t rest = lo_ - v;
      if (one && rest <= 0 && 0 <= rest + widthLess1_) ++total;
      if (two) total += singles.In(rest - least_);
      if (three) total += pairs.In(rest - least_ - least_);
      if (four && c >= 2)
        for (std::size_t d = c + 1; d < n; ++d) total += pairs.In(rest - values_[d] - least_ - least_);
      if (total >= enough) return enough;
      if (two) singles.Add(v - least_);
      if (three || four)
        for (std::size_t a = 0; a < c; ++a) pairs.Add(values_[a] - least_ + (v - least_));
      pacer_.Step(n, Work());
    }
    return total;
  }

 private:
  struct Record {
    std::int64_t u;  // the value less the least
    std::uint16_t index;
  };
  struct Ends {
    std::uint16_t first;  // the least later record b of a pair (a, b) at a key
    std::uint16_t last;   // the greatest earlier record c of a pair (c, d) at it
  };

  [[nodiscard]] std::uint64_t Work() const {
    const std::uint64_t n = values_.size();
    return n * n + n;
  }

  // Some set of `fewest` to `most` records below `end` sums into [low, low + width).
  [[nodiscard]] bool Any(std::size_t fewest, std::size_t most, int end, std::int64_t low) {
    for (std::size_t k = fewest; k <= most; ++k) {
      switch (k) {
        case 0:
          if (low <= 0 && 0 <= low + widthLess1_) return true;
          break;
        case 1:
          if (Singles().At(low - least_) < static_cast<std::uint32_t>(end)) return true;
          break;
        case 2:
          if (Pairs().At(low - least_ - least_) < static_cast<std::uint32_t>(end)) return true;
          break;
        default:
          if (Triple(end, low)) return true;
          break;
      }
    }
    return false;
  }

  // Some triple below `end` sums into [low, low + width): a pair below its
  // highest record c. The records are taken by rising value, so the pair
  // keys asked for fall steadily through the table rather than jump about,
  // and only the values whose keys can lie in the table are taken at all.
  [[nodiscard]] bool Triple(int end, std::int64_t low) {
    const WindowMinimum& pairs = Pairs();
    const std::int64_t top = low - least_ - least_ - least_;  // the key for c is top - u(c)
    // Keys within [-(width - 1), 2 * span]: u(c) within [top - 2 * span, top + width - 1].
    const auto from = std::lower_bound(byValue_.begin(), byValue_.end(), top - 2 * span_,
                                       [](const Record& r, std::int64_t u) { return r.u < u; });
    const auto to = std::upper_bound(from, byValue_.end(), top + widthLess1_,
                                     [](std::int64_t u, const Record& r) { return u < r.u; });
    const auto limit = static_cast<std::uint32_t>(end);
    std::uint32_t hit = 0;
    std::size_t seen = 0;
    for (auto it = from; it != to; ++it) {
      // c counts only below `end`: a pair below c then has its b below c.
      const std::uint32_t below = it->index < limit ? it->index : 0;
      hit |= static_cast<std::uint32_t>(pairs.At(top - it->u) < below);
      if ((++seen & 63) == 0 && hit != 0) break;
    }
    pacer_.Step(seen + 1, Work());
    return hit != 0;
  }

  const WindowMinimum& Singles() {
    if (!singlesBuilt_) {
      std::vector<std::uint32_t> first(static_cast<std::size_t>(span_) + 1, kNone);
      for (std::size_t i = values_.size(); i-- > 0;)
        first[static_cast<std::size_t>(values_[i] - least_)] = static_cast<std::uint32_t>(i);
      singles_ = WindowMinimum(std::move(first), widthLess1_);
      singlesBuilt_ = true;
    }
    return singles_;
  }

  // At each pair key the least upper record b of the pairs (a, b) there,
  // b being the pair's later record. The pairs are taken by rising value
  // of both records, so the keys written rise through the table.
  const WindowMinimum& Pairs() {
    if (!pairsBuilt_) {
      byValue_.reserve(values_.size());
      for (std::size_t i = 0; i < values_.size(); ++i)
        byValue_.push_back({values_[i] - least_, static_cast<std::uint16_t>(i)});
      std::sort(byValue_.begin(), byValue_.end(), [](const Record& x, const Record& y) { return x.u < y.u; });
      const std::size_t keys = 2 * static_cast<std::size_t>(span_) + 1;
      // first: the least later record b of a pair (a, b) at the key; last:
      // the greatest earlier record c of a pair (c, d). Side by side, so an
      // update touches one cache line.
      std::vector<Ends> ends(keys, Ends{kNone16, 0});
      // In tiles of records by value: a tile's keys lie within the two
      // blocks' value ranges added, a stretch that stays in the cache.
      constexpr std::size_t kTile = 256;
      const std::size_t m = byValue_.size();
      for (std::size_t i0 = 0; i0 < m; i0 += kTile) {
        for (std::size_t j0 = i0; j0 < m; j0 += kTile) {
          for (std::size_t i = i0; i < std::min(i0 + kTile, m); ++i) {
            const Record x = byValue_[i];
            for (std::size_t j = std::max(j0, i + 1); j < std::min(j0 + kTile, m); ++j) {
              const Record& y = byValue_[j];
              Ends& at = ends[static_cast<std::size_t>(x.u + y.u)];
              at.first = std::min(at.first, std::max(x.index, y.index));
              at.last = std::max(at.last, std::min(x.index, y.index));
            }
          }
        }
        pacer_.Step(static_cast<std::uint64_t>(std::min(kTile, m - i0)) * (m - i0), Work());
      }
      fours_ = AnyFour(ends);
      std::vector<std::uint32_t> first(keys);
      for (std::size_t k = 0; k < keys; ++k) first[k] = ends[k].first == kNone16 ? kNone : ends[k].first;
      ends = {};
      pairs_ = WindowMinimum(std::move(first), widthLess1_);
      pairsBuilt_ = true;
    }
    return pairs_;
  }

  // Four records a < b < c < d sum into [lo, hi] exactly when some pair
  // key s and some t with s + t in the window have first[s] < last[t]: the
  // pair (a, b) at s ends before the pair (c, d) at t begins. One sweep of
  // s upwards, with the greatest last[t] over t's falling window kept by a
  // deque. Values 1, 2, 3, 4 and window [10, 10] (keys less 4 x 1: 6):
  // first[1] = 1 (0, 1), last[5] = 2 (2, 3); 1 + 5 = 6 and 1 < 2.
  [[nodiscard]] bool AnyFour(const std::vector<Ends>& ends) {
    const auto keys = static_cast<std::int64_t>(ends.size());
    const std::int64_t low = lo_ - least_ - least_ - least_ - least_;  // s + t must lie in [low, low + width)
    if (widthLess1_ == 0) {  // one key t = low - s for each s
      for (std::int64_t s = std::max<std::int64_t>(0, low - (keys - 1)); s < keys && s <= low; ++s)
        if (ends[static_cast<std::size_t>(s)].first < ends[static_cast<std::size_t>(low - s)].last) return true;
      pacer_.Step(static_cast<std::uint64_t>(keys), Work());
      return false;
    }
    std::deque<std::pair<std::int64_t, std::uint32_t>> falling;  // (t, last[t]), last falling from the front
    std::int64_t next = std::min(low + widthLess1_, keys - 1);   // the next t to enter, downwards
    for (std::int64_t s = 0; s < keys; ++s) {
      const std::int64_t bottom = low - s;
      if (bottom + widthLess1_ < 0) break;
      for (; next >= std::max<std::int64_t>(bottom, 0); --next) {
        const std::uint32_t value = ends[static_cast<std::size_t>(next)].last;
        if (value == 0) continue;  // no pair, or only pairs that begin at record 0
        while (!falling.empty() && falling.back().second <= value) falling.pop_back();
        falling.emplace_back(next, value);
      }
      while (!falling.empty() && falling.front().first > bottom + widthLess1_) falling.pop_front();
      if (!falling.empty() && ends[static_cast<std::size_t>(s)].first < falling.front().second) return true;
    }
    pacer_.Step(static_cast<std::uint64_t>(keys), Work());
    return false;
  }

  const std::vector<std::int64_t>& values_;
  std::int64_t lo_;
  std::int64_t widthLess1_;
  std::int64_t least_;  // the least value
  std::int64_t span_;   // the greatest value less the least
  Pacer& pacer_;
  WindowMinimum singles_, pairs_;
  std::vector<Record> byValue_;  // every record by rising value, once the pairs are built
  bool singlesBuilt_ = false;
  bool pairsBuilt_ = false;
  bool fours_ = false;  // some four records reach [lo, hi]; known once the pairs are built
};

}  // namespace

FewRecordsRun RunFewRecords(const std::vector<std::int64_t>& values, const Bounds& bounds,
                            const CompleteOptions& options, std::size_t least, std::size_t most, MemoryBudget& budget,
                            Collector& collector, Pacer& pacer) {
  const std::size_t n = values.size();
  if (n == 0 || n > kMostRecords || least > most || most > 4) return FewRecordsRun::kCannot;
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const std::int64_t span = *highest - *lowest;  // within 2^62 by the magnitude limit
  // Twice the tolerance may pass 63 bits; unsigned it cannot wrap.
  const std::uint64_t width = static_cast<std::uint64_t>(bounds.hi) - static_cast<std::uint64_t>(bounds.lo);
  if (span >= kKeySpan / 2 || width >= static_cast<std::uint64_t>(kWidestWindow)) return FewRecordsRun::kCannot;
  const auto widthLess1 = static_cast<std::int64_t>(width);
  if (!budget.CanHold(FewRecordSets::Bytes(n, span, widthLess1, most))) return FewRecordsRun::kCannot;

  FewRecordSets sets(values, bounds, *lowest, span, pacer);
  // No four records reach the window: the sets of four need no search.
  // That is the one sweep of AnyFour rather than a look-up per pair.
  auto sizes = [&](std::size_t k) { return k < 4 || sets.Fours(); };
  std::vector<int> chosen;  // the records of the set being built, highest first
  if (!options.all) {
    // The pick: the first set of the least size that has one.
    auto take = [&](const std::vector<int>& set) {
      (void)collector.Add(std::vector<int>(set.rbegin(), set.rend()));
      return false;
    };
    for (std::size_t k = least; k <= most; ++k)
      if (sizes(k) && !sets.Sets(k, k, static_cast<int>(n), bounds.lo, chosen, take)) break;
    return FewRecordsRun::kDone;
  }
  const std::size_t upper = most == 4 && !sizes(4) ? 3 : most;
  if (least > upper) return FewRecordsRun::kDone;
  // The listing up to its room; then, if the room ran out, the count of
  // every set, less those listed, goes to the collector.
  std::uint64_t listed = 0;
  bool full = !collector.Listing();
  bool stopped = false;
  auto list = [&](const std::vector<int>& set) {
    ++listed;
    if (!collector.Add(std::vector<int>(set.rbegin(), set.rend()))) {
      stopped = true;
      return false;
    }
    full = !collector.Listing();
    return !full;
  };
  if (!full) {
    if (options.order == ListingOrder::kFewest) {
      for (std::size_t k = least; k <= upper; ++k)
        if (!sets.Sets(k, k, static_cast<int>(n), bounds.lo, chosen, list)) break;
    } else {
      (void)sets.Sets(least, upper, static_cast<int>(n), bounds.lo, chosen, list);
    }
  }
  if (stopped) return FewRecordsRun::kStopped;
  if (!full) return FewRecordsRun::kDone;
  const std::uint64_t enough =
      options.countCap == std::numeric_limits<std::uint64_t>::max() ? options.countCap : options.countCap + 1;
  const std::uint64_t total = sets.Count(least, upper, enough);
  if (!collector.Count(total - std::min(total, listed))) return FewRecordsRun::kStopped;
  return FewRecordsRun::kDone;
}

}  // namespace targetsum::complete_parts
