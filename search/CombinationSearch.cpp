#include "search/CombinationSearch.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <stdexcept>

#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum {
namespace {

constexpr std::uint32_t kPollEvery = 4096;

// Runs `f` when the scope ends, however it ends.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { f_(); }

 private:
  F f_;
};

// `bytes`: the bookkeeping's estimate, or (`atLeast`) what it had taken
// when its heaps could grow no further.
std::string SearchMemoryMessage(std::int32_t target, std::int64_t records, std::uint64_t bytes, bool atLeast) {
  return "Target " + Decimal(target) + " with " + Decimal(records) + " records below it needs " +
         (atLeast ? "more than " : "about ") + HumanBytes(bytes) +
         " of memory for its search, more than this machine has free";
}

std::string TableMessage(std::int32_t target, std::uint64_t bytes) {
  return "Target " + Decimal(target) + " needs more than " + HumanBytes(bytes) +
         " of memory for its combination table, more than this machine has free";
}

}  // namespace

bool CombinationSearch::LoadRecords(std::int32_t target, const LineList& data) {
  // (Millions of lines take seconds to read: the control is asked here too.)
  constexpr int kLinesPerAsk = 1 << 16;
  const int count = data.Count();
  values_.clear();
  nums_.clear();
  values_.reserve(static_cast<std::size_t>(count));
  nums_.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    if (j % kLinesPerAsk == kLinesPerAsk - 1 && control_ != nullptr && !control_->KeepGoing(0, count)) {
      cancelled_ = true;
      return false;
    }
    std::string text = data.Get(j);
    const std::optional<std::int32_t> value = ConvertInteger(text);
    if (!value || *value < 1 || Trim(text).size() != text.size())
      throw std::invalid_argument("data line " + Decimal(j + 1) + " is not a checked record");
    values_.push_back(*value);
    nums_.push_back(std::move(text));
  }
  // Records that can enter the table get signature bits in their order; with
  // at most exactRecords of them every bit is a record's own and the test
  // is exact, beyond that the bits repeat and a stamp test decides.
  signatureOf_.assign(values_.size(), 0);
  const auto bits = static_cast<std::uint64_t>(tuning_.exactRecords);
  std::uint64_t small = 0;
  std::int64_t total = 0;
  for (std::size_t j = 0; j < values_.size(); ++j) {
    if (values_[j] >= target) continue;
    signatureOf_[j] = std::uint64_t{1} << (small++ % bits);
    total += values_[j];
  }
  exactSignatures_ = small <= bits;
  smallRecords_ = static_cast<std::int64_t>(small);
  // No entry past the sum of the records below the target is ever filled.
  reach_ = std::min<std::int64_t>(static_cast<std::int64_t>(target) - 1, total);
  canComplete_ = total >= target;
  if (!exactSignatures_) {
    stampOf_.assign(values_.size(), 0);
    stamp_ = 0;
  }
  return true;
}

void CombinationSearch::SetTuning(const Tuning& tuning) {
  tuning_ = tuning;
  tuning_.exactRecords = std::clamp(tuning_.exactRecords, 1, 64);
  // ChooseMethod weighs 2^(2 records) sums, which must fit in 63 bits.
  tuning_.quietUpToRecords = std::clamp<std::int64_t>(tuning_.quietUpToRecords, 0, 31);
  tuning_.denseEntries = std::max<std::int64_t>(tuning_.denseEntries, 0);
  table_.SetDenseLimit(tuning_.denseEntries);
}

// What one search keeps while it runs; every search starts from it and
// leaves it so, however it ends.
void CombinationSearch::ResetRunState(SearchControl* control) {
  stack_.clear();
  control_ = control;
  pollCountdown_ = kPollEvery;
  cancelled_ = false;
  recordsDone_ = 0;
}

SearchOutcome CombinationSearch::FindCombination(std::int32_t target, const LineList& data,
                                                 LineSink* trace, SearchControl* control) {
  return Run(target, data, trace, nullptr, control);
}

