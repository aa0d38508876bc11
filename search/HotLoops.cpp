#include "search/HotLoops.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Text.h"
#include "search/PopCount.h"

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

// Bit i: bytes[i] is not zero, for 64 bytes.
std::uint64_t MarkedBytes(const std::uint8_t* bytes) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const auto unmarked = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
    bits |= static_cast<std::uint64_t>(~unmarked & 0xFFFFu) << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(bytes[i] != 0) << i;
  return bits;
#endif
}

// The bits of `word` in reverse order: bit i becomes bit 63 - i.
std::uint64_t Reversed(std::uint64_t word) {
  word = __builtin_bswap64(word);
  word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((word & 0x0F0F0F0F0F0F0F0Full) << 4);
  word = ((word >> 2) & 0x3333333333333333ull) | ((word & 0x3333333333333333ull) << 2);
  return ((word >> 1) & 0x5555555555555555ull) | ((word & 0x5555555555555555ull) << 1);
}

}  // namespace

std::uint64_t HotLoops::EstimateBytes(std::int64_t reach, std::int64_t records, bool exactSignatures) {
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
  return entries * (sizeof(std::uint32_t) + sizeof(std::uint64_t) + 2 + sizeof(std::vector<std::int64_t>)) +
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
    } catch (const std::system_error&) {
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
  hotIndex_ = HierarchicalBitset();
  decltype(coldFilled_)().swap(coldFilled_);
  coldIndex_ = HierarchicalBitset();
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

bool HotLoops::DisjointEntries(std::int64_t a, std::int64_t b) const {
  if ((signature_[static_cast<std::size_t>(a)] & signature_[static_cast<std::size_t>(b)]) == 0) return true;
  if (exactSignatures_) return false;
  if (recordWords_ != 0) return RecordsDisjoint(a, b);
  // Look up the shorter list's records in the other entry's holder bits.
  if (count_[static_cast<std::size_t>(a)] > count_[static_cast<std::size_t>(b)]) std::swap(a, b);
  for (Seq seq : table_->Seqs(a))
    if (TestBit(holders_[static_cast<std::size_t>(seq)], b)) return false;
  return true;
}

bool HotLoops::Active(std::int64_t sum, std::int64_t part) const {
  return part != sum - 1 && Filled(part) && DisjointEntries(part, sum - 1);
}

bool HotLoops::Direct(std::int64_t own, std::int64_t part) const {
  const std::int64_t stored = own + part + 1;
  const std::uint32_t stores = count_[static_cast<std::size_t>(stored)];
  if (stores == 0 || stores > count_[static_cast<std::size_t>(own)] + count_[static_cast<std::size_t>(part)])
    return true;
  const std::int64_t complement = target_ - own - part - 3;
  return complement < reach_ && Filled(complement) && DisjointEntries(complement, own) &&
         DisjointEntries(complement, part);
}

void HotLoops::Push(std::int64_t sum, std::int64_t part) {
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  heap.push_back(part);
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
  SetQueued(sum, true);
  ++stats_.pushed;
}

void HotLoops::Heat(std::int64_t sum, bool spread) {
  std::uint64_t& word = hot_[static_cast<std::size_t>(sum) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (sum & 63);
  if ((word & bit) != 0) return;
  word |= bit;
  hotIndex_.Set(sum);
  if (sum >= 1) SetCold(sum - 1, false);
  const std::int64_t mirror = reach_ - sum;
  hotMirrored_[static_cast<std::size_t>(mirror) >> 6] |= std::uint64_t{1} << (mirror & 63);
  ++stats_.heated;
  if (openRuns_ != 0) heatLog_.push_back(sum);
  if (!rules_.spread) return;
  if (spread)
    heating_.push_back(sum);
  else
    spreadAfterRun_[static_cast<std::size_t>(sum)] = 1;
}

// Every loop with an active iteration into a loop that turned hot turns
// hot too: the pairs of filled, disjoint entries a + b = h - 2 (loop a + 1
// calls h through part b, and its twin loop b + 1 through part a).
void HotLoops::Spread() {
  constexpr std::uint64_t kTestsPerPoll = 1u << 14;
  std::uint64_t polledAt = stats_.spreadTests + stats_.words;
  if (!exactSignatures_ && !heating_.empty() &&
      (spreadRows_.held.size() != heldSeqs_.size() || ++spreadRowsAge_ >= kSpreadRowsAge)) {
    // The rows stay valid while no record is added; their order only
    // saves time, so it is brought up to date now and then.
    RenewHolderOrder();
    spreadRows_.Take(*this, heldSeqs_, true);
    spreadRowsAge_ = 0;
  }
  while (!heating_.empty() && !abandoned_) {
    if (stats_.spreadTests + stats_.words - polledAt >= kTestsPerPoll) {
      polledAt = stats_.spreadTests + stats_.words;
      if (poll_ != nullptr && !poll_(pollContext_)) {
        abandoned_ = true;
        break;
      }
    }
    const std::int64_t h = heating_.back();
    heating_.pop_back();
    const std::int64_t pairSum = h - 2;
    if (pairSum < 0) continue;  // loop 1 has no caller
    const std::int64_t half = pairSum / 2;
    // Bit i of the mirror is entry reach - 1 - i, so entry pairSum - x sits
    // at mirror bit x + (reach - 1 - pairSum): one unaligned read per word.
    const std::int64_t shift = reach_ - 1 - pairSum;
    // Pairs whose loops are both hot change nothing, so every pair worth a
    // look has an entry whose loop is cold: first the pairs whose smaller
    // entry a <= half is cold, then those whose larger entry b is cold and a
    // hot. Cold entries are read through their index, which skips the
    // stretches where every loop is hot (most of the table on 300 amounts
    // up to 1,000).
    SpreadFromCold(pairSum, shift, 0, half, false);
    SpreadFromCold(pairSum, shift, pairSum - half, std::min(pairSum, reach_ - 1), true);
  }
}

// The pairs (x, pairSum - x) with x in [lo, hi] cold and filled and its
// partner filled (and hot, when `partnerHot`), disjoint: both loops turn hot.
// The heats cannot change what a later word of the same range reads: they
// clear the cold bits of x, already read, and of partners, which lie on the
// other side of half (the pairs from below it) or were hot already (the
// pairs from above it). So the wide blocks may read eight words at once.
void HotLoops::SpreadFromCold(std::int64_t pairSum, std::int64_t shift, std::int64_t lo, std::int64_t hi,
                              bool partnerHot) {
  if (lo > hi) return;
  const std::size_t rows = spreadRows_.held.size();
  const std::size_t head = std::min(rows, kSpreadHeadRows);
  // (With exact signatures there are no rows: the blocks only find the
  // candidate pairs, which are then tested one by one.)
  const std::size_t wideHead = std::min(rows, kWideSpreadHeadRows);
  const bool wide = wide_ && shift >= 0;
  const WideSpread block{coldFilled_.data(),       mirrored_.data(), partnerHot ? hotMirrored_.data() : nullptr,
                         spreadRows_.held.data(), spreadRows_.mirrored.data(), wideHead};
  const auto lastWord = static_cast<std::size_t>(hi) >> 6;
  for (auto w = static_cast<std::size_t>(lo) >> 6; w <= lastWord; ++w) {
    // Where cold entries are dense the next word most often holds one; the
    // index jumps over the stretches without any.
    if (coldFilled_[w] == 0) {
      const std::int64_t next = coldIndex_.Next(static_cast<std::int64_t>(w << 6), hi);
      if (next < 0) return;
      w = static_cast<std::size_t>(next) >> 6;
    }
    const auto base = static_cast<std::int64_t>(w << 6);
    if (wide && base >= lo && base + 511 <= hi) {
      // Eight words wholly inside the range, their head rows read at once.
      std::uint64_t lanes[kBlockWords];
      const SpreadLanes found = SpreadBlockWide(block, w, shift, lanes);
      stats_.words += found.coldWords;
      stats_.spreadTests += rows * found.candidateLanes;
      for (unsigned left = found.left; left != 0; left &= left - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(left));
        SpreadPairs(pairSum, shift, w + i, lanes[i], exactSignatures_ ? kNotDecided : wideHead);
      }
      w += kBlockWords - 1;
      continue;
    }
    ++stats_.words;
    std::uint64_t bits = coldFilled_[w] & BitsFrom(mirrored_, base + shift);
    if (partnerHot) bits &= BitsFrom(hotMirrored_, base + shift);
    if (base < lo) bits &= ~std::uint64_t{0} << (lo - base);
    if (hi - base < 63) bits &= (std::uint64_t{2} << (hi - base)) - 1;
    const bool decided = !exactSignatures_ && bits != 0;
    if (decided) {
      bits = spreadRows_.MissingPairs(w, base + shift, bits, 0, head);
      stats_.spreadTests += rows;
    }
    SpreadPairs(pairSum, shift, w, bits, decided ? head : kNotDecided);
  }
}

// Without exact signatures, a word's pairs are decided at once: a pair
// overlaps where some record is held by both of its entries. The records
// held most often come first (the head rows, already read); when only a
// few pairs are left after them and many records remain, the pairs are
// tested one by one instead (disjoint pairs would read every record's row).
void HotLoops::SpreadPairs(std::int64_t pairSum, std::int64_t shift, std::size_t w, std::uint64_t bits,
                           std::size_t head) {
  constexpr std::size_t kRowsPerPair = 32;
  const std::size_t rows = spreadRows_.held.size();
  bool decided = head != kNotDecided;
  const auto base = static_cast<std::int64_t>(w << 6);
  if (decided && bits != 0 && head < rows) {
    if (static_cast<std::size_t>(PopCount(bits)) * kRowsPerPair <= rows - head)
      decided = false;
    else
      bits = spreadRows_.MissingPairs(w, base + shift, bits, head, rows);
  }
  while (bits != 0) {
    const std::int64_t x = base + std::countr_zero(bits);
    bits &= bits - 1;
    const std::int64_t partner = pairSum - x;
    if (partner == x) continue;
    ++stats_.spreadTests;
    if (!decided && !DisjointEntries(x, partner)) continue;
    Heat(x + 1);
    Heat(partner + 1);
  }
}

void HotLoops::SetCold(std::int64_t k, bool on) {
  std::uint64_t& word = coldFilled_[static_cast<std::size_t>(k) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (k & 63);
  if (((word & bit) != 0) == on) return;
  word ^= bit;
  if (on)
    coldIndex_.Set(k);
  else
    coldIndex_.Reset(k);
}

// A record's first entry into the table gives it holder bitmaps and a place.
void HotLoops::AddHeldSeq(Seq seq) {
  const auto slot = static_cast<std::size_t>(seq);
  holders_[slot].assign(filled_.size(), 0);
  holdersMirrored_[slot].assign(filled_.size(), 0);
  heldSeqs_.push_back(seq);
  if (recordWords_ == 0) return;
  if (heldSeqs_.size() <= recordWords_ * 64) {
    recordBitOf_[slot] = static_cast<std::uint32_t>(heldSeqs_.size() - 1);
  } else {
    // More records than Reset was told of: the holder bits decide instead.
    recordWords_ = 0;
    decltype(recordBits_)().swap(recordBits_);
  }
}

void HotLoops::SetRecordBit(Seq seq, std::int64_t k, bool on) {
  const auto slot = static_cast<std::size_t>(seq);
  if (holders_[slot].empty() || holdersMirrored_[slot].empty()) AddHeldSeq(seq);
  const std::int64_t mirror = reach_ - 1 - k;
  std::uint64_t& word = holders_[slot][static_cast<std::size_t>(k) >> 6];
  std::uint64_t& mirrored = holdersMirrored_[slot][static_cast<std::size_t>(mirror) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (k & 63);
  const std::uint64_t mirrorBit = std::uint64_t{1} << (mirror & 63);
  if (((word & bit) != 0) != on) holderCount_[slot] += on ? 1 : -1;
  word = on ? word | bit : word & ~bit;
  mirrored = on ? mirrored | mirrorBit : mirrored & ~mirrorBit;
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

std::size_t HotLoops::NextFilledWord(std::size_t w) const {
  return NextSetWord(filledWords_.data(), filledWords_.size(), filled_.size(), w);
}

std::uint64_t HotLoops::BitsFrom(const std::uint64_t* words, std::size_t size, std::int64_t first) {
  if (first < 0) return first <= -64 ? 0 : words[0] << -first;
  const std::size_t k = static_cast<std::size_t>(first) >> 6;
  if (k >= size) return 0;
  const unsigned shift = static_cast<unsigned>(first & 63);
  const std::uint64_t high = k + 1 < size ? words[k + 1] : 0;
  return shift == 0 ? words[k] : (words[k] >> shift) | (high << (64 - shift));
}

void HotLoops::RecordRows::Take(const HotLoops& loops, std::span<const Seq> seqs, bool withMirrors) {
  // Every record gives one row: written in place (a push_back reloads the
  // vector's end at every row).
  held.resize(seqs.size());
  mirrored.resize(withMirrors ? seqs.size() : 0);
  const std::uint64_t** heldOut = held.data();
  const std::uint64_t** mirroredOut = mirrored.data();
  const auto add = [&](Seq seq) {
    *heldOut++ = loops.holders_[static_cast<std::size_t>(seq)].data();
    if (withMirrors) *mirroredOut++ = loops.holdersMirrored_[static_cast<std::size_t>(seq)].data();
  };
  if (seqs.size() <= kShortList) {
    // A short list reads all its rows anyway and stays in its own order.
    for (Seq seq : seqs) add(seq);
  } else {
    // Records held by the most entries first: they clear a word's bits
    // soonest. The list is put in the order of loops.byHolders_ by marking
    // its records' places there and reading the marks back, which costs a
    // few operations a record where sorting by the counts cost a heap's
    // compares. Example: byHolders_ = 7, 2, 9, 4 and the list 4, 9, 7:
    // places 3, 2 and 0 are marked, and the rows come as 7, 9, 4. A record
    // that entered the table since the order was renewed would come last
    // (callers renew it first, so none does; the rows stay complete).
    // (A byte per place: bits of one word would make each mark wait for
    // the last. A place below the order's size is always the record's
    // own: a renewal places every record of the table, and records only
    // enter it.)
    const std::vector<Seq>& order = loops.byHolders_;
    const std::size_t places = order.size();
    marks.resize((places + 63) & ~std::size_t{63}, 0);
    late.clear();
    late.reserve(seqs.size());  // (so that no mark is left behind by a throw)
    for (Seq seq : seqs) {
      const std::uint32_t place = loops.placeByHolders_[static_cast<std::size_t>(seq)];
      if (place < places)
        marks[place] = 1;
      else
        late.push_back(seq);
    }
    const std::uint64_t* const* heldByPlace = loops.heldByPlace_.data();
    const std::uint64_t* const* mirroredByPlace = loops.mirroredByPlace_.data();
    for (std::size_t w = 0; w < marks.size(); w += 64) {
      for (std::uint64_t bits = MarkedBytes(marks.data() + w); bits != 0; bits &= bits - 1) {
        const std::size_t place = w + static_cast<std::size_t>(std::countr_zero(bits));
        marks[place] = 0;
        *heldOut++ = heldByPlace[place];
        if (withMirrors) *mirroredOut++ = mirroredByPlace[place];
      }
    }
    for (Seq seq : late) add(seq);
  }
  words = loops.filled_.size();
}

void HotLoops::RenewHolderOrder() {
  if (byHolders_.size() == heldSeqs_.size() && ++byHoldersAge_ < kHolderOrderAge) return;
  byHoldersAge_ = 0;
  // (Sized first: a throw leaves the old order with its places and rows.)
  heldByPlace_.resize(heldSeqs_.size());
  mirroredByPlace_.resize(heldSeqs_.size());
  byHolders_ = heldSeqs_;
  std::stable_sort(byHolders_.begin(), byHolders_.end(), [this](Seq a, Seq b) {
    return holderCount_[static_cast<std::size_t>(a)] > holderCount_[static_cast<std::size_t>(b)];
  });
  for (std::size_t place = 0; place < byHolders_.size(); ++place) {
    const auto slot = static_cast<std::size_t>(byHolders_[place]);
    placeByHolders_[slot] = static_cast<std::uint32_t>(place);
    // (A row's storage stays where it is from the record's first entry on.)
    heldByPlace_[place] = holders_[slot].data();
    mirroredByPlace_[place] = holdersMirrored_[slot].data();
  }
}

void HotLoops::RecordRows::MissingBlock(const std::uint64_t* filled, std::size_t from,
                                        std::uint64_t (&block)[kBlockWords]) const {
  for (std::size_t i = 0; i < kBlockWords; ++i) block[i] = filled[i];
  // Long lists (hundreds of records) mostly clear a block after a few of
  // them, so they stop there; for short lists the test costs more than it saves.
  if (held.size() > kShortList) {
    MissingBlockLong(from, block);
    return;
  }
  for (const std::uint64_t* row : held) {
    const std::uint64_t* words = row + from;
    for (std::size_t i = 0; i < kBlockWords; ++i) block[i] &= ~words[i];
  }
}

void HotLoops::RecordRows::MissingBlockLong(std::size_t from, std::uint64_t (&block)[kBlockWords]) const {
  for (const std::uint64_t* row : held) {
    const std::uint64_t* words = row + from;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < kBlockWords; ++i) {
      block[i] &= ~words[i];
      any |= block[i];
    }
    if (any == 0) return;
  }
}

std::uint64_t HotLoops::RecordRows::MissingPairs(std::size_t w, std::int64_t first, std::uint64_t bits,
                                                 std::size_t fromRow, std::size_t toRow) const {
  for (std::size_t i = fromRow; i < toRow && bits != 0; ++i) bits &= ~(held[i][w] & BitsFrom(mirrored[i], words, first));
  return bits;
}

// Counts below 255 as bytes: bit i when own[i] + partCount < stored[i]. A
// sum that saturates at 255 is at least 255 and so never below a stored
// count, and an empty entry (0) is never above anything.
std::uint64_t HotLoops::FewerBytes(const std::uint8_t* own, const std::uint8_t* stored, std::uint8_t partCount) {
#if defined(__SSE2__)
  const __m128i part = _mm_set1_epi8(static_cast<char>(partCount));
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));  // unsigned order through a signed compare
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i owned = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + 16 * i));
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 16 * i));
    const __m128i total = _mm_adds_epu8(owned, part);
    const __m128i above = _mm_cmpgt_epi8(_mm_xor_si128(held, sign), _mm_xor_si128(total, sign));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(above)) & 0xFFFFu) << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (static_cast<unsigned>(own[i]) + partCount < stored[i]) bits |= std::uint64_t{1} << i;
  return bits;
