// The table-driven combination search and its trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LineList.h"
#include "search/HotLoops.h"
#include "base/MemoryBudget.h"
#include "search/SeqList.h"
#include "search/TraceModel.h"
#include "search/TraceWriter.h"
#include "search/UnitSeqs.h"
#include "search/WorkerPool.h"

namespace targetsum {

/// How a search ended.
enum class SearchOutcome {
  kNotFound,   // every record was tried
  kFound,      // ResultSeqs() holds the combination
  kCancelled,  // the control asked to stop; ResultSeqs() is empty
};

/// Asked now and then whether a long search should go on.
class SearchControl {
 public:
  virtual ~SearchControl() = default;
  /// Called every few thousand steps with the records finished so far;
  /// returning false stops the search.
  [[nodiscard]] virtual bool KeepGoing(int recordsDone, int recordsTotal) = 0;
};

/// What the last search did.
struct SearchStats {
  std::uint64_t calls = 0;      // ExtendCombination calls
  std::uint64_t stores = 0;     // combinations kept in the table (step 3)
  std::uint64_t skipped = 0;    // calls whose loop was known to change nothing
  std::uint64_t loopSteps = 0;  // table entries looked at by the loops
  // Hot loops: calls that ran their loop yet stored nothing, nor did any
  // call below them (the bookkeeping could not tell them quiet), and the
  // runs among them that visited no part at all.
  std::uint64_t vainCalls = 0;
  std::uint64_t emptyRuns = 0;
  std::uint64_t traceLines = 0;
  bool hotLoops = false;        // the hot-loop method ran (else quiet loops)
  std::uint64_t hotBytes = 0;   // the hot-loop bookkeeping's estimated size
  HotLoopStats hot;             // counters of the hot-loop method
  double seconds = 0;
};

/// Owns ResultSeqs and the combination table for its whole life and runs
/// searches against the data lines handed to it. The table persists from
/// one search to the next and only grows.
class CombinationSearch {
 public:
#ifdef TARGETSUM_SEARCH_CHECKS
  static constexpr bool kCheckingByDefault = true;
#else
  static constexpr bool kCheckingByDefault = false;
#endif
  CombinationSearch() = default;

  /// Searches the data lines for records adding up to `target`.
  ///
  /// Requires target >= 3 and every data line a trimmed integer text of
  /// value >= 1 (std::invalid_argument otherwise, before anything changes).
  /// Writes a trace block to `trace` after each record that did not end
  /// the search; a null `trace` writes none. Throws CapacityError when the
  /// table or a retained trace block would not fit in memory; the table
  /// then holds what was built so far and ResultSeqs() is empty.
  [[nodiscard]] SearchOutcome FindCombination(std::int32_t target, const LineList& data,
                                              LineSink* trace, SearchControl* control = nullptr);
  /// The same search, keeping its trace blocks in `model` (begun anew) as
  /// the table's history instead of as lines; the model's lines are the
  /// lines FindCombination writes. Throws CapacityError, as above, when
  /// the history would not fit in memory; the model then holds the blocks
  /// before it.
  [[nodiscard]] SearchOutcome FindCombination(std::int32_t target, const LineList& data, TraceModel& model,
                                              SearchControl* control = nullptr);

  /// The combination found by the last search, in the search's order.
  [[nodiscard]] const SeqList& ResultSeqs() const { return resultSeqs_; }
  /// The combination table.
  [[nodiscard]] const UnitSeqs& Table() const { return table_; }
  /// Counts and time of the last search.
  [[nodiscard]] const SearchStats& Stats() const { return stats_; }

  /// Tuning::helpers: as many as the machine has threads to spare, up to
  /// kMostMachineHelpers (more were slower: the passes share the memory
  /// bandwidth, and each costs a hand-over).
  static constexpr unsigned kMachineHelpers = ~0u;
  static constexpr unsigned kMostMachineHelpers = 3;
  /// The thresholds that choose a path. The defaults suit every input;
  /// tests lower them so that small cases take every path.
  struct Tuning {
    /// Leading table entries whose signatures sit in one dense array.
    std::int64_t denseEntries = UnitSeqs::kDenseLimit;
    /// Records below the target up to which signatures are exact (1 to 64).
    int exactRecords = 64;
    /// Smallest number of fillable entries for which a search keeps hot
    /// loops: on a tiny table skipping quiet loops is cheaper than the
    /// bookkeeping.
    std::int64_t hotLoopsFromReach = 16;
    /// Records below the target up to which a search skips quiet loops
    /// where the reach passes the square of their 2^records sums: skipping
    /// costs about that square, the bookkeeping's set-up grows with the reach.
    std::int64_t quietUpToRecords = 8;
    /// The search keeps hot loops (bookkeeping that grows with the
    /// fillable entries) where the thresholds above and the memory guard
    /// allow it; false: it skips quiet loops instead.
    bool hotLoops = true;
    /// Helper threads that share a store's passes over the table's words,
    /// the words (of 64 entries) from which a pass may be shared, and the
    /// time a pass would take alone from which it is (0: every pass of
    /// those words). The outcome never depends on them.
    unsigned helpers = kMachineHelpers;
    std::size_t parallelFromWords = 2048;
    std::uint32_t shareFromNanoseconds = 10000;
    /// Whether a store finds the entries missing its list through the
    /// disjoint index or by a pass over the words (by their cost by default).
    HotLoops::IndexUse disjointIndex = HotLoops::IndexUse::kByCost;
    /// Whether the bookkeeping's passes and scans use 512-bit vectors
    /// where the processor has them; the outcome is the same either way.
    bool wideWords = true;
  };
  /// Sets the thresholds for the following searches.
  void SetTuning(const Tuning& tuning);

