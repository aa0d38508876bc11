#include "search/LoopMarks.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "base/Text.h"

namespace targetsum {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};

std::size_t WordsFor(std::int64_t bits) { return static_cast<std::size_t>((bits + 63) >> 6); }

// The bits below `length` of word w.
std::uint64_t Below(std::int64_t length, std::size_t w) {
  const std::int64_t start = static_cast<std::int64_t>(w) << 6;
  if (length >= start + 64) return kAll;
  if (length <= start) return 0;
  return (std::uint64_t{1} << (length - start)) - 1;
}

}  // namespace

void ZeroedWords::Assign(std::size_t count) {
  Free();
  if (count == 0) return;
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (count > (SIZE_MAX - 2 * kHugePage) / sizeof(std::uint64_t)) throw std::bad_alloc();
  const std::size_t bytes = count * sizeof(std::uint64_t);
  if (bytes >= kHugePage / 2) {
    // Huge pages need 2 MB alignment: map one more and start at a boundary.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
    (void)madvise(reinterpret_cast<void*>(aligned), length - kHugePage, MADV_HUGEPAGE);  // only a hint
    mapped_ = block;
    mappedBytes_ = length;
    words_ = reinterpret_cast<std::uint64_t*>(aligned);
    return;
  }
  words_ = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (words_ == nullptr) throw std::bad_alloc();
}

void ZeroedWords::Free() {
  if (mapped_ != nullptr)
    (void)munmap(mapped_, mappedBytes_);
  else
    std::free(words_);
  words_ = nullptr;
  mapped_ = nullptr;
  mappedBytes_ = 0;
}

std::uint64_t LoopMarks::EstimateBytes(std::int64_t target, std::int64_t records, std::int64_t reach) {
  // Row bits: sum over s = 1..reach of min(target - s - 1, reach), at least 0.
  const auto r = static_cast<std::uint64_t>(reach);
  const std::int64_t full = std::clamp<std::int64_t>(target - 1 - reach, 0, reach);  // rows of length reach
  const std::int64_t last = std::min(reach, target - 2);                         // last row of any length
  std::uint64_t bits = static_cast<std::uint64_t>(full) * r;
  if (last > full) {
    // sum of (target - 1 - s) for s = full + 1 .. last
    const auto high = static_cast<std::uint64_t>(target - 2 - full);
    const auto low = static_cast<std::uint64_t>(target - 1 - last);
    bits += (high + low) * (high - low + 1) / 2;
  }
  const std::uint64_t entryWords = (r + 63) / 64;
  // A large block is mapped in whole huge pages.
  auto mapped = [](std::uint64_t bytes) {
    constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
    return bytes >= kHugePage / 2 ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
  };
  return mapped(bits / 8 + r * 8) +                          // rows, word rounding
         mapped(r * (r + 128) / 16) +                        // S bits by deeper loop (a triangle)
         (static_cast<std::uint64_t>(records) + 2) * entryWords * 8 +  // record, filled and missing bitmaps
         r * (8 + 8 + 24) + r / 4 + 4096;                    // counts, offsets, live bits
}

std::int64_t LoopMarks::RowLength(std::int64_t sum) const {
  return std::max<std::int64_t>(0, std::min(target_ - sum - 1, reach_));
}