#endif
}

// Counts held bit by bit, one bitmap per bit, so that 64 sums are compared
// at once: add partCount to the own counts with a ripple carry, then
// compare from the top bit down. Example with counts of two bits: own
// counts 1 and 2, partCount 1, stored counts 3 and 3: the sums are 2 and 3
// (no carry), and only the first is below 3.
std::uint64_t HotLoops::FewerWord(std::int64_t base, std::int64_t shift, std::uint32_t partCount) const {
  if (byteCounts_)
    return FewerBytes(byteCount_.data() + base, byteCount_.data() + base + shift, static_cast<std::uint8_t>(partCount));
  constexpr std::size_t kMaxBits = 64;
  std::uint64_t total[kMaxBits];
  const std::size_t bits = countBits_.size();
  std::uint64_t carry = 0;
  for (std::size_t b = 0; b < bits; ++b) {
    const std::uint64_t own = WordFrom(countBits_[b], base);
    if (((partCount >> b) & 1) != 0) {
      total[b] = ~(own ^ carry);
      carry = own | carry;
    } else {
      total[b] = own ^ carry;
      carry = own & carry;
    }
  }
  std::uint64_t below = 0;
  std::uint64_t equal = ~std::uint64_t{0};
  for (std::size_t b = bits; b-- > 0;) {
    const std::uint64_t stored = WordFrom(countBits_[b], base + shift);
    below |= equal & ~total[b] & stored;
    equal &= ~(total[b] ^ stored);
  }
  return below & ~carry;
}

