// Which loops of the search may still do something, kept in memory that
// grows with the entries that can be filled (never with their square).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/MemoryBudget.h"  // CapacityError
#include "search/CacheAligned.h"
#include "search/DisjointIndex.h"
#include "search/SeqList.h"
#include "search/UnitSeqs.h"
#include "search/WidePass.h"
#include "search/WorkerPool.h"

namespace targetsum {

/// Thrown by a store whose heaps would grow past the memory promised to them.
class HeapCapacityError : public CapacityError {
 public:
  using CapacityError::CapacityError;
};

/// Counters of the hot-loop method for one search.
struct HotLoopStats {
  std::uint64_t pushed = 0;   // iterations put on a loop's pending heap
  std::uint64_t tested = 0;   // words of 64 iterations with active ones a store looked at
  std::uint64_t heated = 0;   // loops made hot
  std::uint64_t spreadTests = 0;  // pairs looked at while spreading heat
  std::uint64_t cooled = 0;   // loops found quiet at the end of a run
  std::uint64_t words = 0;    // bitmap words read by stores and spreading
  std::uint64_t indexed = 0;  // stores whose rules read the disjoint index
  std::uint64_t heapBytes = 0;  // bytes the heaps grew by past the room they had
};

/// The bookkeeping of the hot-loop search. Vocabulary: loop s extends
/// entry s - 1 (its own entry); its iteration p joins own with part entry p
/// and calls loop q = s + p + 1; the iteration is active when T[p] is
/// filled and disjoint from T[s-1]. An active iteration is direct when the
/// call it makes would store (T[q-1] empty or holding more records than
/// T[s-1] ++ T[p]) or complete (T[target-q-1] filled and disjoint from
/// both).
///
/// Per loop it keeps a pending heap of parts and a bit `hot`. Invariant,
/// for every loop not on the current path, between any two steps of the
/// search:
///  (P) every direct iteration is on the loop's heap;
///  (H) if the loop is not hot, its heap is empty and every active
///      iteration calls a loop that is not hot.
/// By induction from the largest sum down, a loop that is not hot does
/// nothing at all; and a running loop that visits, in increasing order, the
/// parts on its heap and the active parts whose loop is hot, reading them
/// afresh after each call, does what the full loop does.
///
/// Example: records 1, 2 with target 10. The store of {1} into T[0] makes
/// loop 1 hot with an empty heap; its run finds no active part, so it
/// cools. The store of {2} into T[1] looks at loop 1's iteration into part
/// 1 ({1} ++ {2} would store into the empty T[2]): part 1 goes on loop 1's
/// heap and loop 1 is hot again; its twin, loop 2's iteration into part 0,
/// goes on loop 2's new heap.
///
/// The rules, on a store of list L into T[x], deciding 64 entries a at a
/// time from bitmaps (per record, of the entries holding it, read in blocks
/// of eight words, the records held most often first; filled and hot
/// loops, also mirrored) and the counts (as bytes, or bit by bit for
/// lists of 255 records or more):
///  - own: loop x + 1 turns hot, and its heap becomes its direct parts. Its
///    iteration into part a is the twin of loop a + 1's into part x (same
///    two entries, same call), so the part rule finds them.
///  - part: every loop a + 1 whose own entry misses L gets part x on its
///    heap when that iteration is now direct, and turns hot when it is
///    direct or calls a hot loop.
///  - completion: for every disjoint pair of entries a + b = target - x - 3
///    that L misses, the six iterations joining two of a, b and x now
///    complete with the third: they go on the heaps and their loops turn
///    hot. (So the own and part rules need not look for completions. Where
///    the records below the target add up to less than it, nothing
///    completes and this rule has nothing to do.)
///  - spread: a loop that turns hot makes every loop with an active
///    iteration into it hot. The storing call runs loop x + 1 at once and
///    nothing below it runs first, so its heat spreads only if the run ends
///    hot. Pairs whose loops are both hot change nothing, so the pairs are
///    read from an index of the filled entries whose loops are cold.
///  - cool: a run that ends with an empty heap and no active part into a
///    hot loop leaves its loop cold. Parts it passed over called cold loops
///    then and stay as they were (stores during a run lie ahead of its
///    position), so only the parts it visited and those into loops heated
///    since it began need a look.
///
/// The part and completion rules first decide their words, in slices that
/// helper threads share where a pass is long, and then act on what they
/// found in increasing order of the words. The part rule judges "calls a
/// hot loop" by the loops hot when its pass began (a loop the same pass
/// heats reaches its callers by spreading), so what a store does is the
/// same with any number of helpers.
///
/// Where signatures are exact, a store may find the entries that miss L
/// through the disjoint index instead (the filled entries grouped by the
/// key records they hold, `DisjointIndex`) and decide them one by one; it
/// does so when the index's groups and their members cost less than the
/// pass's words times L's records. On 30 amounts up to 100,000 a store's
/// list misses about 400 of 600,000 entries, which the index reaches
/// through about 700 groups and 500 members, against 30,000 words of
/// record rows; on the small tables the pass stays the cheaper. A run's
/// scan for parts into hot loops reads the index the same way past its
/// first 4,096 parts, where more than 65,536 remain and the look costs
/// less than their words (on 30 amounts up to 1,000,000 a scan reads up
/// to 100,000 words of hot loops).
///
/// Where the processor has 512-bit vectors, the part rule's pass, a run's
/// scan and the completion rule's candidates take whole blocks of eight
/// words with them (`search/WidePass.h`, the same decisions): on 20
/// amounts up to 10,000 that no subset reaches, a pass reads about 240
/// words with entries missing L for one that stores, so the time is in
/// reading words, not in acting on them.
///
/// Memory: about 39 bytes per fillable entry and two bitmaps per record,
/// 24 bytes per word of 64 entries for what a pass finds, up to 28 bytes
/// per entry for the disjoint index, about 17 bytes per data line, and,
/// where signatures are not exact, a bit per record below the target and
/// entry (where that stays below 64 MB): the estimate the guard weighs
/// first. The heaps' contents come on top as the search goes (about as
/// much again: 39 MB beside 25 MB on 300 amounts up to 1,000, target
/// 200,001), taken out of the table's limit as they grow.
class HotLoops {
 public:
  HotLoops() = default;
  ~HotLoops();
  HotLoops(const HotLoops&) = delete;
  HotLoops& operator=(const HotLoops&) = delete;