SearchOutcome CombinationSearch::FindCombination(std::int32_t target, const LineList& data, TraceModel& model,
                                                 SearchControl* control) {
  return Run(target, data, nullptr, &model, control);
}

SearchOutcome CombinationSearch::Run(std::int32_t target, const LineList& data, LineSink* trace, TraceModel* model,
                                     SearchControl* control) {
  if (target < 3) throw std::invalid_argument("target must be at least 3");
  const auto started = std::chrono::steady_clock::now();
  ResetRunState(control);
  stats_ = SearchStats{};
  // Begun anew even where a Cancel comes before the lines are read.
  if (model != nullptr) model->Begin(target, {});
  bool finished = false;
  bool rejected = false;
  const ScopeExit cleanup([this, &finished, &rejected, started] {
    ResetRunState(nullptr);
    table_.LogStores(false);
    hot_.ReleaseIfLarge();
    // Any failure but rejected input leaves no result to show.
    if (!finished && !rejected) resultSeqs_.Clear();
    stats_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  });
  try {
    if (!LoadRecords(target, data)) return SearchOutcome::kCancelled;
  } catch (const std::invalid_argument&) {
    rejected = true;
    throw;
  }
  if (fixedMemory_ != 0) budget_ = MemoryBudget(fixedMemory_);
  ChooseMethod(target);
  // (The bookkeeping's set-up grows with the lines and the reach.)
  if (!AskControl()) return SearchOutcome::kCancelled;

  // Step 1 and 2: empty the result, then grow and clear the table.
  resultSeqs_.Clear();
  table_.SetByteLimit(table_.BytesInUse() + budget_.Headroom());
  if (hotLoops_) hot_.ChargeHeapsTo(&table_);
  const std::uint64_t tableEstimate =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(target), static_cast<std::uint64_t>(table_.DenseLimit())) * 8 +
      static_cast<std::uint64_t>(target) / 64 + (1u << 20);
  try {
    table_.EnsureUnitSeqs(target);
    table_.ClearThrough(static_cast<std::int64_t>(target) - 2);
  } catch (const CapacityError&) {
    throw CapacityError(TableMessage(target, tableEstimate));
  }
  if (!AskControl()) return SearchOutcome::kCancelled;
  if (model != nullptr) {
    model->Begin(target, nums_);
    table_.LogStores(true);
  }

  SearchOutcome outcome = SearchOutcome::kNotFound;
  const int count = static_cast<int>(values_.size());
  for (int j = 0; j < count; ++j) {
    recordsDone_ = j;
    const Seq seq = j + 1;
    const std::int32_t value = values_[static_cast<std::size_t>(j)];
    if (value == target) {
      resultSeqs_.Add(seq);
      outcome = SearchOutcome::kFound;
      break;
    }
    if (value < target) {
      const Current single{seq, 0, 0, 1, signatureOf_[static_cast<std::size_t>(j)]};
      bool found = false;
      try {
        found = hotLoops_ ? ExtendHot(target, value, single) : ExtendCombination(target, value, single);
      } catch (const HeapCapacityError&) {
        throw CapacityError(SearchMemoryMessage(target, smallRecords_, stats_.hotBytes + hot_.HeapGrowth(), true));
      } catch (const CapacityError&) {
        throw CapacityError(TableMessage(target, table_.BytesInUse() * 2));
      }
      if (cancelled_) {
        outcome = SearchOutcome::kCancelled;
        break;
      }
      if (found) {
        outcome = SearchOutcome::kFound;
        break;
      }
    }
    if (checking_ && hotLoops_) CheckHotLoops();
    if (trace != nullptr) TraceRun(target, j, *trace);
    if (model != nullptr) TraceModelRun(j, *model);
    // Once the last record was tried the outcome is known: a Cancel that
    // comes now (even one that cut its trace block short) does not hide it.
    if (j + 1 == count) break;
    if (cancelled_ || !Poll()) {
      outcome = SearchOutcome::kCancelled;
      break;
    }
  }
  finished = true;
  if (hotLoops_) stats_.hot = hot_.Stats();
  return outcome;
}