// Loop a + 1 calls loop a + x + 2 through part x: decide, 64 own entries a
// at a time, which of those iterations are active, which store, and which
// call a hot loop. (Those that complete are the completion rule's.) The
// words are decided in slices, by the helpers too where the range is long,
// and acted on afterwards in increasing order.
void HotLoops::PartRule(std::int64_t x) {
  const std::int64_t lastOwn = reach_ - x - 2;
  if (lastOwn < 0) return;
  stats_.words += static_cast<std::uint64_t>(lastOwn / 64 + 1);
  const std::size_t first = NextFilledWord(0) & ~(kBlockWords - 1);
  const std::size_t end = (static_cast<std::size_t>(lastOwn) >> 6) + 1;
  if (first >= end) return;
  Decide(x, first, end, &HotLoops::DecidePart);
  ActOnPartHits(x);
}

void HotLoops::ActOnPartHits(std::int64_t x) {
  for (const Slice& slice : slices_) {
    stats_.tested += slice.tested;
    for (std::size_t k = slice.from; k < slice.from + slice.hits; ++k) {
      const WordHits& hit = hits_[k];
      const auto base = static_cast<std::int64_t>(hit.word << 6);
      for (std::uint64_t left = hit.first; left != 0; left &= left - 1) {
        const std::int64_t a = base + std::countr_zero(left);
        if (rules_.own) Push(x + 1, a);
        if (!rules_.part) continue;
        Push(a + 1, x);
        Heat(a + 1);
      }
      if (!rules_.part) continue;
      for (std::uint64_t left = hit.second; left != 0; left &= left - 1) Heat(base + std::countr_zero(left) + 1);
    }
  }
}