  /// Words a block test reads at once; every bitmap by entry is padded to a
  /// whole number of blocks.
  static constexpr std::size_t kBlockWords = 8;

  /// Bytes the bookkeeping needs for `reach` entries that can be filled,
  /// `records` records below the target and `lines` data lines in all
  /// (some fields are kept for every line; the heaps' contents come on
  /// top as they fill).
  [[nodiscard]] static std::uint64_t EstimateBytes(std::int64_t reach, std::int64_t records, bool exactSignatures,
                                                  std::uint64_t lines);

  /// Starts a search over `table` (entries 0 to target - 2 empty) with
  /// `seqs` data lines, `records` of them below the target; `reach` is the
  /// smaller of target - 1 and the total of the records below the target,
  /// and `canComplete` says whether that total reaches the target (when
  /// not, or when the reach is below target - 1, no call completes and the
  /// completion tests are skipped).
  /// `exactBits`: the bits the table's signatures use where they decide
  /// disjointness alone (each record below the target its own bit), else 0.
  /// May throw std::bad_alloc, leaving the object to be reset again.
  void Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach, std::size_t seqs, std::int64_t records,
             unsigned exactBits, bool canComplete = true);
  /// Frees the large blocks (the largest on a thread of their own, which
  /// the next Reset and the destructor wait for); the next Reset makes
  /// them anew.
  void Release();
  /// Release, but for a small search, whose blocks the next Reset reuses.
  void ReleaseIfLarge();

  /// The state of one run of a loop, kept by the caller's frame.
  struct Run {
    std::size_t deferredFrom = 0;
    std::size_t visitedFrom = 0;
    std::size_t heatedFrom = 0;  // the heat log's length when the run began
  };

