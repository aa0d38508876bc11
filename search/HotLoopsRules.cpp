// The part and completion rules of a store: passes over the words of the
// table, or looks through the disjoint index, shared with the helpers.
#include "search/HotLoops.h"
#include "search/HotLoopsInline.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace targetsum {
namespace {

// The bits of `word` in reverse order: bit i becomes bit 63 - i.
std::uint64_t Reversed(std::uint64_t word) {
  word = __builtin_bswap64(word);
  word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((word & 0x0F0F0F0F0F0F0F0Full) << 4);
  word = ((word >> 2) & 0x3333333333333333ull) | ((word & 0x3333333333333333ull) << 2);
  return ((word >> 1) & 0x5555555555555555ull) | ((word & 0x5555555555555555ull) << 1);
}

}  // namespace

// (Kept here, beside the pass that calls it, and not declared inline: so
// declared, its loops were no longer made vector operations, and a pass's
// rows took 2.6 times the instructions.)
void HotLoops::RecordRows::MissingBlock(const std::uint64_t* filled, std::size_t from,
                                        std::uint64_t (&block)[kBlockWords]) const {
  for (std::size_t i = 0; i < kBlockWords; ++i) block[i] = filled[i];
  if (stopEarly) {
    MissingBlockStopping(from, block);
    return;
  }
  for (const std::uint64_t* row : held) {
    const std::uint64_t* words = row + from;
    for (std::size_t i = 0; i < kBlockWords; ++i) block[i] &= ~words[i];
  }
}

void HotLoops::RecordRows::MissingBlockStopping(std::size_t from, std::uint64_t (&block)[kBlockWords]) const {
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

void HotLoops::Push(std::int64_t sum, std::int64_t part) {
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  const std::size_t room = heap.capacity();
  heap.push_back(part);
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
  SetQueued(sum, true);
  ++stats_.pushed;
  if (heap.capacity() != room) ChargeHeapGrowth((heap.capacity() - room) * sizeof(std::int64_t));
}

// The heaps keep their room from one search to the next (a loop's heap is
// cleared, not freed), so only growth past it is new memory; a new block
// also takes the allocator's header.
void HotLoops::ChargeHeapGrowth(std::uint64_t bytes) {
  constexpr std::uint64_t kBlockHeader = 16;
  constexpr std::uint64_t kReserveEvery = 1 << 20;
  stats_.heapBytes += bytes + kBlockHeader;
  if (heapLimit_ == nullptr || stats_.heapBytes - heapReserved_ < kReserveEvery) return;
  const std::uint64_t more = stats_.heapBytes - heapReserved_;
  if (!heapLimit_->ReserveBeside(more)) throw HeapCapacityError("the pending iterations need more memory than is free");
  heapReserved_ += more;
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
  Decide(x, first, end, &HotLoops::DecidePart, kPartPass);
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
    pass.stopEarly = rows_.stopEarly;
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

bool HotLoops::WouldShare(const PassCost& cost, std::size_t words) const {
  if (pool_ == nullptr || words < parallelFromWords_) return false;
  if (shareFromNanoseconds_ == 0) return true;
  return cost.nanosecondsPerWord != 0 &&
         static_cast<double>(words) * cost.nanosecondsPerWord >= static_cast<double>(shareFromNanoseconds_);
}

void HotLoops::Decide(std::int64_t x, std::size_t first, std::size_t end, DecideFn decide, PassKind kind) {
  // A pass long enough to share runs alone where its cost is not known yet,
  // where it would cost too little to share, and again after so many shared
  // ones (a word's cost changes as the table fills); each such pass is
  // timed. Example: 3,000 words at 1.5 ns a word take 4.5 us alone, below
  // the 10 us from which sharing pays, so they run alone and are timed.
  constexpr std::uint32_t kMeasureAfterShared = 256;
  const std::size_t words = end - first;
  PassCost& cost = passCost_[kind];
  bool share = pool_ != nullptr && words >= parallelFromWords_;
  bool timed = false;
  if (share && shareFromNanoseconds_ != 0) {
    share = WouldShare(cost, words) && cost.sharedSinceMeasured < kMeasureAfterShared;
    timed = !share;
    if (share) ++cost.sharedSinceMeasured;
  }
  std::size_t slices = 1;
  if (share) {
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
  if (!timed) {
    RunSlices(x, decide);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  RunSlices(x, decide);
  const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  // A running average of the last eight or so; a pass held up by the
  // machine (this thread put aside for a while) counts as four times the
  // average at most.
  double perWord = std::max(elapsed / static_cast<double>(words), 1e-3);  // (never 0: not measured)
  if (cost.nanosecondsPerWord == 0) {
    cost.nanosecondsPerWord = perWord;
  } else {
    perWord = std::min(perWord, 4 * cost.nanosecondsPerWord);
    cost.nanosecondsPerWord += (perWord - cost.nanosecondsPerWord) / 8;
  }
  cost.sharedSinceMeasured = 0;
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
  const std::size_t endWord = half >= 0 ? (static_cast<std::size_t>(half) >> 6) + 1 : 0;
  if (endWord == 0) return;
  Decide(x, 0, endWord, &HotLoops::DecidePairs, kPairPass);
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
  if (WouldShare(passCost_[kPartPass], words)) pass /= parts;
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

}  // namespace targetsum
