// The hot-loop bookkeeping's state: its blocks, the tests of entries and
// iterations, heat, and what a store does to it.
#include "search/HotLoops.h"
#include "search/HotLoopsInline.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <system_error>

namespace targetsum {
namespace {

std::size_t WordsFor(std::int64_t bits) { return static_cast<std::size_t>((bits + 63) >> 6); }

// The words of a bitmap over `reach` entries: two to spare, rounded up to
// whole blocks.
std::size_t BitmapWords(std::int64_t reach) {
  constexpr std::size_t kBlock = HotLoops::kBlockWords;
  return (WordsFor(reach + 2) + 1 + kBlock - 1) / kBlock * kBlock;
}

// The most records a list can hold: no more than there are, nor than the reach.
std::uint64_t MostRecords(std::uint64_t seqs, std::int64_t reach) {
  return std::min<std::uint64_t>(seqs, static_cast<std::uint64_t>(std::max<std::int64_t>(reach, 0)));
}

}  // namespace

std::uint64_t HotLoops::EstimateBytes(std::int64_t reach, std::int64_t records, bool exactSignatures,
                                      std::uint64_t lines) {
  const auto entries = static_cast<std::uint64_t>(reach) + 2;
  const auto bitmapBytes = BitmapWords(reach) * sizeof(std::uint64_t);
  const auto seqs = static_cast<std::uint64_t>(std::max<std::int64_t>(records, 0));
  // Count, signature, two flags and an empty heap per entry, ten bitmaps
  // (the index of hot loops and that of cold ones counted as two each),
  // two bitmaps per record, the counts again as bytes or as one bitmap
  // per bit of a count (and then as 16-bit numbers for the wide pass), and
  // a pass's hits, one per word at most.
  const std::uint64_t mostRecords = MostRecords(seqs, reach);
  const std::uint64_t countBytes = mostRecords < kByteCountLimit
                                       ? bitmapBytes * 8 + 64
                                       : static_cast<std::uint64_t>(std::bit_width(mostRecords)) * bitmapBytes +
                                             (bitmapBytes * 8 + 64) * sizeof(std::uint16_t);
  // The disjoint index comes on top where signatures could be exact.
  const auto signatureBits = static_cast<unsigned>(std::min<std::uint64_t>(seqs, 64));
  const std::uint64_t indexBytes =
      DisjointIndex::EstimateBytes(static_cast<std::int64_t>(entries), DisjointIndex::KeyBitsFor(reach, signatureBits));
  // Or, where they are not exact, each entry's records as a bitmap (up to
  // kMostRecordBytes).
  const std::uint64_t recordBytes = entries * RecordWords(entries, seqs, exactSignatures) * sizeof(std::uint64_t);
  // By data line (Seq), whether or not it is below the target: two holder
  // bitmaps' headers, a mark, a holder count, a place, a record bit.
  const std::uint64_t lineBytes = (lines + 1) * (2 * sizeof(AlignedVector<std::uint64_t>) + sizeof(std::uint8_t) +
                                                 3 * sizeof(std::uint32_t));
  return lineBytes + entries * (sizeof(std::uint32_t) + sizeof(std::uint64_t) + 2 + sizeof(std::vector<std::int64_t>)) +
         (10 + 2 * seqs) * bitmapBytes + countBytes + BitmapWords(reach) * sizeof(WordHits) + indexBytes +
         recordBytes + 64;
}

void HotLoops::Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach, std::size_t seqs,
                     std::int64_t records, unsigned exactBits, bool canComplete) {
  FinishReleasing();
  table_ = &table;
  // Records below the target that add up to less than target - 1 (the
  // reach is their total) can complete nothing either.
  canComplete_ = canComplete && reach >= target - 1;
  target_ = target;
  reach_ = reach;
  exactSignatures_ = exactBits > 0;
  const auto entries = static_cast<std::size_t>(reach) + 2;
  index_.Reset(static_cast<std::int64_t>(entries), DisjointIndex::KeyBitsFor(reach, exactBits));
  count_.assign(entries, 0);
  signature_.assign(entries, 0);
  filled_.assign(BitmapWords(reach), 0);
  hits_.resize(BitmapWords(reach));
  filledWords_.assign(WordsFor(static_cast<std::int64_t>(filled_.size())), 0);
  mirrored_.assign(BitmapWords(reach), 0);
  missing_.assign(BitmapWords(reach), 0);
  hot_.assign(BitmapWords(reach), 0);
  hotMirrored_.assign(BitmapWords(reach), 0);
  hotIndex_.Assign(reach + 2);
  coldFilled_.assign(BitmapWords(reach), 0);
  coldIndex_.Assign(reach + 2);
  // Holder bitmaps are made as records enter the table; those of the last
  // search keep their room. Every one is emptied, not only those the last
  // search listed: a search cut short by an exception may have made one
  // half of a pair, or not listed it.
  for (AlignedVector<std::uint64_t>& bits : holders_) bits.clear();
  for (AlignedVector<std::uint64_t>& bits : holdersMirrored_) bits.clear();
  holders_.resize(seqs + 1);
  holdersMirrored_.resize(seqs + 1);
  heldSeqs_.clear();
  replaced_.clear();
  seqMarks_.assign(seqs + 1, 0);
  seqOfBit_.clear();
  spreadRows_ = RecordRows{};
  spreadRowsAge_ = 0;
  holderCount_.assign(seqs + 1, 0);
  recordWords_ = RecordWords(entries, static_cast<std::uint64_t>(std::max<std::int64_t>(records, 0)), exactBits != 0);
  recordBits_.assign(recordWords_ * entries, 0);
  recordBitOf_.assign(recordWords_ != 0 ? seqs + 1 : 0, kNoPlace);
  byHolders_.clear();
  placeByHolders_.assign(seqs + 1, kNoPlace);
  byHoldersAge_ = 0;
  const std::uint64_t mostRecords = MostRecords(seqs, reach);
  byteCounts_ = mostRecords < kByteCountLimit;
  wide_ = wideWanted_ && WidePassAvailable();
  if (!byteCounts_ && mostRecords < kWideCountLimit && WidePassAvailable())
    wideCount_.assign(BitmapWords(reach) * 64 + 64, 0);
  else
    decltype(wideCount_)().swap(wideCount_);
  if (byteCounts_) {
    // A word's 64 counts are read from each of the two places at once.
    byteCount_.assign(BitmapWords(reach) * 64 + 64, 0);
    countBits_.clear();
  } else {
    decltype(byteCount_)().swap(byteCount_);
    countBits_.resize(static_cast<std::size_t>(std::bit_width(mostRecords)));
    for (std::vector<std::uint64_t>& bits : countBits_) bits.assign(BitmapWords(reach), 0);
  }
  spreadAfterRun_.assign(entries, 0);
  for (std::vector<std::int64_t>& heap : heaps_) heap.clear();
  heaps_.resize(entries);
  queued_.assign(WordsFor(static_cast<std::int64_t>(entries)), 0);
  deferred_.clear();
  visited_.clear();
  heating_.clear();
  heatLog_.clear();
  openRuns_ = 0;
  stats_ = HotLoopStats{};
  abandoned_ = false;
  heapLimit_ = nullptr;
  heapReserved_ = 0;
}