  /// Must come before every store into entry `x` while the search runs.
  void BeforeStore(std::int64_t x);
  /// Must follow every store into entry `x` while the search runs. When
  /// the new list is filled entry `first`'s followed by filled entry
  /// `second`'s (both not x), naming them saves reading the list.
  void AfterStore(std::int64_t x, std::int64_t first = -1, std::int64_t second = -1);
  /// Whether DisjointFromBoth can answer (signatures are not exact and
  /// each entry's records are kept as a bitmap).
  [[nodiscard]] bool KeepsRecordBits() const { return recordWords_ != 0; }
  /// Whether filled entry `entry` shares no record with the filled entries
  /// `first` and `second`; only where KeepsRecordBits().
  [[nodiscard]] bool DisjointFromBoth(std::int64_t entry, std::int64_t first, std::int64_t second) const {
    return RecordsDisjoint(entry, first) && RecordsDisjoint(entry, second);
  }
  /// False when loop `sum` (not running) is known to do nothing.
  [[nodiscard]] bool Hot(std::int64_t sum) const { return TestBit(hot_, sum); }
  /// Starts a run of loop `sum`.
  void BeginRun(Run& run);
  /// The smallest part >= `from` that the run of loop `sum` must visit (an
  /// active one), or -1.
  [[nodiscard]] std::int64_t Next(std::int64_t sum, std::int64_t from);
  /// Ends the run (Next gave -1).
  void EndRun(std::int64_t sum, Run& run);

  /// Checks the invariant against the table by evaluating every loop
  /// directly. Returns an empty string when it holds, else what is wrong.
  [[nodiscard]] std::string Verify() const;
  /// The part of Verify that checks only the records' bookkeeping (holder
  /// bits, their counts, the entries' record bitmaps) against the table.
  [[nodiscard]] std::string VerifyRecords() const;

  [[nodiscard]] const HotLoopStats& Stats() const { return stats_; }
  /// Rises with the bookkeeping's work, so that a caller can ask for a
  /// Cancel after a bounded amount of it.
  [[nodiscard]] std::uint64_t Work() const { return stats_.tested + stats_.spreadTests + stats_.words; }

  /// The heaps' growth past the room they already have is taken, a
  /// megabyte at a time, out of the memory `table` may still take
  /// (UnitSeqs::ReserveBeside), so that the two share one limit; where it
  /// does not fit, the store that grows them throws HeapCapacityError and
  /// the bookkeeping is unusable until Reset. Without a table the heaps
  /// grow unchecked. Reset forgets the table.
  void ChargeHeapsTo(UnitSeqs* table) { heapLimit_ = table; }
  /// Bytes the heaps grew by since Reset (counted as the vectors grew).
  [[nodiscard]] std::uint64_t HeapGrowth() const { return stats_.heapBytes; }

  /// `poll(context)` is asked every few thousand steps of spreading heat;
  /// when it returns false the spreading stops where it is, and the
  /// bookkeeping is unusable until Reset, which is fine for a search that
  /// is being cancelled.
  void SetPoll(bool (*poll)(void*), void* context) {
    poll_ = poll;
    pollContext_ = context;
  }

  /// Where signatures are exact: `seqOfBit[b]` is the record whose own
  /// signature bit is b. The stores then find the records that leave or
  /// enter an entry from its old and new signatures alone. Reset forgets
  /// it; without it they compare the lists.
  void SetSeqsOfBits(std::span<const Seq> seqOfBit) {
    if (exactSignatures_) seqOfBit_.assign(seqOfBit.begin(), seqOfBit.end());
  }

  /// For the test of the tests: each rule can be switched off.
  struct Rules {
    bool own = true;
    bool part = true;
    bool completion = true;
    bool spread = true;
    bool cool = true;  // a run may leave its loop cold (saves time only)
  };
  void SetRules(const Rules& rules) { rules_ = rules; }

