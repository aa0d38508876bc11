// Which iterations of which loops of the search may still do something.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "search/SeqList.h"
#include "search/UnitSeqs.h"

namespace targetsum {

/// Zeroed 64-bit words from the allocator's zeroed pages: a large block
/// costs only the pages that are touched.
class ZeroedWords {
 public:
  ZeroedWords() = default;
  ZeroedWords(const ZeroedWords&) = delete;
  ZeroedWords& operator=(const ZeroedWords&) = delete;
  ~ZeroedWords() { std::free(words_); }
  /// Replaces the block by `count` zero words. Throws std::bad_alloc,
  /// leaving the block empty.
  void Assign(std::size_t count) {
    std::free(words_);
    words_ = nullptr;
    if (count == 0) return;
    words_ = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
    if (words_ == nullptr) throw std::bad_alloc();
  }
  [[nodiscard]] std::uint64_t* data() { return words_; }
  [[nodiscard]] const std::uint64_t* data() const { return words_; }

 private:
  std::uint64_t* words_ = nullptr;
};

/// Counters of the marking method for one search.
struct LoopMarkStats {
  std::uint64_t marks = 0;       // iterations marked by a store or a followed edge
  std::uint64_t unmarks = 0;     // iterations found to do nothing and unmarked
  std::uint64_t edges = 0;       // reverse edges registered
  std::uint64_t followed = 0;    // reverse edges followed when a loop woke up
  std::uint64_t rowResets = 0;   // loops whose own entry changed
  std::uint64_t storeScans = 0;  // stores, each scanning for the loops that see it
  std::uint64_t settledAtOnce = 0;  // iterations made active by a store but doing nothing
  std::uint64_t wakes = 0;          // loops woken, each following its edges
};

/// The bookkeeping of the marking search: for every loop (sum s, extending
/// entry s - 1 of the table), the set of its iterations (part entries p)
/// that may still do something.
///
/// Invariant, between any two steps of the search, for every loop s whose
/// own entry T[s-1] is filled and every p in its range: if p is unmarked and
/// active (T[p] filled and disjoint from T[s-1]), then with q = s + p + 1 and
/// J = T[s-1] ++ T[p]:
///   - T[q-1] is filled and holds no more records than J (no store),
///   - T[target-q-1] is empty or overlaps J (no completion),
///   - loop q has no marked iteration, unless loop q is running (on the
///     current path, where nobody else can call it), and
///   - s is among q's reverse edges.
/// By induction from the largest sum down, every unmarked iteration then
/// does nothing at all, so a loop that visits only its marked iterations,
/// in increasing order, reading the live set, does what the full loop does.
/// The rules that keep it, on a store into T[x]: mark (s, x) for every loop
/// s whose own entry is disjoint from the new list (or give it its edge at
/// once when it already does nothing); mark all of loop x + 1's active
/// iterations; mark the iterations relying on loop target - x - 1 whose
/// joined list the new list misses (they would now complete). A loop whose
/// set goes from empty to non-empty marks every iteration on its reverse
/// edges, and so on transitively; a running loop does so only if its run
/// ends with marks left. Verify() checks all of this after every record.
///
/// Only the first Reach() entries can ever be filled (the sum of the
/// records below the target bounds them), so rows stop there.
class LoopMarks {
 public:
  /// Bytes the bookkeeping needs for a search with `target`, `records`
  /// records below it and `reach` entries that can be filled.
  [[nodiscard]] static std::uint64_t EstimateBytes(std::int64_t target, std::int64_t records, std::int64_t reach);

  /// Starts a search over `table` (entries 0 to target - 2 empty).
  /// `recordOf` maps Seq - 1 to the record's index among the `records`
  /// below the target, or -1. May throw std::bad_alloc, leaving the object
  /// to be reset again.
  /// `exactSignatures`: the table's signatures decide disjointness alone.
  void Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach, std::span<const std::int32_t> recordOf,
             std::int64_t records, bool exactSignatures);

  /// Frees the large blocks; the next Reset makes them anew.
  void Release() {
    bits_.Assign(0);
    edges_.Assign(0);
  }

  /// Entries that can be filled in this search.
  [[nodiscard]] std::int64_t Reach() const { return reach_; }
  /// Number of part entries loop `sum` looks at.
  [[nodiscard]] std::int64_t RowLength(std::int64_t sum) const;
  /// Records in entry k (< Reach()), kept here side by side for the loops.
  [[nodiscard]] std::uint32_t EntryCount(std::int64_t k) const { return entryCount_[static_cast<std::size_t>(k)]; }
  /// Number of marked iterations of loop `sum`.
  [[nodiscard]] std::int64_t Marked(std::int64_t sum) const { return count_[static_cast<std::size_t>(sum)]; }
  /// The smallest marked part >= `from` of loop `sum`, or -1.
  [[nodiscard]] std::int64_t Next(std::int64_t sum, std::int64_t from) const;

  /// Must bracket every store into entry `x` while the search runs.
  void BeforeStore(std::int64_t x);
  void AfterStore(std::int64_t x);

  /// Bracket the run of loop `sum` (from before its own entry's store to its
  /// loop's end). While a loop runs nobody else can call it, so the loops
  /// that rely on it are woken only if it ends its run with marks left.
  void BeginRun(std::int64_t sum) {
    if (rules_.deferRunning) running_[static_cast<std::size_t>(sum)] = 1;
  }
  void EndRun(std::int64_t sum);

