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

/// Zeroed 64-bit words straight from the system's zeroed pages. A large
/// block asks for huge pages: a search touches most of its bookkeeping
/// sooner or later, and one fault per 2 MB costs far less than one per
/// 4 KB.
class ZeroedWords {
 public:
  ZeroedWords() = default;
  ZeroedWords(const ZeroedWords&) = delete;
  ZeroedWords& operator=(const ZeroedWords&) = delete;
  ~ZeroedWords() { Free(); }
  /// Replaces the block by `count` zero words. Throws std::bad_alloc,
  /// leaving the block empty.
  void Assign(std::size_t count);
  [[nodiscard]] std::uint64_t* data() { return words_; }
  [[nodiscard]] const std::uint64_t* data() const { return words_; }

 private:
  void Free();
  std::uint64_t* words_ = nullptr;
  void* mapped_ = nullptr;  // null: words_ is from calloc
  std::size_t mappedBytes_ = 0;
};

/// Counters of the marking method for one search.
struct LoopMarkStats {
  std::uint64_t marks = 0;       // iterations given D one by one (a new row counts as a row reset)
  std::uint64_t unmarks = 0;     // iterations found inactive and unmarked
  std::uint64_t settled = 0;     // iterations found to do nothing on a visit, given S
  std::uint64_t madeLive = 0;    // loops made live by a loop they rely on
  std::uint64_t rowResets = 0;   // loops whose own entry changed
  std::uint64_t storeScans = 0;  // stores, each scanning for the loops that see it
  std::uint64_t settledAtOnce = 0;  // pairs of twins made active by a store but doing nothing
  std::uint64_t wakes = 0;          // loops woken, each making the loops relying on it live
};