  /// Whether the passes and scans use 512-bit vectors where the processor
  /// has them (the default) or the portable words; the outcome is the same.
  void SetWideWords(bool wide) {
    wideWanted_ = wide;
    wide_ = wide && WidePassAvailable();
  }

  /// Whether a store's rules find the entries that miss its list through
  /// the disjoint index (where signatures are exact) or by a pass over
  /// every word. The outcome is the same either way.
  enum class IndexUse { kByCost, kAlways, kNever };
  void SetIndexUse(IndexUse use) { indexUse_ = use; }

  /// Shares a store's passes over the words with `pool`'s helpers (kept
  /// by the caller) where a pass reads at least `fromWords` words and,
  /// unless `fromNanoseconds` is 0, would take at least that long alone
  /// (as measured on this table's earlier passes); null: none. The outcome
  /// is the same with any number of helpers, and whichever passes are
  /// shared. Forgets what the last table's passes cost.
  void SetPool(WorkerPool* pool, std::size_t fromWords, std::uint32_t fromNanoseconds) {
    pool_ = pool;
    parallelFromWords_ = std::max<std::size_t>(fromWords, 2);
    shareFromNanoseconds_ = fromNanoseconds;
    passCost_ = {};
  }

 private:
  template <class Words>
  static bool TestBit(const Words& words, std::int64_t bit) {
    return ((words[static_cast<std::size_t>(bit) >> 6] >> (bit & 63)) & 1) != 0;
  }
  // Loop `sum`'s bit in queued_.
  void SetQueued(std::int64_t sum, bool queued) {
    std::uint64_t& word = queued_[static_cast<std::size_t>(sum) >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (sum & 63);
    word = queued ? word | bit : word & ~bit;
  }
  // Bits first .. first + 63 of `words` (which has a word to spare).
  template <class Words>
  static std::uint64_t WordFrom(const Words& words, std::int64_t first) {
    const std::size_t k = static_cast<std::size_t>(first) >> 6;
    const unsigned shift = static_cast<unsigned>(first & 63);
    return shift == 0 ? words[k] : (words[k] >> shift) | (words[k + 1] << (64 - shift));
  }
  [[nodiscard]] std::int64_t LastPart(std::int64_t sum) const { return reach_ - sum - 1; }
  [[nodiscard]] bool CanComplete() const { return canComplete_; }
  [[nodiscard]] bool Filled(std::int64_t k) const { return count_[static_cast<std::size_t>(k)] != 0; }
  [[nodiscard]] bool DisjointEntries(std::int64_t a, std::int64_t b) const;
  // Entry `part` is filled and disjoint from loop `sum`'s own entry.
  [[nodiscard]] bool Active(std::int64_t sum, std::int64_t part) const;
  // Would the iteration joining the disjoint entries `own` and `part` store or complete?
  [[nodiscard]] bool Direct(std::int64_t own, std::int64_t part) const;
  // The first w' >= w with a filled entry in filled_[w'], or filled_.size().
  [[nodiscard]] std::size_t NextFilledWord(std::size_t w) const;
  // Bits first .. first + 63 of `words`, zero where they fall outside it.
  [[nodiscard]] static std::uint64_t BitsFrom(const std::uint64_t* words, std::size_t size, std::int64_t first);
  template <class Words>
  [[nodiscard]] static std::uint64_t BitsFrom(const Words& words, std::int64_t first) {
    return BitsFrom(words.data(), words.size(), first);
  }
  // The holder bitmaps of a list's records, taken once per pass so that a
  // word's test reads them without looking each record up again.
  // Each test keeps those of `bits` it passes, and stops reading records
  // once none is left.
  struct RecordRows {
    // Lists up to this long are read in their own order.
    static constexpr std::size_t kShortList = 32;
    // Whether a block's test stops reading rows once no entry is left: for
    // a long list (held most first, it mostly clears a block after a few),
    // and where the table's entries hold many records (more than the
    // signature bits: on 300 amounts up to 1,000 nearly half the blocks of a short
    // list were cleared by its second row, yet read all of its 24 rows or
    // so). Not where they hold few, whose blocks are seldom cleared (30
    // amounts up to 10,000): there the test costs more than it saves.
    bool stopEarly = false;
    std::vector<std::uint8_t> marks;  // Take's places in byHolders_, a byte each
    std::vector<Seq> late;             // and its records not placed there
    std::vector<const std::uint64_t*> held;
    std::vector<const std::uint64_t*> mirrored;  // where taken with mirrors
    std::size_t words = 0;
    // Takes the rows of `seqs`: a long list in the order of byHolders_, its
    // records not placed there last (any order gives the same decisions).
    void Take(const HotLoops& loops, std::span<const Seq> seqs, bool withMirrors);
    // block[i]: the entries of filled[i] (word from + i) that hold none of the records.
    void MissingBlock(const std::uint64_t* filled, std::size_t from, std::uint64_t (&block)[kBlockWords]) const;
    [[gnu::noinline]] void MissingBlockStopping(std::size_t from, std::uint64_t (&block)[kBlockWords]) const;
    // Pairs (entry 64w + i, mirror bit first + i) with no record held by both.
    [[nodiscard]] std::uint64_t MissingPairs(std::size_t w, std::int64_t first, std::uint64_t bits,
                                             std::size_t fromRow, std::size_t toRow) const;
  };
  // For entries a = base + i: bit i set when count(a) + `partCount` is
  // below count(a + shift), both filled.
  [[nodiscard]] std::uint64_t FewerWord(std::int64_t base, std::int64_t shift, std::uint32_t partCount) const;
  [[nodiscard]] static std::uint64_t FewerBytes(const std::uint8_t* own, const std::uint8_t* stored,
                                                std::uint8_t partCount);
  // Counts are kept as bytes while no list can hold this many records.
  static constexpr std::uint64_t kByteCountLimit = 255;
  // ... and as 16-bit numbers for the wide pass while below this many.
  static constexpr std::uint64_t kWideCountLimit = 65535;
  void SetRecordBit(Seq seq, std::int64_t k, bool on);
  [[gnu::noinline]] void AddHeldSeq(Seq seq);
  void PartRule(std::int64_t x);
  // Whether the store into x finds its entries through index_; if so, the
  // look's slices are planned in indexSliceBits_ and indexOffsets_.
  [[nodiscard]] bool PlanByIndex(std::int64_t x);
  // The part and completion rules of the store into x, through index_.
  void RulesByIndex(std::int64_t x);
  // Acts on the part rule's and the completion rule's hits in slices_.
  void ActOnPartHits(std::int64_t x);
  void ActOnPairHits(std::int64_t x);
  void CompletionRule(std::int64_t x);
  // A pass's slice: the words [from, to), its hits in hits_[from ...].
  // The index's slice: slice number `from`, its part and pair hits in
  // indexHits_ and pairHits_ from `to` on (`pairs` of the latter).
  struct Slice {
    std::size_t from;
    std::size_t to;
    std::size_t hits;
    std::uint64_t tested;
    std::size_t pairs = 0;
  };
  using DecideFn = void (HotLoops::*)(std::int64_t, Slice&);
  struct Job {
    HotLoops* loops = nullptr;
    std::int64_t x = 0;
    DecideFn decide = nullptr;
    std::atomic<std::size_t> next{0};  // the next slice to take
  };
  void DecidePart(std::int64_t x, Slice& slice);
  void DecidePairs(std::int64_t x, Slice& slice);
  [[nodiscard]] std::uint64_t DisjointPairs(std::size_t w, std::int64_t pairSum, std::uint64_t bits,
                                            std::uint64_t& tested) const;
  // The index's slice slice.from, its hits from slice.to on.
  void DecideByIndex(std::int64_t x, Slice& slice);
  // Runs `decide` over words [first, end) in slices_, in parallel where long.
  // What a pass of one rule costs alone, learnt from its passes that ran
  // alone. Handing a pass to the helpers costs a few microseconds whatever
  // its length (waking them, taking slices, waiting for the last), and the
  // cost of a word differs by ten times between tables (100 amounts up to
  // 10,000: the part rule 1.5 ns a word, its pass of 3,000 words 4.6 us
  // alone and 3.8 us shared, and the whole search no faster with helpers;
  // 20 unreachable up to 100,000: 3.4 ns, three times faster shared), so
  // a pass is shared only where it would be long alone.
  struct PassCost {
    double nanosecondsPerWord = 0;  // 0: no pass measured yet
    std::uint32_t sharedSinceMeasured = 0;
  };
  enum PassKind : std::size_t { kPartPass, kPairPass, kPassKinds };
  [[nodiscard]] bool WouldShare(const PassCost& cost, std::size_t words) const;
  void Decide(std::int64_t x, std::size_t first, std::size_t end, DecideFn decide, PassKind kind);
  // Runs `decide` on every slice of slices_, sharing them where there are several.
  void RunSlices(std::int64_t x, DecideFn decide);
  // Takes slices of job_ until none is left.
  static void RunJob(void* context) noexcept;
  void CompleteWith(std::int64_t x, std::int64_t a, std::int64_t b);
  void Push(std::int64_t sum, std::int64_t part);
  // Makes loop `sum` hot; its callers are heated now (`spread`) or, for a
  // loop about to run, when its run ends hot.
  void Heat(std::int64_t sum, bool spread = true);
  void Spread();
  void SpreadFromCold(std::int64_t pairSum, std::int64_t shift, std::int64_t lo, std::int64_t hi, bool partnerHot);
  // Heats the pairs of word w left in `bits` after its first `head` rows
  // (kNotDecided: bits not tested against any row).
  static constexpr std::size_t kNotDecided = ~std::size_t{0};
  void SpreadPairs(std::int64_t pairSum, std::int64_t shift, std::size_t w, std::uint64_t bits, std::size_t head);
  // Entry k is filled and its loop k + 1 is not hot (`on`), or not.
  void SetCold(std::int64_t k, bool on);
  // The smallest part in [from, upTo] that is active in loop `sum` and calls
  // a hot loop, or -1.
  [[nodiscard]] std::int64_t Scan(std::int64_t sum, std::int64_t from, std::int64_t upTo) const;
  // Scan by reading the words of hot loops and filled entries.
  [[nodiscard]] std::int64_t ScanWords(std::int64_t sum, std::int64_t from, std::int64_t upTo) const;
  // Scan through the disjoint index (there must be one) where that costs
  // less than reading the words: true with `found` set, or false (nothing
  // decided).
  [[nodiscard]] bool ScanByIndex(std::int64_t sum, std::int64_t from, std::int64_t upTo, std::int64_t& found) const;

  const UnitSeqs* table_ = nullptr;
  std::int64_t target_ = 0;
  std::int64_t reach_ = 0;
  bool exactSignatures_ = true;
  bool canComplete_ = true;
  std::vector<std::uint32_t> count_;   // by entry: records held, 0 when empty
  std::vector<std::uint64_t> signature_;  // by entry
  AlignedVector<std::uint64_t> filled_;  // by entry, with a word to spare
  std::vector<std::uint64_t> filledWords_;  // bit w: filled_[w] is not zero
  // By Seq, made when the record first enters the table: bit k when entry k
  // holds it, and mirrored (bit i: entry reach - 1 - i holds it). Like the
  // other bitmaps that blocks of eight words are read from, on cache lines
  // (the mirrors too: spreading's blocks read them, a tenth of its time).
  std::vector<AlignedVector<std::uint64_t>> holders_;
  std::vector<AlignedVector<std::uint64_t>> holdersMirrored_;
  std::vector<Seq> heldSeqs_;  // the Seqs that have holder bits
  // A store's replaced list, from BeforeStore to AfterStore, and a mark by
  // Seq that is clear between them (see AfterStore).
  std::vector<Seq> replaced_;
  std::vector<std::uint8_t> seqMarks_;
  std::vector<std::uint64_t> newRecordBits_;  // a new list's record bitmap, in AfterStore
  std::vector<Seq> seqOfBit_;  // see SetSeqsOfBits
  // The same from the old and new signatures, where SetSeqsOfBits was told.
  [[nodiscard]] bool FlipChangedRecordsBySignatures(std::int64_t x);
  // The holder bits of the records entering or leaving entry x, now holding
  // `seqs`: from the record bitmaps (false when they cannot say) or from
  // replaced_ and the marks.
  [[nodiscard]] bool FlipChangedRecordsByBits(std::int64_t x, std::span<const Seq> seqs, std::int64_t first,
                                              std::int64_t second);
  void FlipChangedRecordsByMarks(std::int64_t x, std::span<const Seq> seqs);
  void FlipRecordBitsTo(std::int64_t x);
  std::vector<std::uint32_t> holderCount_;  // by Seq: entries holding it
  // heldSeqs_ by holderCount_, most held first, as of the last renewal (the
  // order only saves time, so it is renewed now and then), and by Seq its
  // place there (kNoPlace before the record's first renewal).
  std::vector<Seq> byHolders_;
  std::vector<std::uint32_t> placeByHolders_;
  // The holder rows (and their mirrors) of byHolders_, by place: a long
  // list's rows come from here in order, one load a record.
  std::vector<const std::uint64_t*> heldByPlace_;
  std::vector<const std::uint64_t*> mirroredByPlace_;
  static constexpr std::uint32_t kNoPlace = ~std::uint32_t{0};
  static constexpr std::uint32_t kHolderOrderAge = 64;  // long lists taken before a renewal
  std::uint32_t byHoldersAge_ = 0;
  // Renews byHolders_ when a record has entered the table or it is old.
  void RenewHolderOrder();
  // Where signatures are not exact: entry k's records as a bitmap of
  // recordWords_ words from recordBits_[k * recordWords_] (a record's bit is
  // recordBitOf_[seq], its place in heldSeqs_), so that two entries are
  // disjoint when no word of theirs shares a bit, a few loads where looking
  // up one list's records in the other's holder bits read one row each.
  // recordWords_ is 0 where they are not kept.
  std::size_t recordWords_ = 0;
  AlignedVector<std::uint64_t> recordBits_;
  std::vector<std::uint32_t> recordBitOf_;
  // The words per entry of the records' bitmaps for `entries` entries, or
  // 0 where they are not kept: exact signatures need none, and past
  // kMostRecordBytes the bitmaps are read from memory at random as the
  // holder rows are, saving little (200 amounts in cents, 143 MB of
  // bitmaps: 56.7 against 58.0 s) for half the holder rows' memory again.
  static constexpr std::uint64_t kMostRecordBytes = std::uint64_t{64} << 20;
  [[nodiscard]] static std::size_t RecordWords(std::uint64_t entries, std::uint64_t records, bool exactSignatures) {
    const std::uint64_t words = (records + 63) / 64;
    if (exactSignatures || entries * words * sizeof(std::uint64_t) > kMostRecordBytes) return 0;
    return static_cast<std::size_t>(words);
  }
  [[nodiscard]] bool RecordsDisjoint(std::int64_t a, std::int64_t b) const {
    return SetsDisjoint(recordBits_.data() + static_cast<std::size_t>(a) * recordWords_,
                        recordBits_.data() + static_cast<std::size_t>(b) * recordWords_, recordWords_);
  }
  // Bit b of every entry's count, one bitmap per b (zero for an empty entry).
  std::vector<std::vector<std::uint64_t>> countBits_;
  // Or, while every count stays below 255, each entry's count as a byte
  // (with 64 to spare at the end).
  AlignedVector<std::uint8_t> byteCount_;
  bool byteCounts_ = false;
  AlignedVector<std::uint64_t> mirrored_;  // bit i: entry reach - 1 - i is filled
  // The part rule's filled entries missing the stored list, for the
  // completion rule of the same store.
  AlignedVector<std::uint64_t> missing_;
  AlignedVector<std::uint64_t> hot_;     // by sum, with a word to spare
  AlignedVector<std::uint64_t> hotMirrored_;  // bit i: loop reach - i is hot
  HierarchicalBitset hotIndex_;        // the hot loops again, to jump over cold stretches
  AlignedVector<std::uint64_t> coldFilled_;  // bit k: entry k filled, loop k + 1 not hot
  HierarchicalBitset coldIndex_;       // the same, to jump over stretches of hot loops
  std::vector<char> spreadAfterRun_;   // by sum: heat to spread if the run ends hot
  std::vector<std::vector<std::int64_t>> heaps_;  // by sum: min-heaps of parts
  // Bit s: loop s's heap may hold a part (set by every push, cleared where
  // the heap is found empty), so that a run with nothing queued, most
  // runs on 300 amounts up to 1,000, never reads its heap.
  std::vector<std::uint64_t> queued_;
  std::vector<std::int64_t> deferred_;  // parts below a running loop's position
  std::vector<std::int64_t> visited_;   // parts the running loops have visited
  std::vector<std::int64_t> heating_;   // loops made hot whose heat is still to spread
  std::vector<std::int64_t> heatLog_;   // loops made hot while runs are open, in order
  std::size_t openRuns_ = 0;
  std::vector<WordHits> hits_;  // by word, a slice's hits from its first word on
  std::vector<Slice> slices_;
  Job job_;
  WorkerPool* pool_ = nullptr;
  std::size_t parallelFromWords_ = 2;
  std::uint32_t shareFromNanoseconds_ = 0;
  std::array<PassCost, kPassKinds> passCost_{};
  bool wideWanted_ = true;
  bool wide_ = false;  // this search's passes use WidePass
  // The counts as 16-bit numbers for the wide pass, where bytes cannot
  // hold them (empty otherwise).
  AlignedVector<std::uint16_t> wideCount_;
  // The blocks Release hands to a thread of their own to free.
  struct Released {
    std::vector<std::vector<std::int64_t>> heaps;
    std::vector<std::uint32_t> count;
    std::vector<std::uint64_t> signature;
    std::vector<AlignedVector<std::uint64_t>> holders;
    std::vector<AlignedVector<std::uint64_t>> holdersMirrored;
    std::vector<char> spreadAfterRun;
    DisjointIndex index;
  };
  std::thread releasing_;
  void FinishReleasing();
  DisjointIndex index_;    // the filled entries by key records, where signatures are exact
  IndexUse indexUse_ = IndexUse::kByCost;
  std::vector<std::int64_t> indexHits_;  // RulesByIndex's hits: entry * 2 + (0 direct, 1 heat)
  std::vector<std::int64_t> pairHits_;   // and its pairs' smaller entries
  unsigned indexSliceBits_ = 0;
  std::vector<std::size_t> indexOffsets_;  // by slice, where its hits begin (one past the last: all members)
  RecordRows rows_;        // the stored list's records, for the part rule
  RecordRows spreadRows_;  // every record in the table, for spreading heat
  static constexpr std::uint32_t kSpreadRowsAge = 256;  // spreads before their order is renewed
  static constexpr std::size_t kSpreadHeadRows = 16;    // rows read for every word while spreading
  // ... and for the blocks of eight words, where a row costs an eighth as
  // much. Spreading's share of the samples against the part rule's pass
  // (untouched), 32 rows to 64: 300 amounts up to 1,000, 1.27-1.31 to
  // 1.10; 100 up to 1,000 above their total, 0.79-0.87 to 0.68-0.76; 100
  // up to 10,000, 0.33 to 0.28. 96 and 128 rows were no better than 64.
  static constexpr std::size_t kWideSpreadHeadRows = 64;
  std::uint32_t spreadRowsAge_ = 0;
  HotLoopStats stats_;
  Rules rules_;
  bool (*poll_)(void*) = nullptr;
  void* pollContext_ = nullptr;
  UnitSeqs* heapLimit_ = nullptr;
  std::uint64_t heapReserved_ = 0;  // of the heaps' growth, the bytes taken out of the table's limit
  [[gnu::noinline]] void ChargeHeapGrowth(std::uint64_t bytes);
  bool abandoned_ = false;
};

}  // namespace targetsum