  /// Iteration `part` of loop `sum` was found inactive: unmarks it.
  void Unmark(std::int64_t sum, std::int64_t part);
  /// Iteration `part` of loop `sum` was found to do nothing while loop
  /// sum + part + 1 has no mark: unmarks it and registers the edge.
  void Settle(std::int64_t sum, std::int64_t part);

  [[nodiscard]] const LoopMarkStats& Stats() const { return stats_; }

  /// Checks the invariant against the table. Returns an empty string when it
  /// holds, else what is wrong. `exact` also compares every unmarked
  /// iteration with a direct evaluation of whether it does nothing.
  [[nodiscard]] std::string Verify(bool exact) const;

  /// `poll(context)` is asked every few thousand steps of a store's
  /// bookkeeping; when it returns false the bookkeeping stops where it is
  /// and Abandoned() turns true: the marks are then unusable until Reset,
  /// which is fine for a search that is being cancelled.
  void SetPoll(bool (*poll)(void*), void* context) {
    poll_ = poll;
    pollContext_ = context;
  }
  [[nodiscard]] bool Abandoned() const { return abandoned_; }

  /// For the test of the tests: each rule can be switched off.
  struct Rules {
    bool partStores = true;   // a store marks the loops that see the entry as a part
    bool ownReset = true;     // a store re-marks the loop of the entry
    bool completion = true;   // a store wakes the loop whose completion entry it is
    bool wakeEdges = true;    // a loop that wakes up marks its reverse edges
    bool registerEdges = true;
    bool settleAtOnce = true;  // an iteration made active that does nothing gets its edge at once
    bool deferRunning = true;  // a loop on the path wakes its edges when its run ends
  };
  void SetRules(const Rules& rules) { rules_ = rules; }

 private:
  [[nodiscard]] std::uint64_t* Row(std::int64_t sum) { return bits_.data() + rowOffset_[static_cast<std::size_t>(sum)]; }
  [[nodiscard]] const std::uint64_t* Row(std::int64_t sum) const {
    return bits_.data() + rowOffset_[static_cast<std::size_t>(sum)];
  }
  // The word of loops 64w .. 64w + 63 among the edges of loop q. Words of
  // the same block of loops lie side by side for consecutive q, because an
  // iteration settles its edges for q rising (Wake then reads strided).
  [[nodiscard]] std::uint64_t& EdgeWord(std::int64_t q, std::size_t w) {
    return edges_.data()[w * edgeStride_ + static_cast<std::size_t>(q)];
  }
  [[nodiscard]] std::uint64_t EdgeWord(std::int64_t q, std::size_t w) const {
    return edges_.data()[w * edgeStride_ + static_cast<std::size_t>(q)];
  }
  void AddEdge(std::int64_t q, std::int64_t sum) {
    EdgeWord(q, static_cast<std::size_t>(sum) >> 6) |= std::uint64_t{1} << (sum & 63);
  }
  // Filled entries below `limit` disjoint from entry x's records, word w.
  [[nodiscard]] std::uint64_t DisjointWord(std::span<const Seq> seqs, std::size_t w) const;
  void SetRecordBits(std::int64_t x, bool on);
  void Mark(std::int64_t sum, std::int64_t part);
  bool Tick() {
    if (--ticks_ != 0) return true;
    ticks_ = kTicks;
    if (poll_ != nullptr && !poll_(pollContext_)) abandoned_ = true;
    return !abandoned_;
  }
  // Marks iteration `part` of loop `sum`, made active by a store, unless it
  // does nothing now; then it only gets its edge.
  void MarkOrSettle(std::int64_t sum, std::int64_t part);
  [[nodiscard]] bool HoldsRecordOf(std::span<const Seq> seqs, std::int64_t entry) const;
  void Wake();

  const UnitSeqs* table_ = nullptr;
  std::int64_t target_ = 0;
  bool exactSignatures_ = false;
  std::int64_t reach_ = 0;
  std::size_t words_ = 0;  // words of an entry bitmap
  std::span<const std::int32_t> recordOf_;
  ZeroedWords bits_;
  std::vector<std::uint64_t> rowOffset_;  // by sum, in words
  std::vector<std::int64_t> count_;       // by sum
  std::vector<std::uint32_t> entryCount_; // by entry
  std::vector<std::uint64_t> filled_;     // entry bitmap
  std::vector<std::uint64_t> recordBits_; // per record, the entries holding it
  // By sum q, one bit per loop s: iteration (s, q - s - 1) relies on loop q
  // being quiet. A bit may outlive its reason (the iteration got marked or
  // its loop a new own entry): following it then marks needlessly, no more.
  ZeroedWords edges_;
  std::size_t edgeStride_ = 0;
  std::vector<std::int64_t> waking_;      // loops whose set just became non-empty
  std::vector<char> running_;             // by sum: the loop is on the current path
  LoopMarkStats stats_;
  Rules rules_;
  static constexpr std::uint32_t kTicks = 1 << 14;
  std::uint32_t ticks_ = kTicks;
  bool (*poll_)(void*) = nullptr;
  void* pollContext_ = nullptr;
  bool abandoned_ = false;
};

}  // namespace targetsum