// Hot loops need memory that grows with the entries that can be filled;
// skipping quiet loops needs none, but is only cheap on a tiny table or
// with few records (at most 2^12 sums to extend), so past that a search
// the memory guard refuses hot loops is refused, naming what it would need.
void CombinationSearch::ChooseMethod(std::int32_t target) {
  hotLoops_ = false;
  stats_.hotBytes = HotLoops::EstimateBytes(reach_, smallRecords_, exactSignatures_, values_.size());
  if (reach_ < tuning_.hotLoopsFromReach) return;
  if (smallRecords_ <= tuning_.quietUpToRecords && reach_ > std::int64_t{1} << (2 * smallRecords_)) return;
  if (tuning_.hotLoops && budget_.CanHold(stats_.hotBytes)) {
    hot_.Reset(table_, target, reach_, values_.size(), smallRecords_,
               exactSignatures_ ? static_cast<unsigned>(std::max<std::int64_t>(smallRecords_, 1)) : 0u, canComplete_);
    UsePool();
    hot_.SetIndexUse(tuning_.disjointIndex);
    if (exactSignatures_) {
      // Each record below the target has a bit of its own: its place is its bit.
      std::vector<Seq> seqOfBit(static_cast<std::size_t>(std::max<std::int64_t>(smallRecords_, 0)));
      for (std::size_t j = 0; j < values_.size(); ++j)
        if (signatureOf_[j] != 0)
          seqOfBit[static_cast<std::size_t>(std::countr_zero(signatureOf_[j]))] = static_cast<Seq>(j + 1);
      hot_.SetSeqsOfBits(seqOfBit);
    }
    hot_.SetWideWords(tuning_.wideWords);
    hot_.SetPoll(&CombinationSearch::PollFromHotLoops, this);
    hotWorkPolled_ = 0;
    hotLoops_ = true;
    stats_.hotLoops = true;
    return;
  }
  constexpr std::int64_t kQuietLoopRecords = 12;
  if (tuning_.hotLoops && smallRecords_ > kQuietLoopRecords)
    throw CapacityError(SearchMemoryMessage(target, smallRecords_, stats_.hotBytes, false));
}

// Helpers start with the first search long enough to share its passes.
void CombinationSearch::UsePool() {
  const unsigned helpers =
      tuning_.helpers == kMachineHelpers ? WorkerPool::HelpersFor(kMostMachineHelpers) : tuning_.helpers;
  const bool wanted = helpers > 0 && static_cast<std::size_t>(reach_ / 64) >= tuning_.parallelFromWords;
  if (wanted && (pool_ == nullptr || poolHelpers_ != helpers)) {
    pool_.reset();
    pool_ = std::make_unique<WorkerPool>(helpers);
    poolHelpers_ = helpers;
  }
  hot_.SetPool(wanted ? pool_.get() : nullptr, tuning_.parallelFromWords, tuning_.shareFromNanoseconds);
}

void CombinationSearch::CheckHotLoops() const {
  constexpr std::int64_t kCheckedReach = 1024;  // beyond, a check per record costs too much
  if (reach_ > kCheckedReach) return;
  const std::string problem = hot_.Verify();
  if (!problem.empty()) throw std::logic_error("search bookkeeping broken: " + problem);
}

bool CombinationSearch::AskControl() {
  pollCountdown_ = kPollEvery;
  if (control_ != nullptr && !control_->KeepGoing(recordsDone_, static_cast<int>(values_.size()))) {
    cancelled_ = true;
    resultSeqs_.Clear();
    return false;
  }
  return true;
}

void CombinationSearch::NextStamp() {
  if (++stamp_ == 0) {
    std::fill(stampOf_.begin(), stampOf_.end(), 0);
    stamp_ = 1;
  }
}