// Hits: `first` the direct iterations, `second` the other active ones from
// a cold loop into a loop that was hot when the pass began. (A loop that
// the same pass heats reaches its callers by spreading.)
void HotLoops::DecidePart(std::int64_t x, Slice& slice) {
  const std::int64_t lastOwn = reach_ - x - 2;
  const std::uint32_t partCount = count_[static_cast<std::size_t>(x)];
  const std::size_t lastWord = std::min(static_cast<std::size_t>(lastOwn) >> 6, slice.to - 1);
  // Counted here and written once: slices lie side by side in memory.
  std::size_t hits = 0;
  std::uint64_t tested = 0;
  WordHits* out = hits_.data() + slice.from;
  std::uint64_t block[kBlockWords];
  std::size_t from = NextFilledWord(slice.from) & ~(kBlockWords - 1);
  if (wide_ && (byteCounts_ || !wideCount_.empty())) {
    // The blocks whose every entry may be an own entry (below the word
    // holding lastOwn, unless lastOwn ends its word).
    WidePass pass;
    pass.filled = filled_.data();
    pass.filledWords = filledWords_.data();
    pass.filledWordsSize = filledWords_.size();
    pass.filledSize = filled_.size();
    pass.hot = hot_.data();
    pass.counts = byteCount_.data();
    pass.wideCounts = byteCounts_ ? nullptr : wideCount_.data();
    pass.rows = rows_.held.data();
    pass.rowCount = rows_.held.size();
    pass.longList = rows_.held.size() > RecordRows::kShortList;
    pass.x = x;
    pass.partCount = partCount;
    pass.missing = missing_.data();
    const std::size_t end = std::min(static_cast<std::size_t>(lastOwn + 1) >> 6, slice.to);
    from = DecidePartWide(pass, from, end, out, hits, tested);
  }
  for (; from <= lastWord; from = NextFilledWord(from + kBlockWords) & ~(kBlockWords - 1)) {
    // The own entries that miss L, a block of words at a time (the compiler
    // turns these loops into vector operations); then the words left over
    // one by one.
    rows_.MissingBlock(filled_.data() + from, from, block);
    for (std::size_t i = 0; i < kBlockWords && from + i <= lastWord; ++i) {
      const std::size_t w = from + i;
      const auto base = static_cast<std::int64_t>(w << 6);
      std::uint64_t active = block[i];
      if (lastOwn - base < 63) active &= (std::uint64_t{2} << (lastOwn - base)) - 1;
      missing_[w] = active;
      if (active == 0) continue;
      ++tested;
      // Into an empty entry every iteration stores; the counts decide the rest.
      // (Iterations that complete are found by the completion rule, which
      // meets the same three entries.)
      const std::uint64_t direct = active & (~WordFrom(filled_, base + x + 1) | FewerWord(base, x + 1, partCount));
      const std::uint64_t heat = active & ~direct & WordFrom(hot_, base + x + 2) & ~WordFrom(hot_, base + 1);
      if ((direct | heat) != 0) out[hits++] = WordHits{w, direct, heat};
    }
  }
  slice.hits = hits;
  slice.tested = tested;
}

// Hits: `first` the entries a of the word that make a disjoint pair with
// b = pairSum - a, both missing L (a < b).
void HotLoops::DecidePairs(std::int64_t x, Slice& slice) {
  const std::int64_t pairSum = target_ - x - 3;
  const std::int64_t half = std::min(pairSum / 2, reach_ - 1);
  // The part rule left missing_ holding the filled entries up to pairSum
  // (its last own entry) that miss L; the words it did not write were
  // never filled, and so stay zero. For the 64 entries a from 64w, bit j
  // of the word whose bit k is entry pairSum - 64w - 63 + k, reversed, is
  // entry b = pairSum - 64w - j. Example: pairSum 100, w 0: the word
  // holds entries 37 to 100, and reversed, bit 0 is entry 100 and bit 63
  // is entry 37.
  std::size_t hits = 0;
  std::uint64_t tested = 0;
  WordHits* out = hits_.data() + slice.from;
  // The candidates of eight words at once where every entry of them lies
  // at or below the half (their partners then lie from word 7 on).
  const std::size_t wideEnd = wide_ ? std::min(slice.to, static_cast<std::size_t>(half + 1) >> 6) : 0;
  std::uint64_t lanes[kBlockWords];
  for (std::size_t w = slice.from; w < slice.to; ++w) {
    if (w + kBlockWords <= wideEnd) {
      for (unsigned left = PairCandidatesWide(missing_.data(), w, pairSum, lanes); left != 0; left &= left - 1) {
        const unsigned lane = static_cast<unsigned>(std::countr_zero(left));
        const std::uint64_t pairs = DisjointPairs(w + lane, pairSum, lanes[lane], tested);
        if (pairs != 0) out[hits++] = WordHits{w + lane, pairs, 0};
      }
      w += kBlockWords - 1;
      continue;
    }
    if (missing_[w] == 0) continue;  // (a long list misses few entries)
    const auto base = static_cast<std::int64_t>(w << 6);
    std::uint64_t bits = missing_[w] & Reversed(BitsFrom(missing_, pairSum - base - 63));
    if (half - base < 63) bits &= (std::uint64_t{2} << (half - base)) - 1;
    const std::uint64_t pairs = DisjointPairs(w, pairSum, bits, tested);
    if (pairs != 0) out[hits++] = WordHits{w, pairs, 0};
  }
  slice.hits = hits;
  slice.tested = tested;
}

// Of the candidates `bits` of word w (entries a and pairSum - a both
// missing L), those whose two entries are disjoint.
std::uint64_t HotLoops::DisjointPairs(std::size_t w, std::int64_t pairSum, std::uint64_t bits,
                                      std::uint64_t& tested) const {
  const auto base = static_cast<std::int64_t>(w << 6);
  std::uint64_t pairs = 0;
  for (; bits != 0; bits &= bits - 1) {
    const std::int64_t a = base + std::countr_zero(bits);
    const std::int64_t b = pairSum - a;
    if (b == a) continue;
    ++tested;
    if (DisjointEntries(a, b)) pairs |= bits & -bits;
  }
  return pairs;
}

void HotLoops::Decide(std::int64_t x, std::size_t first, std::size_t end, DecideFn decide) {
  const std::size_t words = end - first;
  std::size_t slices = 1;
  if (pool_ != nullptr && words >= parallelFromWords_) {
    // Words differ in cost (low entries hold few records, and miss the
    // stored list more often), so the slices are taken in turn from a
    // counter, four per thread.
    slices = std::min<std::size_t>(4 * pool_->Parts(), std::max<std::size_t>(words / kBlockWords, 1));
  }
  // Whole blocks per slice, so that no two slices write the same word.
  const std::size_t step = ((words + slices - 1) / slices + kBlockWords - 1) & ~(kBlockWords - 1);
  slices = (words + step - 1) / step;
  slices_.resize(slices);
  for (std::size_t k = 0; k < slices; ++k) {
    const std::size_t from = first + k * step;
    slices_[k] = Slice{from, std::min(from + step, end), 0, 0};
  }
  RunSlices(x, decide);
}

void HotLoops::RunSlices(std::int64_t x, DecideFn decide) {
  if (slices_.size() == 1) {
    (this->*decide)(x, slices_[0]);
    return;
  }
  job_.loops = this;
  job_.x = x;
  job_.decide = decide;
  job_.next.store(0, std::memory_order_relaxed);
  pool_->Run(&HotLoops::RunJob, &job_);
}

void HotLoops::RunJob(void* context) noexcept {
  Job& job = *static_cast<Job*>(context);
  const std::size_t slices = job.loops->slices_.size();
  for (std::size_t k = job.next.fetch_add(1, std::memory_order_relaxed); k < slices;
       k = job.next.fetch_add(1, std::memory_order_relaxed))
    (job.loops->*job.decide)(job.x, job.loops->slices_[k]);
}

// The calls into loop target - x - 1 now complete where T[x] misses both
// their entries a and b, a + b = target - x - 3.
void HotLoops::CompletionRule(std::int64_t x) {
  const std::int64_t pairSum = target_ - x - 3;
  // (A negative pair sum has no pairs; pairSum / 2 would round it to 0.)
  const std::int64_t half = pairSum < 0 ? -1 : std::min(pairSum / 2, reach_ - 1);
  stats_.words += static_cast<std::uint64_t>(std::max<std::int64_t>(half, 0) / 64 + 1);
  const std::size_t endWord = half >= 0 ? WordsFor(half + 1) : 0;
  if (endWord == 0) return;
  Decide(x, 0, endWord, &HotLoops::DecidePairs);
  ActOnPairHits(x);
}