void HotLoops::ReleaseIfLarge() {
  // A small search's blocks stay for the next one (allocating them anew
  // was a tenth of a search of eight records).
  constexpr std::int64_t kKeptReach = std::int64_t{1} << 16;
  if (reach_ > kKeptReach) Release();
  table_ = nullptr;
}

HotLoops::~HotLoops() { FinishReleasing(); }

void HotLoops::FinishReleasing() {
  if (releasing_.joinable()) releasing_.join();
}

void HotLoops::Release() {
  FinishReleasing();
  // The largest blocks (a heap and a count per entry, a bitmap per record,
  // the disjoint index) are freed on a thread of their own: on a table of
  // millions of entries freeing them takes a tenth of a second, which a
  // Cancel should not wait for. The next Reset waits for it instead.
  // (Called on the way out of a search, so nothing here may throw: without
  // the memory or a thread for it, the blocks are freed here below.)
  std::unique_ptr<Released> released(new (std::nothrow) Released);
  if (released != nullptr) {
    released->heaps.swap(heaps_);
    released->count.swap(count_);
    released->signature.swap(signature_);
    released->holders.swap(holders_);
    released->holdersMirrored.swap(holdersMirrored_);
    released->spreadAfterRun.swap(spreadAfterRun_);
    released->index = std::move(index_);
    try {
      releasing_ = std::thread([blocks = std::move(released)]() mutable { blocks.reset(); });
    } catch (...) {  // std::system_error, or std::bad_alloc for the thread's state
      // The thread's function, and the blocks with it, are gone already.
    }
  }
  decltype(count_)().swap(count_);
  decltype(signature_)().swap(signature_);
  decltype(filled_)().swap(filled_);
  decltype(filledWords_)().swap(filledWords_);
  decltype(mirrored_)().swap(mirrored_);
  decltype(missing_)().swap(missing_);
  decltype(hits_)().swap(hits_);
  decltype(hot_)().swap(hot_);
  decltype(hotMirrored_)().swap(hotMirrored_);
  hotIndex_.Free();
  decltype(coldFilled_)().swap(coldFilled_);
  coldIndex_.Free();
  decltype(holders_)().swap(holders_);
  decltype(holdersMirrored_)().swap(holdersMirrored_);
  decltype(heldSeqs_)().swap(heldSeqs_);
  decltype(holderCount_)().swap(holderCount_);
  decltype(byHolders_)().swap(byHolders_);
  decltype(placeByHolders_)().swap(placeByHolders_);
  decltype(recordBits_)().swap(recordBits_);
  decltype(recordBitOf_)().swap(recordBitOf_);
  recordWords_ = 0;
  rows_ = RecordRows{};
  spreadRows_ = RecordRows{};
  index_.Release();
  decltype(indexHits_)().swap(indexHits_);
  decltype(pairHits_)().swap(pairHits_);
  decltype(countBits_)().swap(countBits_);
  decltype(byteCount_)().swap(byteCount_);
  decltype(wideCount_)().swap(wideCount_);
  decltype(spreadAfterRun_)().swap(spreadAfterRun_);
  decltype(heaps_)().swap(heaps_);
  decltype(queued_)().swap(queued_);
  decltype(deferred_)().swap(deferred_);
  decltype(visited_)().swap(visited_);
  decltype(heating_)().swap(heating_);
  decltype(heatLog_)().swap(heatLog_);
  table_ = nullptr;
}