void LoopMarks::Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach,
                      std::span<const std::int32_t> recordOf, std::int64_t records, bool exactSignatures) {
  table_ = &table;
  exactSignatures_ = exactSignatures;
  target_ = target;
  reach_ = reach;
  words_ = WordsFor(reach);
  recordOf_ = recordOf;
  stats_ = LoopMarkStats{};
  abandoned_ = false;
  ticks_ = kTicks;
  rowOffset_.assign(static_cast<std::size_t>(reach) + 2, 0);
  std::uint64_t offset = 0;
  for (std::int64_t sum = 1; sum <= reach; ++sum) {
    rowOffset_[static_cast<std::size_t>(sum)] = offset;
    offset += WordsFor(RowLength(sum));
  }
  // Fresh zero pages each search: only the rows and edge words a search
  // touches cost anything.
  bits_.Assign(offset);
  direct_.assign(static_cast<std::size_t>(reach) + 2, 0);
  entryCount_.assign(static_cast<std::size_t>(reach) + 1, 0);
  filled_.assign(words_, 0);
  missing_.assign(words_, 0);
  recordBits_.assign(static_cast<std::size_t>(records) * words_, 0);
  // A row's scan reads the live bits of loops sum + 1 up to sum + its
  // length, a word at a time.
  live_.assign(WordsFor(2 * reach + 2) + 2, 0);
  // A wake of q reads the mirrored live bits from Mirrored(q) up to
  // Mirrored(q) + 64 * (q >> 6) + 63 < 2 (reach + 1) + 64.
  liveMirrored_.assign(WordsFor(2 * reach + 66) + 2, 0);
  edgeOffset_.assign(static_cast<std::size_t>(reach >> 6) + 1, 0);  // loops 1 to reach
  std::size_t edgeWords = 0;
  for (std::size_t w = 0; w < edgeOffset_.size(); ++w) {
    edgeOffset_[w] = edgeWords;
    edgeWords += static_cast<std::size_t>(reach) + 2 - (w << 6);
  }
  edges_.Assign(edgeWords);
  waking_.clear();
  running_.assign(static_cast<std::size_t>(reach) + 2, 0);
}

std::uint64_t LoopMarks::DisjointWord(std::span<const Seq> seqs, std::size_t w) const {
  std::uint64_t overlapping = 0;
  for (Seq seq : seqs)
    overlapping |= recordBits_[static_cast<std::size_t>(recordOf_[static_cast<std::size_t>(seq - 1)]) * words_ + w];
  return filled_[w] & ~overlapping;
}

void LoopMarks::SetRecordBits(std::int64_t x, bool on) {
  const std::size_t w = static_cast<std::size_t>(x) >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (x & 63);
  for (Seq seq : table_->Seqs(x)) {
    std::uint64_t& word =
        recordBits_[static_cast<std::size_t>(recordOf_[static_cast<std::size_t>(seq - 1)]) * words_ + w];
    word = on ? word | bit : word & ~bit;
  }
  filled_[w] = on ? filled_[w] | bit : filled_[w] & ~bit;
}

void LoopMarks::BeforeStore(std::int64_t x) { SetRecordBits(x, false); }