void HotLoops::ActOnPairHits(std::int64_t x) {
  const std::int64_t pairSum = target_ - x - 3;
  for (const Slice& slice : slices_) {
    stats_.tested += slice.tested;
    for (std::size_t k = slice.from; k < slice.from + slice.hits; ++k) {
      const auto base = static_cast<std::int64_t>(hits_[k].word << 6);
      for (std::uint64_t left = hits_[k].first; left != 0; left &= left - 1) {
        const std::int64_t a = base + std::countr_zero(left);
        CompleteWith(x, a, pairSum - a);
      }
    }
  }
}

bool HotLoops::PlanByIndex(std::int64_t x) {
  if (!index_.Enabled() || indexUse_ == IndexUse::kNever) return false;
  const std::int64_t lastOwn = reach_ - x - 2;
  if (lastOwn < 0) return false;  // no rule has anything to do
  // What the pass would read (record rows times words) against the
  // index's groups and the members in them, each divided among the
  // threads where it is long enough to share.
  constexpr std::uint64_t kGroupCost = 4;
  constexpr std::uint64_t kMemberCost = 12;
  constexpr unsigned kMostSliceBits = 4;  // 16 slices, four per thread
  const std::uint64_t signature = signature_[static_cast<std::size_t>(x)];
  const std::uint64_t parts = pool_ != nullptr ? pool_->Parts() : 1;
  const auto words = static_cast<std::uint64_t>(lastOwn / 64 + 1);
  std::uint64_t pass = words * std::max<std::uint32_t>(count_[static_cast<std::size_t>(x)], 1);
  if (words >= parallelFromWords_) pass /= parts;
  const std::uint64_t groups = index_.Groups(signature) * kGroupCost;
  if (indexUse_ == IndexUse::kByCost && groups / parts >= pass) return false;
  const unsigned sliceBits = pool_ != nullptr ? index_.SliceBits(signature, kMostSliceBits) : 0;
  const std::size_t slices = std::size_t{1} << sliceBits;
  indexOffsets_.resize(slices + 1);
  indexOffsets_[0] = 0;
  for (std::size_t k = 0; k < slices; ++k)
    indexOffsets_[k + 1] = indexOffsets_[k] + index_.Members(signature, sliceBits, k);
  const std::size_t members = indexOffsets_.back();
  // (A member is about half a word's work of a pass, hence the threshold.)
  const bool shared = sliceBits > 0 && members >= parallelFromWords_ / 2;
  const std::uint64_t look = (groups + members * kMemberCost) / (shared ? 2 : 1);
  if (indexUse_ == IndexUse::kByCost && look >= pass) return false;
  indexSliceBits_ = shared ? sliceBits : 0;
  if (!shared) indexOffsets_.assign({0, members});
  return true;
}

void HotLoops::DecideByIndex(std::int64_t x, Slice& slice) {
  const auto slot = static_cast<std::size_t>(x);
  const std::int64_t lastOwn = reach_ - x - 2;
  const std::uint64_t signature = signature_[slot];
  const std::uint32_t partCount = count_[slot];
  const bool pairs = rules_.completion && CanComplete();
  const std::int64_t pairSum = target_ - x - 3;
  const std::int64_t half = pairSum < 0 ? -1 : std::min(pairSum / 2, reach_ - 1);
  std::int64_t* partOut = indexHits_.data() + slice.to;
  std::int64_t* pairOut = pairHits_.data() + slice.to;
  std::size_t partHits = 0;
  std::size_t pairHits = 0;
  std::uint64_t tested = 0;
  index_.ForEachDisjoint(signature, indexSliceBits_, slice.from, [&](std::int64_t a, std::uint32_t ownCount) {
    if (a > lastOwn) return;
    ++tested;
    // (The counts as bytes, where kept, are a quarter of the memory to read.)
    const auto own = static_cast<std::size_t>(a);
    const std::uint32_t stored = byteCounts_ ? byteCount_[own + slot + 1] : count_[own + slot + 1];
    if (stored == 0 || ownCount + partCount < stored)
      partOut[partHits++] = 2 * a;
    else if (Hot(a + x + 2) && !Hot(a + 1))
      partOut[partHits++] = 2 * a + 1;
    // (Where completions are possible the last own entry is pairSum, so b
    // lies in the part rule's range too.)
    if (pairs && a <= half) {
      const std::int64_t b = pairSum - a;
      if (b != a && TestBit(filled_, b) &&
          (signature_[static_cast<std::size_t>(b)] & (signature | signature_[own])) == 0)
        pairOut[pairHits++] = a;
    }
  });
  slice.hits = partHits;
  slice.pairs = pairHits;
  slice.tested = tested;
}

// The same decisions as DecidePart and DecidePairs, entry by entry for the
// entries that miss L, which the index lists without reading the others;
// the hits are then acted on in the same order.
void HotLoops::RulesByIndex(std::int64_t x) {
  ++stats_.indexed;
  stats_.words += index_.Groups(signature_[static_cast<std::size_t>(x)]);
  // At most one hit of each kind per member.
  indexHits_.resize(indexOffsets_.back());
  pairHits_.resize(indexOffsets_.back());
  slices_.resize(indexOffsets_.size() - 1);
  for (std::size_t k = 0; k < slices_.size(); ++k) slices_[k] = Slice{k, indexOffsets_[k], 0, 0};
  RunSlices(x, &HotLoops::DecideByIndex);
  // The slices' hits side by side (each moves down, never past another's).
  std::size_t partHits = 0;
  std::size_t pairHits = 0;
  std::uint64_t tested = 0;
  for (const Slice& slice : slices_) {
    std::copy_n(indexHits_.begin() + static_cast<std::ptrdiff_t>(slice.to), slice.hits,
                indexHits_.begin() + static_cast<std::ptrdiff_t>(partHits));
    std::copy_n(pairHits_.begin() + static_cast<std::ptrdiff_t>(slice.to), slice.pairs,
                pairHits_.begin() + static_cast<std::ptrdiff_t>(pairHits));
    partHits += slice.hits;
    pairHits += slice.pairs;
    tested += slice.tested;
  }
  // In increasing order of the words, as a pass finds them.
  const auto byWord = [this](std::vector<std::int64_t>& found, std::size_t count, unsigned kindBits,
                             std::uint64_t tested) {
    std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t words = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t hit = found[i];
      const std::int64_t a = hit >> kindBits;
      const auto w = static_cast<std::size_t>(a) >> 6;
      if (words == 0 || hits_[words - 1].word != w) hits_[words++] = WordHits{w, 0, 0};
      WordHits& word = hits_[words - 1];
      ((hit & 1) != 0 && kindBits != 0 ? word.second : word.first) |= std::uint64_t{1} << (a & 63);
    }
    slices_.assign(1, Slice{0, 0, words, tested});
  };
  byWord(indexHits_, partHits, 1, tested);
  ActOnPartHits(x);
  if (!rules_.completion || !CanComplete()) return;
  byWord(pairHits_, pairHits, 0, 0);
  ActOnPairHits(x);
}

// Entries x, a and b are filled, pairwise disjoint, and add up to the
// target (x + a + b = target - 3): each of the six iterations joining two
// of them calls the loop whose completion test takes the third.
void HotLoops::CompleteWith(std::int64_t x, std::int64_t a, std::int64_t b) {
  Push(a + 1, b);
  Heat(a + 1);
  Push(b + 1, a);
  Heat(b + 1);
  // Those of loop x + 1 (own rule) and those into part x (part rule).
  if (rules_.own) {
    Push(x + 1, a);
    Push(x + 1, b);
  }
  if (rules_.part) {
    Push(a + 1, x);
    Push(b + 1, x);
  }
}