  /// Checks the hot-loop invariant after every record (tests, and builds
  /// with TARGETSUM_SEARCH_CHECKS); a breach throws std::logic_error.
  void SetChecking(bool checking) { checking_ = checking; }
  /// Switches rules of the hot-loop method off, to see the tests catch it.
  void SetHotLoopRules(const HotLoops::Rules& rules) { hot_.SetRules(rules); }

  /// One call of ExtendCombination as the hot-loop method made it: the
  /// sum, and the list it extends (the Seq `single`, or when that is 0,
  /// entry `first`'s Seqs followed by entry `second`'s, as they were then).
  struct LoggedCall {
    std::int32_t sum;
    Seq single;
    std::int64_t first;
    std::int64_t second;
  };
  /// While `log` is set, the hot-loop method appends each call it makes,
  /// in order, so that a benchmark can replay the procedure's own steps
  /// (the calls and stores) without the bookkeeping. Null stops it.
  void LogCalls(std::vector<LoggedCall>* log) { callLog_ = log; }

  /// Replaces the machine's free memory figure by `bytes` (0 restores it).
  void SetMemoryLimit(std::uint64_t bytes) {
    fixedMemory_ = bytes;
    budget_ = MemoryBudget(bytes);
  }

 private:
  // The list a call extends: a single Seq, or entry `first` then entry `second`.
  struct Current {
    Seq single = 0;
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::uint32_t count = 0;
    std::uint64_t signature = 0;
  };
  // One ExtendCombination call in its loop. Own (entry sum - 1) does not
  // change during the loop, so its count and signature are kept here.
  struct Frame {
    std::int32_t sum;
    std::uint32_t ownCount;
    std::int64_t nextPart;
    std::uint64_t startVersion;  // quiet loops: the table's version; hot loops: the stores before the call
    std::uint64_t ownSignature;
    HotLoops::Run run{};        // hot loops: the state of this loop's run
  };

  // False when the control said stop while the lines were read.
  [[nodiscard]] bool LoadRecords(std::int32_t target, const LineList& data);
  void ResetRunState(SearchControl* control);
  bool ExtendCombination(std::int32_t target, std::int32_t sum, const Current& current);
  bool Enter(std::int32_t target, std::int32_t sum, const Current& current);
  bool Completes(std::int32_t target, std::int32_t sum, const Current& current);
  void TakeResult(std::int64_t complement, const Current& current);
  bool ExtendHot(std::int32_t target, std::int32_t sum, const Current& current);
  bool EnterHot(std::int32_t target, std::int32_t sum, const Current& current);
  void Store(std::int64_t own, const Current& current);
  void ChooseMethod(std::int32_t target);
  void UsePool();
  void CheckHotLoops() const;
  std::int64_t NextPart(const Frame& frame, std::int64_t from, std::int64_t lastPart);
  void TraceRun(std::int32_t target, int j, LineSink& trace);
  // Adds the block of the record at index j to `model`.
  void TraceModelRun(int j, TraceModel& model);
  SearchOutcome Run(std::int32_t target, const LineList& data, LineSink* trace, TraceModel* model,
                    SearchControl* control);
  // Cheap on all but every few thousandth call, where it asks the control.
  bool Poll() {
    if (cancelled_) return false;
    if (--pollCountdown_ != 0) return true;
    return AskControl();
  }
  bool AskControl();
  void PollHotWork();
  static bool PollFromTrace(void* self) { return static_cast<CombinationSearch*>(self)->Poll(); }
  static bool PollFromHotLoops(void* self) {
    auto* search = static_cast<CombinationSearch*>(self);
    return !search->cancelled_ && search->AskControl();
  }

  [[nodiscard]] bool Disjoint(std::int64_t entry, const Current& current);
  [[nodiscard]] bool DisjointEntries(std::int64_t a, std::int64_t b);
  void MarkCurrent(const Current& current);
  void NextStamp();

  SeqList resultSeqs_;
  UnitSeqs table_;
  Tuning tuning_;
  SearchStats stats_;
  std::uint64_t fixedMemory_ = 0;
  MemoryBudget budget_;

  // Per search.
  std::vector<std::int32_t> values_;
  std::vector<std::string> nums_;
  std::vector<std::uint64_t> signatureOf_;  // by Seq - 1
  std::int64_t smallRecords_ = 0;
  std::int64_t reach_ = 0;                  // entries that can be filled
  bool canComplete_ = true;                 // the records below the target add up to it or more
  bool checking_ = kCheckingByDefault;
  bool hotLoops_ = false;
  HotLoops hot_;
  std::unique_ptr<WorkerPool> pool_;  // made by the first search that shares its passes
  unsigned poolHelpers_ = 0;          // the helpers pool_ was asked for
  std::vector<LoggedCall>* callLog_ = nullptr;
  std::uint64_t hotWorkPolled_ = 0;  // HotLoops::Work() when the control was last asked
  bool exactSignatures_ = true;
  std::vector<std::uint32_t> stampOf_;  // by Seq - 1
  std::uint32_t stamp_ = 0;
  std::vector<Frame> stack_;
  TraceWriter traceWriter_;
  std::vector<std::int64_t> changed_;  // the entries a record stored, for a trace model
  SearchControl* control_ = nullptr;
  std::uint32_t pollCountdown_ = 0;
  int recordsDone_ = 0;
  bool cancelled_ = false;
};

}  // namespace targetsum