void CombinationSearch::MarkCurrent(const Current& current) {
  NextStamp();
  if (current.single != 0) {
    stampOf_[static_cast<std::size_t>(current.single - 1)] = stamp_;
    return;
  }
  for (Seq seq : table_.Seqs(current.first)) stampOf_[static_cast<std::size_t>(seq - 1)] = stamp_;
  for (Seq seq : table_.Seqs(current.second)) stampOf_[static_cast<std::size_t>(seq - 1)] = stamp_;
}

bool CombinationSearch::Disjoint(std::int64_t entry, const Current& current) {
  if ((table_.Signature(entry) & current.signature) == 0) return true;
  if (exactSignatures_) return false;
  MarkCurrent(current);
  for (Seq seq : table_.Seqs(entry))
    if (stampOf_[static_cast<std::size_t>(seq - 1)] == stamp_) return false;
  return true;
}

bool CombinationSearch::DisjointEntries(std::int64_t a, std::int64_t b) {
  if ((table_.Signature(a) & table_.Signature(b)) == 0) return true;
  if (exactSignatures_) return false;
  NextStamp();
  for (Seq seq : table_.Seqs(b)) stampOf_[static_cast<std::size_t>(seq - 1)] = stamp_;
  for (Seq seq : table_.Seqs(a))
    if (stampOf_[static_cast<std::size_t>(seq - 1)] == stamp_) return false;
  return true;
}

// The steps up to the loop of one ExtendCombination call. Returns true when
// the completion test succeeds; otherwise pushes a frame for the loop unless
// the loop is known to change nothing.
bool CombinationSearch::Completes(std::int32_t target, std::int32_t sum, const Current& current) {
  // Records that add up to less than the target complete nothing; the
  // test would read the complement's entry, far away, at every call.
  if (!canComplete_) return false;
  const std::int64_t complement = static_cast<std::int64_t>(target) - sum - 1;
  const std::uint64_t* signatures = table_.DenseSignatures();
  // With exact signatures the dense array answers both questions at once:
  // an empty entry's signature overlaps everything.
  // Hot loops keep each entry's records as a bitmap where signatures are
  // not exact: a few words' test instead of marking current's records.
  if (hotLoops_ && current.single == 0 && hot_.KeepsRecordBits())
    return complement < reach_ && !table_.Empty(complement) &&
           ((table_.Signature(complement) & current.signature) == 0 ||
            hot_.DisjointFromBoth(complement, current.first, current.second));
  return exactSignatures_ && complement < table_.DenseCount()
             ? (signatures[complement] & current.signature) == 0
             : !table_.Empty(complement) && Disjoint(complement, current);
}

// ResultSeqs becomes the complement entry's Seqs followed by current's.
void CombinationSearch::TakeResult(std::int64_t complement, const Current& current) {
  resultSeqs_ = table_.List(complement);
  if (current.single != 0) {
    resultSeqs_.Add(current.single);
  } else {
    for (Seq seq : table_.Seqs(current.first)) resultSeqs_.Add(seq);
    for (Seq seq : table_.Seqs(current.second)) resultSeqs_.Add(seq);
  }
}

// Step 3: own (entry `own`) becomes current.
void CombinationSearch::Store(std::int64_t own, const Current& current) {
  ++stats_.stores;
  if (current.single != 0)
    table_.StoreSingle(own, current.single, current.signature);
  else
    table_.StoreJoin(own, current.first, current.second);
}

bool CombinationSearch::Enter(std::int32_t target, std::int32_t sum, const Current& current) {
  ++stats_.calls;
  if (Completes(target, sum, current)) {
    TakeResult(static_cast<std::int64_t>(target) - sum - 1, current);
    return true;
  }
  const std::int64_t own = sum - 1;
  const UnitSeqs::Entry* entry = &table_.EntryAt(own);
  if (entry->count == 0 || entry->count > current.count) {
    Store(own, current);
    entry = &table_.EntryAt(own);
  }
  // The loop reads only the table: if it ran to its end at this very
  // version and changed nothing, running it again does the same nothing.
  if (entry->quietVersion == table_.Version()) {
    ++stats_.skipped;
    return false;
  }
  stack_.push_back(Frame{sum, entry->count, 0, table_.Version(), entry->signature});
  return false;
}