// Only the records that leave or enter entry x change their holder bits:
// most of a new list was in the list it replaces (300 amounts up to 1,000:
// 45 of the 49 million records replaced came back). Where the entries'
// record bitmaps are kept, the new list's bitmap is built and XORed with
// the entry's: the bits set are the records that changed. Example: places
// 0 (4), 1 (9), 2 (7) held, replaced by 9, 2 (place 3): 0111 becomes 1010,
// XOR 1101: 4 and 7 leave, 2 enters, 9 stays. A list joined from two
// filled entries has the OR of their bitmaps (their records have places).
// False, before anything changed, when a record entering the table finds
// no place left.
bool HotLoops::FlipChangedRecordsByBits(std::int64_t x, std::span<const Seq> seqs, std::int64_t first,
                                        std::int64_t second) {
  if (recordWords_ == 0) return false;
  if (first >= 0 && second >= 0) {
    const std::uint64_t* a = recordBits_.data() + static_cast<std::size_t>(first) * recordWords_;
    const std::uint64_t* b = recordBits_.data() + static_cast<std::size_t>(second) * recordWords_;
    newRecordBits_.resize(recordWords_);
    for (std::size_t w = 0; w < recordWords_; ++w) newRecordBits_[w] = a[w] | b[w];
    FlipRecordBitsTo(x);
    return true;
  }
  std::size_t unplaced = 0;
  for (Seq seq : seqs) unplaced += recordBitOf_[static_cast<std::size_t>(seq)] == kNoPlace ? 1 : 0;
  if (heldSeqs_.size() + unplaced > recordWords_ * 64) {
    // AddHeldSeq will drop the bitmaps: read the replaced list from them
    // first, for the marks.
    replaced_.clear();
    const std::uint64_t* held = recordBits_.data() + static_cast<std::size_t>(x) * recordWords_;
    for (std::size_t w = 0; w < recordWords_; ++w)
      for (std::uint64_t bits = held[w]; bits != 0; bits &= bits - 1)
        replaced_.push_back(heldSeqs_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
    return false;
  }
  newRecordBits_.assign(recordWords_, 0);
  for (Seq seq : seqs) {
    // A record entering the table gets its place here.
    if (recordBitOf_[static_cast<std::size_t>(seq)] == kNoPlace) SetRecordBit(seq, x, true);
    const std::uint32_t place = recordBitOf_[static_cast<std::size_t>(seq)];
    newRecordBits_[place >> 6] |= std::uint64_t{1} << (place & 63);
  }
  FlipRecordBitsTo(x);
  return true;
}

// Entry x's record bitmap becomes newRecordBits_, and the records whose
// bits change get or lose their holder bits.
void HotLoops::FlipRecordBitsTo(std::int64_t x) {
  std::uint64_t* held = recordBits_.data() + static_cast<std::size_t>(x) * recordWords_;
  for (std::size_t w = 0; w < recordWords_; ++w) {
    for (std::uint64_t changed = held[w] ^ newRecordBits_[w]; changed != 0; changed &= changed - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(changed));
      SetRecordBit(heldSeqs_[w * 64 + bit], x, ((newRecordBits_[w] >> bit) & 1) != 0);
    }
    held[w] = newRecordBits_[w];
  }
}

// Where each record has its own signature bit, the records that changed
// are the bits in which the old and new signatures differ. Example: bits
// 0 (4), 1 (9), 2 (7) and 3 (2): 9, 7, 4 is 0111, replaced by 9, 2, 1010;
// XOR 1101: 4 and 7 leave, 2 enters.
bool HotLoops::FlipChangedRecordsBySignatures(std::int64_t x) {
  if (seqOfBit_.empty()) return false;
  const auto slot = static_cast<std::size_t>(x);
  const std::uint64_t before = count_[slot] != 0 ? signature_[slot] : 0;
  const std::uint64_t after = table_->Signature(x);
  for (std::uint64_t changed = before ^ after; changed != 0; changed &= changed - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(changed));
    SetRecordBit(seqOfBit_[bit], x, ((after >> bit) & 1) != 0);
  }
  return true;
}