void LoopMarks::AfterStore(std::int64_t x) {
  SetRecordBits(x, true);
  entryCount_[static_cast<std::size_t>(x)] = table_->Count(x);
  ++stats_.storeScans;
  const std::span<const Seq> seqs = table_->Seqs(x);
  // The filled entries the new list misses: both rules below ask it, about
  // entries below target - x - 1 only.
  const std::size_t asked = std::min(words_, WordsFor(target_ - x - 1) + 1);
  for (std::size_t w = 0; w < asked; ++w) missing_[w] = DisjointWord(seqs, w);
  // The iterations that see the new entry come in twins: for every filled
  // entry y the new list misses (y <= target - x - 3), iteration y of loop
  // x + 1 and iteration x of loop y + 1. Both call loop q = x + y + 2 with
  // the same records and the same completion entry, so one decision serves
  // both: D on both, or one S bit for the pair.
  const std::int64_t sum = x + 1;
  const std::int64_t length = RowLength(sum);
  // Every entry the settling tests below look at is below target - x - 2.
  const bool dense = exactSignatures_ && std::max(target_ - x - 3, x) < table_->DenseCount();
  std::uint64_t* row = Row(sum);
  // The pair's S bit is loop x + 1's: bit `settledBit` of settled[y].
  std::uint64_t* settled = EdgesFrom(sum + 1, static_cast<std::size_t>(sum) >> 6);
  const std::uint64_t settledBit = rules_.registerEdges ? std::uint64_t{1} << (sum & 63) : 0;
  std::int64_t marked = 0;
  for (std::size_t w = 0; w < WordsFor(length); ++w) {
    std::uint64_t active = missing_[w] & Below(length, w);
    if (active == 0) {
      if (rules_.ownReset) row[w] = 0;
      continue;
    }
    const std::int64_t first = static_cast<std::int64_t>(w) << 6;
    if (rules_.settleAtOnce) {
      // Read before any twin below is marked: marking loops y + 1 <= first
      // + 64 changes no live bit of loops x + 2 + first and up. Should a
      // loop q turn live later in this store, Wake finds the S bits set
      // here.
      for (std::uint64_t bits = active & ~LiveWord(sum + 1 + first); bits != 0; bits &= bits - 1) {
        const int j = std::countr_zero(bits);
        const std::int64_t y = first + j;
        if (NeitherStoresNorCompletes(x, y, y, dense)) {
          active &= ~(std::uint64_t{1} << j);
          settled[static_cast<std::size_t>(y)] |= settledBit;
          ++stats_.settledAtOnce;
        }
      }
    }
    // Loop x + 1 extends a new list: its row is rewritten whole.
    if (rules_.ownReset) {
      row[w] = active;
      marked += std::popcount(active);
    }
    if (rules_.partStores) {
      for (std::uint64_t bits = active; bits != 0; bits &= bits - 1) {
        Mark(first + std::countr_zero(bits) + 1, x);
        if (!Tick()) return;
      }
    }
  }
  if (rules_.ownReset) {
    direct_[static_cast<std::size_t>(sum)] = marked;
    if (marked != 0) MakeLive(sum);
    ++stats_.rowResets;
  }
  // Entry x is the completion entry of every iteration that calls loop
  // q = target - x - 1. Only the pairs of entries a + b = q - 2 that the new
  // list both misses, and that are disjoint, would now complete: mark both
  // twins (the others of them already have D).
  const std::int64_t q = target_ - x - 1;
  if (rules_.completion && q >= 3 && q <= reach_) {
    const std::int64_t lastA = (q - 3) / 2;  // a < b
    for (std::size_t w = 0; w <= static_cast<std::size_t>(lastA) >> 6; ++w) {
      for (std::uint64_t bits = missing_[w] & Below(lastA + 1, w); bits != 0; bits &= bits - 1) {
        const std::int64_t a = (static_cast<std::int64_t>(w) << 6) + std::countr_zero(bits);
        const std::int64_t b = q - 2 - a;
        if (b >= reach_ || !TestBit(missing_.data(), b) || !Active(a + 1, b)) continue;
        Mark(a + 1, b);
        Mark(b + 1, a);
        if (!Tick()) return;
      }
    }
  }
  Wake();
}

bool LoopMarks::HoldsRecordOf(std::span<const Seq> seqs, std::int64_t entry) const {
  const std::size_t w = static_cast<std::size_t>(entry) >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (entry & 63);
  for (Seq seq : seqs)
    if (recordBits_[static_cast<std::size_t>(recordOf_[static_cast<std::size_t>(seq - 1)]) * words_ + w] & bit)
      return true;
  return false;
}

bool LoopMarks::Active(std::int64_t sum, std::int64_t part) const {
  if (exactSignatures_ && std::max(sum - 1, part) < table_->DenseCount()) {
    // An empty entry's dense signature overlaps everything.
    const std::uint64_t* signatures = table_->DenseSignatures();
    return (signatures[static_cast<std::size_t>(sum - 1)] & signatures[static_cast<std::size_t>(part)]) == 0;
  }
  return TestBit(filled_.data(), part) && !HoldsRecordOf(table_->Seqs(sum - 1), part);
}

void LoopMarks::SetLive(std::int64_t sum, bool on) {
  for (auto [words, bit] : {std::pair{&live_, sum}, std::pair{&liveMirrored_, Mirrored(sum)}}) {
    std::uint64_t& word = (*words)[static_cast<std::size_t>(bit) >> 6];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    word = on ? word | mask : word & ~mask;
  }
}