// The next entry from `from` to `lastPart` that is filled and disjoint from
// own, or kNone.
std::int64_t CombinationSearch::NextPart(const Frame& frame, std::int64_t from, std::int64_t lastPart) {
  const std::uint64_t* signatures = table_.DenseSignatures();
  if (exactSignatures_ && lastPart < table_.DenseCount() && table_.NonEmptyCount() * 8 > lastPart - from) {
    // A crowded table: run along the signatures (an empty entry's overlaps
    // everything), eight at a time without branching on each.
    const std::uint64_t ownSignature = frame.ownSignature;
    std::int64_t k = from;
    while (k + 8 <= lastPart + 1) {
      const std::uint64_t* run = signatures + k;
      const bool anyDisjoint = ((run[0] & ownSignature) == 0) | ((run[1] & ownSignature) == 0) |
                               ((run[2] & ownSignature) == 0) | ((run[3] & ownSignature) == 0) |
                               ((run[4] & ownSignature) == 0) | ((run[5] & ownSignature) == 0) |
                               ((run[6] & ownSignature) == 0) | ((run[7] & ownSignature) == 0);
      if (anyDisjoint) break;
      k += 8;
    }
    while (k <= lastPart && (signatures[k] & ownSignature) != 0) ++k;
    stats_.loopSteps += static_cast<std::uint64_t>(k - from);
    return k <= lastPart ? k : UnitSeqs::kNone;
  }
  // A sparse one: hop from filled entry to filled entry.
  const std::int64_t own = frame.sum - 1;
  for (std::int64_t k = table_.NextNonEmpty(from); k != UnitSeqs::kNone && k <= lastPart;
       k = table_.NextNonEmpty(k + 1)) {
    ++stats_.loopSteps;
    if (DisjointEntries(k, own)) return k;
    if (!Poll()) return UnitSeqs::kNone;
  }
  return UnitSeqs::kNone;
}

bool CombinationSearch::ExtendCombination(std::int32_t target, std::int32_t sum,
                                          const Current& current) {
  if (Enter(target, sum, current)) return true;
  while (!stack_.empty()) {
    const std::size_t depth = stack_.size();
    Frame& frame = stack_.back();
    const std::int64_t own = frame.sum - 1;
    const std::int64_t lastPart = static_cast<std::int64_t>(target) - frame.sum - 2;
    // Stay in this frame while its calls push no frame of their own.
    while (stack_.size() == depth) {
      if (!Poll()) {
        stack_.clear();
        return false;
      }
      const std::int64_t part = frame.nextPart <= lastPart ? NextPart(frame, frame.nextPart, lastPart)
                                                           : UnitSeqs::kNone;
      if (cancelled_) {
        stack_.clear();
        return false;
      }
      if (part == UnitSeqs::kNone) {
        if (table_.Version() == frame.startVersion) table_.MarkQuiet(own, frame.startVersion);
        stack_.pop_back();
        break;
      }
      frame.nextPart = part + 1;
      const UnitSeqs::Entry& partEntry = table_.EntryAt(part);
      const Current joined{0, own, part, frame.ownCount + partEntry.count,
                           frame.ownSignature | partEntry.signature};
      const std::int32_t nextSum = frame.sum + static_cast<std::int32_t>(part) + 1;
      if (Enter(target, nextSum, joined)) {  // may push, so `frame` is not used after it
        stack_.clear();
        return true;
      }
    }
  }
  return false;
}