// The same without record bitmaps, from replaced_ (the copy BeforeStore
// made, or the list read back from the bitmaps about to be dropped): the
// new list is marked; a replaced record found marked stays and loses its
// mark, and the new records still marked are those that enter. Example:
// 4, 9, 7 replaced by 9, 2: marks 9 and 2; 4 and 7 leave, 9 stays; 2
// enters. (No record bitmap is left to update: the store that reads them
// back brings more records than they have places, so they are dropped.)
void HotLoops::FlipChangedRecordsByMarks(std::int64_t x, std::span<const Seq> seqs) {
  // (A byte per Seq: bits of one word would make each mark wait for the last.)
  const auto mark = [this](Seq seq) -> std::uint8_t& { return seqMarks_[static_cast<std::size_t>(seq)]; };
  for (Seq seq : seqs) mark(seq) = 1;
  for (Seq seq : replaced_) {
    if (mark(seq) != 0)
      mark(seq) = 0;
    else
      SetRecordBit(seq, x, false);
  }
  for (Seq seq : seqs) {
    if (mark(seq) == 0) continue;
    mark(seq) = 0;
    SetRecordBit(seq, x, true);
  }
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

void HotLoops::BeginRun(Run& run) {
  run.deferredFrom = deferred_.size();
  run.visitedFrom = visited_.size();
  run.heatedFrom = heatLog_.size();
  ++openRuns_;
}

std::int64_t HotLoops::Scan(std::int64_t sum, std::int64_t from, std::int64_t upTo) const {
  // A part into a hot loop often lies close to where the scan starts, and
  // the words find it at once; the index reads its whole look however near
  // the answer is. So only the range past a first stretch of words may go
  // through the index, and only where that range is long: on a short one
  // weighing the index costs about as much as the words it could save.
  // (Where the index is always used, the stretch is one word and any range
  // past it will do, so that the small tables of the tests take both ways.)
  constexpr std::int64_t kIndexFromParts = 65536;
  const bool always = indexUse_ == IndexUse::kAlways;
  const std::int64_t firstEnd = from + (always ? 64 : 4096) - 1;
  if (upTo - firstEnd < (always ? 1 : kIndexFromParts) || !index_.Enabled() || indexUse_ == IndexUse::kNever)
    return ScanWords(sum, from, upTo);
  const std::int64_t first = ScanWords(sum, from, firstEnd);
  if (first >= 0) return first;
  std::int64_t found = -1;
  if (ScanByIndex(sum, firstEnd + 1, upTo, found)) return found;
  return ScanWords(sum, firstEnd + 1, upTo);
}

std::int64_t HotLoops::ScanWords(std::int64_t sum, std::int64_t from, std::int64_t upTo) const {
  if (from > upTo) return -1;
  constexpr std::int64_t kJumpFromParts = 1024;
  const std::span<const Seq> ownSeqs = table_->Seqs(sum - 1);
  // Parts a block of words at a time from an aligned start, so that only
  // the hot loops' bits need a shift. Filled parts into hot loops are rare
  // (one word in fifty on 30 amounts up to 100,000, though most words call
  // some hot loop), so a block is first tested as a whole.
  const std::int64_t offset = sum + 1;  // part p calls loop p + offset
  const auto shift = static_cast<unsigned>(offset & 63);
  // Where each entry's records are known exactly, the first few parts of
  // a block are tested one by one against the own entry's set, a load or
  // two each, and the rows are read only for the rest. The sets are read
  // at random, a short list's few rows in order: where the sets far
  // outgrow the cache (30 amounts up to 1,000,000: 55 MB of signatures,
  // lists of about 15 records), only long lists take them. Elsewhere they
  // cost nothing measurable, and save most where lists are long (300
  // amounts up to 1,000).
  constexpr std::uint64_t kCachedSetBytes = std::uint64_t{16} << 20;
  std::size_t setWords = exactSignatures_ ? 1 : recordWords_;
  const bool cached = static_cast<std::uint64_t>(reach_) * setWords * sizeof(std::uint64_t) <= kCachedSetBytes;
  if (!cached && ownSeqs.size() <= RecordRows::kShortList) setWords = 0;
  const std::uint64_t* sets = setWords == 0 ? nullptr : exactSignatures_ ? signature_.data() : recordBits_.data();
  const std::uint64_t* ownSet = sets == nullptr ? nullptr : sets + static_cast<std::size_t>(sum - 1) * setWords;
  const auto disjointFromOwn = [&](std::int64_t part) {
    return SetsDisjoint(sets + static_cast<std::size_t>(part) * setWords, ownSet, setWords);
  };
  WideScan wideScan;
  if (wide_) {
    wideScan.hot = hot_.data();
    wideScan.filled = filled_.data();
    wideScan.holders = holders_.data();
    wideScan.ownSeqs = ownSeqs.data();
    wideScan.ownCount = ownSeqs.size();
    wideScan.offset = offset;
    wideScan.sets = sets;
    wideScan.setWords = setWords;
    wideScan.ownSet = ownSet;
  }
  for (std::int64_t start = from & ~std::int64_t{63}; start <= upTo;) {
    auto w = static_cast<std::size_t>(start) >> 6;
    if (filled_[w] == 0) {
      // No part here: on to the next filled word, without reading hot loops.
      w = NextFilledWord(w);
      start = static_cast<std::int64_t>(w << 6);
      if (start > upTo) return -1;
    }
    const std::size_t n = std::min<std::size_t>(kBlockWords, static_cast<std::size_t>((upTo - start) >> 6) + 1);
    if (wide_ && upTo - start >= 511) {
      // A whole block below upTo, with vectors: the same steps as below.
      const ScanHit hit =
          ScanBlockWide(wideScan, w, start < from ? ~std::uint64_t{0} << (from - start) : ~std::uint64_t{0});
      if (hit.part >= 0) return start + hit.part;
      if (!hit.anyHot && upTo - start > kJumpFromParts) {
        const std::int64_t next = hotIndex_.Next(start + offset + 512, upTo + offset);
        if (next < 0) return -1;
        start = (next - offset) & ~std::int64_t{63};
      } else {
        start += 512;
      }
      continue;
    }
    const std::uint64_t* hot = hot_.data() + (static_cast<std::size_t>(start + offset) >> 6);
    std::uint64_t calls[kBlockWords];
    std::uint64_t anyHot = 0;
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
      calls[i] = shift == 0 ? hot[i] : (hot[i] >> shift) | (hot[i + 1] << (64 - shift));
      anyHot |= calls[i];
    }
    if (start < from) calls[0] &= ~std::uint64_t{0} << (from - start);
    for (std::size_t i = 0; i < n; ++i) {
      calls[i] &= filled_[w + i];
      any |= calls[i];
    }
    if (anyHot == 0 && upTo - start > kJumpFromParts) {
      // Hot loops are few here: jump to the next one instead of reading the
      // cold words between (on a short stretch reading them is cheaper).
      const std::int64_t next = hotIndex_.Next(start + offset + static_cast<std::int64_t>(n << 6), upTo + offset);
      if (next < 0) return -1;
      start = (next - offset) & ~std::int64_t{63};
      continue;
    }
    if (any != 0) {
      unsigned tests = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits = calls[i];
        const std::int64_t first = start + static_cast<std::int64_t>(i << 6);
        if (upTo - first < 63) bits &= (std::uint64_t{2} << (upTo - first)) - 1;
        for (; sets != nullptr && bits != 0 && tests < kMostSetTests; bits &= bits - 1, ++tests)
          if (disjointFromOwn(first + std::countr_zero(bits))) return first + std::countr_zero(bits);
        for (std::size_t r = 0; r < ownSeqs.size() && bits != 0; ++r)
          bits &= ~holders_[static_cast<std::size_t>(ownSeqs[r])][w + i];
        if (bits != 0) return first + std::countr_zero(bits);
      }
    }
    start += static_cast<std::int64_t>(n << 6);
  }
  return -1;
}

// The run's active parts are the filled entries that miss its own entry's
// records: where signatures are exact the index lists them without
// reading the words of the others, and the first of them in the range
// whose loop is hot is the scan's answer. Example: loop 301 (own entry
// 300) scanning parts 0 to 500,000 reads the groups whose key misses
// entry 300's records, say 700 groups with 500 members, instead of 7,800
// words of hot loops and filled entries; each member in the range is
// tested for a hot loop at part + 302.
bool HotLoops::ScanByIndex(std::int64_t sum, std::int64_t from, std::int64_t upTo, std::int64_t& found) const {
  // A word of hot loops and one of filled entries, read in order, cost
  // about a twentieth of a member, whose hot loop is read at random.
  constexpr std::uint64_t kGroupCost = 8;
  constexpr std::uint64_t kMemberCost = 16;
  constexpr std::uint64_t kWordCost = 1;
  const std::uint64_t signature = signature_[static_cast<std::size_t>(sum - 1)];
  const auto words = static_cast<std::uint64_t>((upTo - from) / 64 + 1);
  const std::uint64_t groups = index_.Groups(signature) * kGroupCost;
  if (indexUse_ == IndexUse::kByCost &&
      (groups >= words * kWordCost || groups + index_.Members(signature) * kMemberCost >= words * kWordCost))
    return false;
  const std::int64_t offset = sum + 1;  // part p calls loop p + offset
  found = -1;
  index_.ForEachDisjoint(signature, [&](std::int64_t part, std::uint32_t) {
    if (part >= from && part <= upTo && (found < 0 || part < found) && Hot(part + offset)) found = part;
  });
  return true;
}