/// The bookkeeping of the marking search. For every loop (sum s, extending
/// entry s - 1 of the table) and every iteration of it (part entry p, deeper
/// loop q = s + p + 1) it keeps D, the iteration may store or
/// complete, or has not been looked at since it changed, and S, the
/// iteration was found to do nothing as long as loop q does nothing. Every
/// loop has a live bit.
///
/// Iterations come in twins: iteration p of loop s and iteration s - 1 of
/// loop p + 1 join the same two entries, so they call the same loop q with
/// the same records and the same completion entry, and are active together.
/// S is one bit for the pair, kept by q (the reverse edges) at the place of
/// either twin's loop: a loop that wakes reads the S bits of every
/// iteration into it, and a store settles its pairs into consecutive q.
///
/// An iteration is pending when D is set, or it is active and loop q is
/// live.
/// Invariant, between any two steps of the search:
///  (1) if loop s is live or running, nothing is claimed; otherwise it has
///      no pending iteration;
///  (2) for every loop s whose own entry T[s-1] is filled, every active
///      iteration p (T[p] filled and disjoint from T[s-1]) that is not
///      pending has its pair's S set, and with
///      J = T[s-1] ++ T[p]: T[q-1] is filled with no more records than J
///      (no store), and T[target-q-1] is empty or overlaps J (no completion).
/// Since sums grow along the path, by induction from the largest sum down
/// every iteration that is not pending does nothing at all, so a loop that
/// visits only its pending iterations, in increasing order, reading the live
/// bits afresh, does what the full loop does.
///
/// The rules that keep it, on a store into T[x]: for every filled entry y
/// the new list misses, set D on both twins (iteration y of loop x + 1 and
/// iteration x of loop y + 1), or their S at once when they do nothing now;
/// set D on both twins of every disjoint pair of entries a + b = target -
/// x - 3 that the new list misses (they would now complete). Setting D
/// makes the loop live. A loop that turns live makes both loops of every
/// pair with S into it live, and so on transitively; a running loop does so
/// only when its run ends with something pending, and a live loop is made
/// quiet again only when a run of it ends with nothing pending. Live bits
/// may therefore be stale (a loop live with nothing pending), and S may be
/// left on an inactive pair (from before an own entry changed) until it is
/// next read: either costs a visit, never a result. Verify() checks all of
/// this after every record.
///
/// Only the entries below the reach can ever be filled (the sum of the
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

  /// Number of part entries loop `sum` looks at.
  [[nodiscard]] std::int64_t RowLength(std::int64_t sum) const;
  /// Records in entry k (below the reach), kept here side by side for the loops.
  [[nodiscard]] std::uint32_t EntryCount(std::int64_t k) const { return entryCount_[static_cast<std::size_t>(k)]; }
  /// False when loop `sum` (not running) is known to do nothing.
  [[nodiscard]] bool Live(std::int64_t sum) const { return TestBit(live_.data(), sum); }
  /// The smallest pending part >= `from` of loop `sum`, or -1.
  [[nodiscard]] std::int64_t Next(std::int64_t sum, std::int64_t from) const;

  /// Must bracket every store into entry `x` while the search runs.
  void BeforeStore(std::int64_t x);
  void AfterStore(std::int64_t x);

  /// Bracket the run of loop `sum` (from before its own entry's store to its
  /// loop's end). While a loop runs nobody else can call it, so the loops
  /// that rely on it are made live only if it ends its run with something
  /// pending.
  void BeginRun(std::int64_t sum) {
    if (rules_.deferRunning) running_[static_cast<std::size_t>(sum)] = 1;
  }
  /// `scannedFrom`: Next(sum, scannedFrom) has just found nothing, so only
  /// the parts below it can still be pending.
  void EndRun(std::int64_t sum, std::int64_t scannedFrom);

  /// Iteration `part` of loop `sum` was found inactive: clears D and the S
  /// bit at its own place (its twin is inactive too).
  void Unmark(std::int64_t sum, std::int64_t part);
  /// Iteration `part` of loop `sum` was found to do nothing while loop
  /// sum + part + 1 is not live: clears D, sets its pair's S.
  void Settle(std::int64_t sum, std::int64_t part);

  [[nodiscard]] const LoopMarkStats& Stats() const { return stats_; }

  /// Checks the invariant against the table, and compares every iteration
  /// that is not pending with a direct evaluation of whether it does
  /// nothing. Returns an empty string when all holds, else what is wrong.
  [[nodiscard]] std::string Verify() const;

  /// `poll(context)` is asked every few thousand steps of a store's
  /// bookkeeping; when it returns false the bookkeeping stops where it is:
  /// the marks are then unusable until Reset, which is fine for a search
  /// that is being cancelled.
  void SetPoll(bool (*poll)(void*), void* context) {
    poll_ = poll;
    pollContext_ = context;
  }

  /// For the test of the tests: each rule can be switched off.
  struct Rules {
    bool partStores = true;   // a store marks the twins in the loops that see the entry as a part
    bool ownReset = true;     // a store re-marks the loop of the entry
    bool completion = true;   // a store marks the iterations it would now complete
    bool wakeEdges = true;    // a loop that turns live makes the loops on its reverse edges live
    bool registerEdges = true;  // a settled iteration gets S
    bool settleAtOnce = true;  // an iteration made active that does nothing gets S at once
    bool deferRunning = true;  // a loop on the path wakes its edges when its run ends
  };
  void SetRules(const Rules& rules) { rules_ = rules; }

 private:
  // The D bits of loop `sum`, by part.
  [[nodiscard]] std::uint64_t* Row(std::int64_t sum) { return bits_.data() + rowOffset_[static_cast<std::size_t>(sum)]; }
  [[nodiscard]] const std::uint64_t* Row(std::int64_t sum) const {
    return bits_.data() + rowOffset_[static_cast<std::size_t>(sum)];
  }
  static bool TestBit(const std::uint64_t* words, std::int64_t bit) {
    return ((words[static_cast<std::size_t>(bit) >> 6] >> (bit & 63)) & 1) != 0;
  }
  // Bits first .. first + 63 of `words` (which has a word to spare).
  static std::uint64_t WordFrom(const std::vector<std::uint64_t>& words, std::int64_t first) {
    const std::size_t k = static_cast<std::size_t>(first) >> 6;
    const unsigned shift = static_cast<unsigned>(first & 63);
    return shift == 0 ? words[k] : (words[k] >> shift) | (words[k + 1] << (64 - shift));
  }
  // The live bits of loops first .. first + 63.
  [[nodiscard]] std::uint64_t LiveWord(std::int64_t first) const { return WordFrom(live_, first); }
  // Bit i of the mirrored live bits is loop Mirrored(i) (and bit Mirrored(s)
  // is loop s), so a run of them reads loops downwards.
  [[nodiscard]] std::int64_t Mirrored(std::int64_t i) const { return reach_ + 1 - i; }
  // The mirrored live bits from bit i on: bit j is loop Mirrored(i + j).
  [[nodiscard]] std::uint64_t LiveMirroredWord(std::int64_t i) const { return WordFrom(liveMirrored_, i); }
  // The S bits of loops 64w .. 64w + 63 on their iteration into loop q
  // (q > 64w: a deeper loop has a larger sum). Block w holds the words for
  // q = 64w up to the reach + 1, one after the other.
  [[nodiscard]] std::uint64_t* EdgesFrom(std::int64_t q, std::size_t w) {
    return edges_.data() + edgeOffset_[w] + (static_cast<std::size_t>(q) - (w << 6));
  }
  [[nodiscard]] const std::uint64_t* EdgesFrom(std::int64_t q, std::size_t w) const {
    return edges_.data() + edgeOffset_[w] + (static_cast<std::size_t>(q) - (w << 6));
  }
  [[nodiscard]] std::uint64_t& EdgeWord(std::int64_t q, std::size_t w) { return *EdgesFrom(q, w); }
  [[nodiscard]] std::uint64_t EdgeWord(std::int64_t q, std::size_t w) const { return *EdgesFrom(q, w); }
  // Filled entries below `limit` disjoint from entry x's records, word w.
  [[nodiscard]] std::uint64_t DisjointWord(std::span<const Seq> seqs, std::size_t w) const;
  void SetRecordBits(std::int64_t x, bool on);
  void Mark(std::int64_t sum, std::int64_t part);
  void SetLive(std::int64_t sum, bool on);
  void MakeLive(std::int64_t sum);
  void SetSettled(std::int64_t sum, std::int64_t part);
  [[nodiscard]] bool HasPending(std::int64_t sum, std::int64_t below) const;
  [[nodiscard]] std::uint64_t PendingSettled(std::int64_t sum, std::size_t w) const;
  bool Tick() {
    if (--ticks_ != 0) return true;
    ticks_ = kTicks;
    if (poll_ != nullptr && !poll_(pollContext_)) abandoned_ = true;
    return !abandoned_;
  }
  // While a store is booked: the active iteration of loop own + 1 into part
  // `part`, one of whose two entries is the one stored and the other
  // `other`, would neither store nor complete. `dense`: the dense
  // signatures cover every entry it looks at. (Whether the loop it calls
  // is live is for the caller to ask.)
  [[nodiscard]] bool NeitherStoresNorCompletes(std::int64_t own, std::int64_t part, std::int64_t other,
                                               bool dense) const;
  // Clears D of the iteration; false if it was not set.
  bool ClearDirect(std::int64_t sum, std::int64_t part);
  // Entry `part` is filled and disjoint from loop `sum`'s own entry.
  [[nodiscard]] bool Active(std::int64_t sum, std::int64_t part) const;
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
  std::vector<std::int64_t> direct_;      // by sum: iterations with D set
  std::vector<std::uint32_t> entryCount_; // by entry
  std::vector<std::uint64_t> filled_;     // entry bitmap
  std::vector<std::uint64_t> missing_;    // while a store is booked: filled entries the new list misses
  std::vector<std::uint64_t> recordBits_; // per record, the entries holding it
  std::vector<std::uint64_t> live_;       // by sum, with room for unaligned reads
  std::vector<std::uint64_t> liveMirrored_;  // bit i: loop Mirrored(i) is live
  // By sum q, one bit per loop s: S of iteration (s, q - s - 1).
  ZeroedWords edges_;
  std::vector<std::size_t> edgeOffset_;  // by block of 64 loops
  std::vector<std::int64_t> waking_;      // live loops whose reverse edges are to be made live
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
