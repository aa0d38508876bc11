// The records' side of the bookkeeping: which entries hold each record
// (its holder rows), kept up to date at every store, and the rows of a
// list that the passes read.
#include "search/HotLoops.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace targetsum {
namespace {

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

}  // namespace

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

void HotLoops::RecordRows::Take(const HotLoops& loops, std::span<const Seq> seqs, bool withMirrors) {
  // Every record gives one row: written in place (a push_back reloads the
  // vector's end at every row).
  held.resize(seqs.size());
  mirrored.resize(withMirrors ? seqs.size() : 0);
  stopEarly = seqs.size() > kShortList || !loops.exactSignatures_;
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

}  // namespace targetsum