std::int64_t HotLoops::Next(std::int64_t sum, std::int64_t from) {
  const std::int64_t last = LastPart(sum);
  if (!TestBit(queued_, sum)) {
    // Nothing queued (most runs): only the scan can name a part.
    const std::int64_t scanned = from <= last ? Scan(sum, from, last) : -1;
    if (scanned >= 0) visited_.push_back(scanned);
    return scanned;
  }
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  for (;;) {
    // Parts put on the heap behind the run's position wait for its next run.
    while (!heap.empty() && heap.front() < from) {
      deferred_.push_back(heap.front());
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    const std::int64_t queued = heap.empty() ? last + 1 : std::min(heap.front(), last + 1);
    if (from < queued) {
      const std::int64_t scanned = Scan(sum, from, queued - 1);
      if (scanned >= 0) {
        visited_.push_back(scanned);
        return scanned;
      }
    }
    if (queued > last) {
      if (heap.empty()) SetQueued(sum, false);
      return -1;
    }
    while (!heap.empty() && heap.front() == queued) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    // A part queued when it was direct may have stopped being so since
    // (deeper stores filled what it would store); then, calling a loop
    // that is not hot, it does nothing.
    if (Active(sum, queued) && (Hot(sum + queued + 1) || Direct(sum - 1, queued))) {
      visited_.push_back(queued);
      return queued;
    }
    from = queued + 1;
  }
}

void HotLoops::EndRun(std::int64_t sum, Run& run) {
  if (run.deferredFrom < deferred_.size()) {
    std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
    for (std::size_t i = run.deferredFrom; i < deferred_.size(); ++i) {
      heap.push_back(deferred_[i]);
      std::push_heap(heap.begin(), heap.end(), std::greater<>());
    }
    SetQueued(sum, true);
    deferred_.resize(run.deferredFrom);
  }
  // Whether an active part now calls a hot loop. The parts the run passed
  // over called cold loops then, and stay as they were (every store during
  // the run lies ahead of its position), so only the visited parts and
  // those into loops heated since the run began can; when more loops were
  // heated than the loop has words of parts, one scan is cheaper.
  bool callsHot = false;
  const std::int64_t last = LastPart(sum);
  // A logged loop that has cooled since matters to no open run: were it
  // heated again, it would be logged again. Most cool soon after they are
  // heated, so dropping them here keeps the log short for the runs around.
  std::size_t kept = run.heatedFrom;
  for (std::size_t i = run.heatedFrom; i < heatLog_.size(); ++i)
    if (Hot(heatLog_[i])) heatLog_[kept++] = heatLog_[i];
  heatLog_.resize(kept);
  const std::size_t heatedNow = heatLog_.size() - run.heatedFrom;
  if (last >= 0 && heatedNow > static_cast<std::size_t>(last / 64 + 1)) {
    callsHot = Scan(sum, 0, last) >= 0;
  } else {
    for (std::size_t i = run.visitedFrom; i < visited_.size() && !callsHot; ++i)
      callsHot = Hot(sum + visited_[i] + 1) && Active(sum, visited_[i]);
    for (std::size_t i = run.heatedFrom; i < heatLog_.size() && !callsHot; ++i) {
      const std::int64_t called = heatLog_[i];
      const std::int64_t part = called - sum - 1;
      callsHot = part >= 0 && part <= last && Hot(called) && Active(sum, part);
    }
  }
  visited_.resize(run.visitedFrom);
  if (--openRuns_ == 0) heatLog_.clear();
  if (rules_.cool && !callsHot && (!TestBit(queued_, sum) || heaps_[static_cast<std::size_t>(sum)].empty())) {
    hot_[static_cast<std::size_t>(sum) >> 6] &= ~(std::uint64_t{1} << (sum & 63));
    hotIndex_.Reset(sum);
    if (Filled(sum - 1)) SetCold(sum - 1, true);
    const std::int64_t mirror = reach_ - sum;
    hotMirrored_[static_cast<std::size_t>(mirror) >> 6] &= ~(std::uint64_t{1} << (mirror & 63));
    ++stats_.cooled;
  } else if (spreadAfterRun_[static_cast<std::size_t>(sum)] != 0 && Hot(sum)) {
    heating_.push_back(sum);
    Spread();
  }
  spreadAfterRun_[static_cast<std::size_t>(sum)] = 0;
}

std::string HotLoops::VerifyRecords() const {
  // Every listed record has its holder bit, mirrored, and nothing else does:
  // each record's bits and count are as many as the entries listing it.
  std::vector<std::uint32_t> listing(holderCount_.size(), 0);
  for (std::int64_t k = 0; k < reach_; ++k) {
    for (Seq seq : table_->Seqs(k)) {
      const auto slot = static_cast<std::size_t>(seq);
      ++listing[slot];
      const std::int64_t mirror = reach_ - 1 - k;
      if (holders_[slot].empty() || !TestBit(holders_[slot], k) || holdersMirrored_[slot].empty() ||
          (holdersMirrored_[slot][static_cast<std::size_t>(mirror) >> 6] >> (mirror & 63) & 1) == 0)
        return "entry " + Decimal(k) + " holds record " + Decimal(seq) + " without its holder bits";
    }
  }
  const auto ones = [](const auto& words) {
    std::uint64_t n = 0;
    for (std::uint64_t word : words) n += static_cast<std::uint64_t>(std::popcount(word));
    return n;
  };
  for (std::size_t slot = 0; slot < listing.size(); ++slot) {
    if (holderCount_[slot] != listing[slot] || ones(holders_[slot]) != listing[slot] ||
        ones(holdersMirrored_[slot]) != listing[slot])
      return "record " + Decimal(static_cast<std::int64_t>(slot)) + " has holder bits of entries that do not hold it";
  }
  if (recordWords_ != 0) {
    std::vector<std::uint64_t> expected(recordWords_);
    for (std::int64_t k = 0; k < reach_; ++k) {
      std::fill(expected.begin(), expected.end(), 0);
      for (Seq seq : table_->Seqs(k)) {
        const std::uint32_t place = recordBitOf_[static_cast<std::size_t>(seq)];
        if (place == kNoPlace) return "entry " + Decimal(k) + " holds a record without a place";
        expected[place >> 6] |= std::uint64_t{1} << (place & 63);
      }
      const std::uint64_t* bits = recordBits_.data() + static_cast<std::size_t>(k) * recordWords_;
      if (!std::equal(expected.begin(), expected.end(), bits))
        return "entry " + Decimal(k) + "'s records are not mirrored";
    }
  }
  return "";
}

std::string HotLoops::Verify() const {
  if (!deferred_.empty() || !visited_.empty()) return "runs are left open";
  if (!heating_.empty()) return "heat is left to spread";
  for (std::int64_t k = 0; k < reach_; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    if (count_[slot] != table_->Count(k) || (count_[slot] != 0 && signature_[slot] != table_->Signature(k)))
      return "entry " + Decimal(k) + " is not mirrored";
    if (TestBit(coldFilled_, k) != (Filled(k) && !Hot(k + 1)) || coldIndex_.Test(k) != TestBit(coldFilled_, k))
      return "entry " + Decimal(k) + " is not listed as it is (filled with a cold loop, or not)";
  }
  if (index_.Enabled()) {
    std::uint64_t filled = 0;
    for (std::int64_t k = 0; k < reach_; ++k) {
      if (!Filled(k)) continue;
      ++filled;
      if (!index_.Holds(k, signature_[static_cast<std::size_t>(k)], count_[static_cast<std::size_t>(k)]))
        return "entry " + Decimal(k) + " is not in the disjoint index as it is";
    }
    if (filled != index_.Size()) return "the disjoint index holds entries that are not filled";
  }
  if (std::string records = VerifyRecords(); !records.empty()) return records;
  std::vector<char> quiet(static_cast<std::size_t>(reach_) + 2, 1);
  for (std::int64_t sum = reach_; sum >= 1; --sum) {
    if (!Filled(sum - 1)) continue;
    const auto slot = static_cast<std::size_t>(sum);
    const std::vector<std::int64_t>& heap = heaps_[slot];
    const bool hot = Hot(sum);
    if (!hot && !heap.empty()) return "loop " + Decimal(sum) + " is cold with work queued";
    if (!heap.empty() && !TestBit(queued_, sum)) return "loop " + Decimal(sum) + " has work queued but unmarked";
    for (std::int64_t part = 0; part <= LastPart(sum); ++part) {
      if (!Active(sum, part)) continue;
      const std::int64_t called = sum + part + 1;
      const std::string where = "iteration " + Decimal(part) + " of loop " + Decimal(sum);
      if (Direct(sum - 1, part)) {
        quiet[slot] = 0;
        if (std::find(heap.begin(), heap.end(), part) == heap.end())
          return "direct " + where + " is not queued";
      } else if (!quiet[static_cast<std::size_t>(called)]) {
        quiet[slot] = 0;
      }
      if (!hot && Hot(called)) return "cold loop " + Decimal(sum) + " calls hot loop " + Decimal(called);
    }
    if (!hot && !quiet[slot]) return "cold loop " + Decimal(sum) + " would do something";
  }
  return {};
}

}  // namespace targetsum