// The steps up to the loop of one ExtendCombination call, hot-loop method:
// the loop is entered only when it is hot.
bool CombinationSearch::EnterHot(std::int32_t target, std::int32_t sum, const Current& current) {
  ++stats_.calls;
  if (callLog_ != nullptr) callLog_->push_back(LoggedCall{sum, current.single, current.first, current.second});
  if (Completes(target, sum, current)) {
    TakeResult(static_cast<std::int64_t>(target) - sum - 1, current);
    return true;
  }
  const std::int64_t own = sum - 1;
  const UnitSeqs::Entry* entry = &table_.EntryAt(own);
  const std::uint64_t storesBefore = stats_.stores;
  if (entry->count == 0 || entry->count > current.count) {
    hot_.BeforeStore(own);
    Store(own, current);
    if (current.single == 0)
      hot_.AfterStore(own, current.first, current.second);
    else
      hot_.AfterStore(own);
    entry = &table_.EntryAt(own);
    PollHotWork();
  }
  if (cancelled_) return false;
  if (!hot_.Hot(sum)) {
    ++stats_.skipped;
    return false;
  }
  stack_.push_back(Frame{sum, entry->count, 0, storesBefore, entry->signature});
  hot_.BeginRun(stack_.back().run);
  return false;
}

// The hot-loop bookkeeping grows with the table, so a Cancel is asked for
// after so much of it, not only every so many calls.
void CombinationSearch::PollHotWork() {
  constexpr std::uint64_t kWorkPerPoll = std::uint64_t{1} << 16;
  if (hot_.Work() - hotWorkPolled_ < kWorkPerPoll) return;
  hotWorkPolled_ = hot_.Work();
  if (!cancelled_) (void)AskControl();
}

// ExtendCombination by the hot-loop method: each loop visits only the parts
// HotLoops names, in increasing order, asking afresh after each call, since
// stores in deeper calls queue parts further on and heat deeper loops.
bool CombinationSearch::ExtendHot(std::int32_t target, std::int32_t sum, const Current& current) {
  if (EnterHot(target, sum, current)) return true;
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (!Poll()) {
      stack_.clear();
      return false;
    }
    const std::int64_t part = hot_.Next(frame.sum, frame.nextPart);
    if (part < 0) {
      if (stats_.stores == frame.startVersion) {
        ++stats_.vainCalls;
        if (frame.nextPart == 0) ++stats_.emptyRuns;
      }
      hot_.EndRun(frame.sum, frame.run);  // may spread heat
      stack_.pop_back();
      PollHotWork();
      continue;
    }
    ++stats_.loopSteps;
    frame.nextPart = part + 1;
    const std::int64_t own = frame.sum - 1;
    const UnitSeqs::Entry& partEntry = table_.EntryAt(part);
    const Current joined{0, own, part, frame.ownCount + partEntry.count, frame.ownSignature | partEntry.signature};
    if (EnterHot(target, frame.sum + static_cast<std::int32_t>(part) + 1, joined)) {  // may push
      stack_.clear();
      return true;
    }
  }
  return false;
}

void CombinationSearch::TraceModelRun(int j, TraceModel& model) {
  table_.TakeStoreLog(changed_);
  std::uint64_t seqs = 0;
  for (std::int64_t k : changed_) seqs += table_.Count(k);
  const std::uint64_t bytes = TraceModel::EstimateBytes(changed_.size(), seqs);
  if (!budget_.CanHold(bytes))
    throw CapacityError("The trace of target " + Decimal(model.Target()) + " needs about " +
                        HumanBytes(model.BytesInUse() + bytes) + " of memory, more than this machine has free");
  model.AddBlock(j, table_, changed_);
  stats_.traceLines += static_cast<std::uint64_t>(model.Target()) + 2;
}

void CombinationSearch::TraceRun(std::int32_t target, int j, LineSink& trace) {
  TraceWriter::CheckFits(target, table_, trace, budget_);
  if (traceWriter_.WriteBlock(target, j, nums_, table_, trace, &CombinationSearch::PollFromTrace, this))
    stats_.traceLines += static_cast<std::uint64_t>(target) + 2;
}

}  // namespace targetsum