void LoopMarks::MakeLive(std::int64_t sum) {
  if (Live(sum)) return;
  SetLive(sum, true);
  if (!running_[static_cast<std::size_t>(sum)]) waking_.push_back(sum);
}

void LoopMarks::Mark(std::int64_t sum, std::int64_t part) {
  std::uint64_t& word = Row(sum)[static_cast<std::size_t>(part) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (part & 63);
  if ((word & bit) != 0) return;
  word |= bit;
  ++stats_.marks;
  ++direct_[static_cast<std::size_t>(sum)];
  MakeLive(sum);
}

void LoopMarks::SetSettled(std::int64_t sum, std::int64_t part) {
  if (!rules_.registerEdges) return;
  EdgeWord(sum + part + 1, static_cast<std::size_t>(sum) >> 6) |= std::uint64_t{1} << (sum & 63);
}

bool LoopMarks::NeitherStoresNorCompletes(std::int64_t own, std::int64_t part, std::int64_t other, bool dense) const {
  const std::int64_t deeper = own + part + 1;  // the own entry of the loop called
  const std::uint32_t deeperCount = deeper < reach_ ? entryCount_[static_cast<std::size_t>(deeper)] : 0;
  if (deeperCount == 0 ||
      deeperCount > entryCount_[static_cast<std::size_t>(own)] + entryCount_[static_cast<std::size_t>(part)])
    return false;
  const std::int64_t complement = target_ - deeper - 2;
  if (dense) {
    // An empty entry's dense signature overlaps everything.
    const std::uint64_t* signatures = table_->DenseSignatures();
    return (signatures[complement] &
            (signatures[static_cast<std::size_t>(own)] | signatures[static_cast<std::size_t>(part)])) != 0;
  }
  // The completion entry completes when it is filled, misses the new list
  // (both are in missing_) and misses the other entry.
  if (complement >= reach_ || !TestBit(missing_.data(), complement)) return true;
  if ((table_->Signature(complement) & table_->Signature(other)) == 0) return false;
  if (exactSignatures_) return true;
  const std::span<const Seq> completion = table_->Seqs(complement);
  const std::span<const Seq> others = table_->Seqs(other);
  return completion.size() <= others.size() ? HoldsRecordOf(completion, other) : HoldsRecordOf(others, complement);
}

// Parts 64w .. 64w + 63 of loop `sum` that are active and whose deeper loop
// is live. An active iteration without D has S (invariant (2)), so these are
// its iterations pending through S, less those whose S was left over.
std::uint64_t LoopMarks::PendingSettled(std::int64_t sum, std::size_t w) const {
  const std::int64_t first = sum + 1 + (static_cast<std::int64_t>(w) << 6);  // deeper loop of part 64w
  std::uint64_t live = LiveWord(first) & Below(RowLength(sum), w);
  if (live == 0) return 0;
  const std::int64_t own = sum - 1;
  if (exactSignatures_ && reach_ <= table_->DenseCount()) {
    // An empty entry's dense signature overlaps everything.
    const std::uint64_t* signatures = table_->DenseSignatures() + (w << 6);
    const std::uint64_t ownSignature = table_->DenseSignatures()[static_cast<std::size_t>(own)];
    std::uint64_t pending = 0;
    for (; live != 0; live &= live - 1) {
      const int j = std::countr_zero(live);
      pending |= static_cast<std::uint64_t>((signatures[j] & ownSignature) == 0) << j;
    }
    return pending;
  }
  return live & DisjointWord(table_->Seqs(own), w);
}

bool LoopMarks::HasPending(std::int64_t sum, std::int64_t below) const {
  if (direct_[static_cast<std::size_t>(sum)] != 0) return true;
  const std::int64_t length = std::min(below, RowLength(sum));
  for (std::size_t w = 0; w < WordsFor(length); ++w)
    if ((PendingSettled(sum, w) & Below(length, w)) != 0) return true;
  return false;
}

void LoopMarks::EndRun(std::int64_t sum, std::int64_t scannedFrom) {
  running_[static_cast<std::size_t>(sum)] = 0;
  if (!Live(sum)) return;  // then nothing got pending during the run
  if (HasPending(sum, scannedFrom)) {
    waking_.push_back(sum);
    Wake();
  } else {
    SetLive(sum, false);
  }
}

// Makes live the loops settled on a loop that may now do something, and so
// on for the loops that turn live. An S bit in column q stands for the pair
// of twins (s, q - s - 1) and (q - s, s - 1): both loops are made live.
void LoopMarks::Wake() {
  while (!waking_.empty()) {
    const std::int64_t q = waking_.back();
    waking_.pop_back();
    if (!rules_.wakeEdges) continue;
    ++stats_.wakes;
    for (std::size_t w = 0; w < WordsFor(q); ++w) {
      // Pairs whose loops are both live already need nothing: their own
      // loops already are. Bit j: loop q - 64w - j is live.
      const std::int64_t first = static_cast<std::int64_t>(w) << 6;
      const std::uint64_t bothLive = live_[w] & LiveMirroredWord(Mirrored(q) + first);
      if (~bothLive == 0) continue;
      std::uint64_t& word = EdgeWord(q, w);
      for (std::uint64_t bits = word & ~bothLive; bits != 0; bits &= bits - 1) {
        const std::int64_t sum = first + std::countr_zero(bits);
        const std::int64_t twin = q - sum;
        if (!Active(sum, twin - 1)) {
          // S left over from before an own entry changed.
          word &= ~(std::uint64_t{1} << (sum & 63));
          continue;
        }
        for (const std::int64_t loop : {sum, twin}) {
          if (Live(loop)) continue;
          ++stats_.madeLive;
          SetLive(loop, true);
          if (!running_[static_cast<std::size_t>(loop)]) waking_.push_back(loop);
        }
        if (!Tick()) {
          waking_.clear();
          return;
        }
      }
    }
  }
}

std::int64_t LoopMarks::Next(std::int64_t sum, std::int64_t from) const {
  const std::int64_t length = RowLength(sum);
  if (from >= length) return -1;
  const std::uint64_t* row = Row(sum);
  const std::size_t words = WordsFor(length);
  const bool anyDirect = direct_[static_cast<std::size_t>(sum)] != 0;
  std::size_t w = static_cast<std::size_t>(from) >> 6;
  std::uint64_t mask = kAll << (from & 63);
  for (;;) {
    // Most loops are not live, so the live bits decide which S words to read.
    const std::uint64_t live = LiveWord(sum + 1 + (static_cast<std::int64_t>(w) << 6));
    std::uint64_t bits = anyDirect ? row[w] : 0;
    if (live != 0) bits |= PendingSettled(sum, w);
    bits &= mask;
    if (bits != 0) return (static_cast<std::int64_t>(w) << 6) + std::countr_zero(bits);
    if (++w == words) return -1;
    mask = kAll;
  }
}

bool LoopMarks::ClearDirect(std::int64_t sum, std::int64_t part) {
  std::uint64_t& word = Row(sum)[static_cast<std::size_t>(part) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (part & 63);
  if ((word & bit) == 0) return false;
  word &= ~bit;
  --direct_[static_cast<std::size_t>(sum)];
  return true;
}

void LoopMarks::Unmark(std::int64_t sum, std::int64_t part) {
  const bool marked = ClearDirect(sum, part);
  // An inactive iteration may call past the reach (its two entries may
  // overlap); no S is ever set there.
  bool settled = false;
  if (const std::int64_t q = sum + part + 1; q <= reach_) {
    std::uint64_t& edge = EdgeWord(q, static_cast<std::size_t>(sum) >> 6);
    const std::uint64_t edgeBit = std::uint64_t{1} << (sum & 63);
    settled = (edge & edgeBit) != 0;
    edge &= ~edgeBit;
  }
  if (marked || settled) ++stats_.unmarks;
}

void LoopMarks::Settle(std::int64_t sum, std::int64_t part) {
  (void)ClearDirect(sum, part);
  SetSettled(sum, part);
  ++stats_.settled;
}

std::string LoopMarks::Verify() const {
  const UnitSeqs& table = *table_;
  std::vector<std::uint32_t> stamp(recordOf_.size() + 1, 0);
  std::uint32_t round = 0;
  // True when no Seq of `entry` is among those stamped in this round.
  auto clear = [&](std::int64_t entry) {
    for (Seq seq : table.Seqs(entry))
      if (stamp[static_cast<std::size_t>(seq)] == round) return false;
    return true;
  };
  auto stampEntry = [&](std::int64_t entry) {
    for (Seq seq : table.Seqs(entry)) stamp[static_cast<std::size_t>(seq)] = round;
  };

  // What iteration (sum, part) would do now; for kDeeper, `quiet` holds the
  // exact answer for the deeper loop.
  enum Verdict { kInactive, kStores, kCompletes, kDeeper, kNothing };
  auto judge = [&](std::int64_t sum, std::int64_t part) {
    if (table.Empty(part)) return kInactive;
    ++round;
    stampEntry(sum - 1);
    if (!clear(part)) return kInactive;
    stampEntry(part);
    const std::int64_t q = sum + part + 1;
    const std::uint32_t joined = table.Count(sum - 1) + table.Count(part);
    if (table.Empty(q - 1) || table.Count(q - 1) > joined) return kStores;
    const std::int64_t complement = target_ - q - 1;
    if (!table.Empty(complement) && clear(complement)) return kCompletes;
    return kDeeper;
  };

  for (std::int64_t sum = 1; sum <= reach_; ++sum)
    if (running_[static_cast<std::size_t>(sum)]) return "loop " + Decimal(sum) + " still counts as running";
  if (!waking_.empty()) return "loops are left waiting to wake";
  std::vector<char> quiet(static_cast<std::size_t>(reach_) + 2, 1);
  for (std::int64_t sum = reach_; sum >= 1; --sum) {
    if (table.Empty(sum - 1)) continue;
    const std::int64_t length = RowLength(sum);
    const std::uint64_t* row = Row(sum);
    std::int64_t direct = 0;
    for (std::size_t w = 0; w < WordsFor(length); ++w) direct += std::popcount(row[w] & Below(length, w));
    if (direct != direct_[static_cast<std::size_t>(sum)])
      return "loop " + Decimal(sum) + " counts " + Decimal(direct_[static_cast<std::size_t>(sum)]) + " marks of " +
             Decimal(direct);
    for (std::int64_t part = 0; part < length; ++part) {
      const Verdict verdict = judge(sum, part);
      const std::int64_t q = sum + part + 1;
      const bool nothing = verdict == kInactive || (verdict == kDeeper && quiet[static_cast<std::size_t>(q)]);
      if (!nothing) quiet[static_cast<std::size_t>(sum)] = 0;
      const bool marked = TestBit(row, part);
      // The pair's S bit may be either twin's.
      auto settledBit = [&](std::int64_t loop) {
        return ((EdgeWord(q, static_cast<std::size_t>(loop) >> 6) >> (loop & 63)) & 1) != 0;
      };
      const bool settled = q <= reach_ && (settledBit(sum) || settledBit(q - sum));
      const std::string where = "iteration " + Decimal(part) + " of loop " + Decimal(sum);
      if (marked || (verdict != kInactive && Live(q))) {
        if (!Live(sum)) return "pending " + where + " in a loop that is not live";
        continue;
      }
      if (verdict == kInactive) continue;
      if (verdict == kStores) return "unmarked " + where + " would store";
      if (verdict == kCompletes) return "unmarked " + where + " would complete";
      if (!settled) return "unmarked " + where + " is not settled";
      if (!quiet[static_cast<std::size_t>(q)])
        return "settled " + where + " would do something in loop " + Decimal(q);
    }
  }
  return {};
}

}  // namespace targetsum