void HotLoops::BeforeStore(std::int64_t x) {
  // (Where the entries' record bitmaps are kept, or the signatures name
  // the records, AfterStore reads the replaced list from them instead.)
  if (recordWords_ == 0 && seqOfBit_.empty()) {
    const std::span<const Seq> old = table_->Seqs(x);
    replaced_.assign(old.begin(), old.end());
  }
  if (index_.Enabled() && Filled(x)) index_.Erase(x, signature_[static_cast<std::size_t>(x)]);
}

void HotLoops::AfterStore(std::int64_t x, std::int64_t first, std::int64_t second) {
  const auto slot = static_cast<std::size_t>(x);
  const std::span<const Seq> seqs = table_->Seqs(x);
  if (!FlipChangedRecordsBySignatures(x) && !FlipChangedRecordsByBits(x, seqs, first, second))
    FlipChangedRecordsByMarks(x, seqs);
  const std::uint32_t count = table_->Count(x);
  if (byteCounts_) byteCount_[slot] = static_cast<std::uint8_t>(count);
  if (!wideCount_.empty()) wideCount_[slot] = static_cast<std::uint16_t>(count);
  for (std::size_t b = 0; b < countBits_.size(); ++b) {
    std::uint64_t& word = countBits_[b][slot >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    word = ((count >> b) & 1) != 0 ? word | bit : word & ~bit;
  }
  count_[slot] = table_->Count(x);
  signature_[slot] = table_->Signature(x);
  if (index_.Enabled()) index_.Insert(x, signature_[slot], count);
  filled_[slot >> 6] |= std::uint64_t{1} << (x & 63);
  filledWords_[slot >> 12] |= std::uint64_t{1} << ((slot >> 6) & 63);
  if (!Hot(x + 1)) SetCold(x, true);
  const std::int64_t mirror = reach_ - 1 - x;
  mirrored_[static_cast<std::size_t>(mirror) >> 6] |= std::uint64_t{1} << (mirror & 63);
  if (rules_.own) {
    // The part rule below fills the heap anew: loop x + 1's iteration into
    // part a is the twin of loop a + 1's iteration into part x, and direct
    // exactly when that one is.
    heaps_[slot + 1].clear();
    SetQueued(x + 1, false);
    // The storing call runs loop x + 1 at once, and no loop below it can run
    // before that run ends: its callers need to learn of the heat only if
    // the loop is still hot then (most runs leave it cold).
    Heat(x + 1, false);
  }
  if (PlanByIndex(x)) {
    RulesByIndex(x);
  } else {
    if (seqs.size() > RecordRows::kShortList) RenewHolderOrder();
    // (The part rule's rows need no mirrors: the completion rule pairs the
    // entries the part rule finds.)
    rows_.Take(*this, seqs, false);
    // (The part rule runs without its pushes too: the completion rule reads
    // the entries it finds missing L.)
    PartRule(x);
    if (rules_.completion && CanComplete()) CompletionRule(x);
  }
  Spread();
}

}  // namespace targetsum
