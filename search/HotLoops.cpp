#include "search/HotLoops.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "base/Text.h"

namespace targetsum {
namespace {

std::size_t WordsFor(std::int64_t bits) { return static_cast<std::size_t>((bits + 63) >> 6); }

}  // namespace

std::uint64_t HotLoops::EstimateBytes(std::int64_t reach) {
  const auto entries = static_cast<std::uint64_t>(reach) + 2;
  // Count, signature, full flag and an empty heap per entry, four bitmaps.
  return entries * (sizeof(std::uint32_t) + sizeof(std::uint64_t) + 1 + sizeof(std::vector<std::int64_t>)) +
         entries / 2 + 64;
}

void HotLoops::Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach, std::size_t seqs,
                     bool exactSignatures) {
  table_ = &table;
  target_ = target;
  reach_ = reach;
  exactSignatures_ = exactSignatures;
  const auto entries = static_cast<std::size_t>(reach) + 2;
  // Padded for the word-wide reads of DirectWord and ActiveWord.
  count_.assign(entries + 128, 0);
  signature_.assign(entries + 128, 0);
  filled_.assign(WordsFor(reach + 2) + 1, 0);
  mirrored_.assign(WordsFor(reach + 2) + 1, 0);
  hot_.assign(WordsFor(reach + 2) + 1, 0);
  hotMirrored_.assign(WordsFor(reach + 2) + 1, 0);
  full_.assign(entries, 0);
  heaps_.clear();
  heaps_.resize(entries);
  deferred_.clear();
  visited_.clear();
  heating_.clear();
  stampOf_.assign(exactSignatures ? 0 : seqs + 1, 0);
  stamp_ = 0;
  stats_ = HotLoopStats{};
}

void HotLoops::Release() {
  std::vector<std::uint32_t>().swap(count_);
  std::vector<std::uint64_t>().swap(signature_);
  std::vector<std::uint64_t>().swap(filled_);
  std::vector<std::uint64_t>().swap(mirrored_);
  std::vector<std::uint64_t>().swap(hot_);
  std::vector<std::uint64_t>().swap(hotMirrored_);
  std::vector<char>().swap(full_);
  std::vector<std::vector<std::int64_t>>().swap(heaps_);
  std::vector<std::int64_t>().swap(deferred_);
  std::vector<std::int64_t>().swap(visited_);
  std::vector<std::int64_t>().swap(heating_);
  std::vector<std::uint32_t>().swap(stampOf_);
  table_ = nullptr;
}

bool HotLoops::DisjointEntries(std::int64_t a, std::int64_t b) const {
  if ((signature_[static_cast<std::size_t>(a)] & signature_[static_cast<std::size_t>(b)]) == 0) return true;
  if (exactSignatures_) return false;
  if (++stamp_ == 0) {
    std::fill(stampOf_.begin(), stampOf_.end(), 0);
    stamp_ = 1;
  }
  for (Seq seq : table_->Seqs(b)) stampOf_[static_cast<std::size_t>(seq)] = stamp_;
  for (Seq seq : table_->Seqs(a))
    if (stampOf_[static_cast<std::size_t>(seq)] == stamp_) return false;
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

// Exact signatures: bit i set when entry base + i misses entry x's records.
std::uint64_t HotLoops::ActiveWord(std::int64_t base, std::int64_t x) const {
  const std::uint64_t signature = signature_[static_cast<std::size_t>(x)];
  const std::uint64_t* signatures = signature_.data() + base;
  std::uint64_t word = 0;
  for (int i = 0; i < 64; ++i) word |= static_cast<std::uint64_t>((signatures[i] & signature) == 0) << i;
  return word;
}

// Exact signatures, for the entries a = base + i that are filled and miss
// entry x: bit i set when the iteration of loop a + 1 into part x is direct.
// Branch-free over the word, the arrays padded so that every index is in
// range (an index past the reach reads an empty entry).
std::uint64_t HotLoops::DirectWord(std::int64_t base, std::int64_t x) const {
  const std::uint32_t partCount = count_[static_cast<std::size_t>(x)];
  const std::uint64_t partSignature = signature_[static_cast<std::size_t>(x)];
  const std::uint32_t* counts = count_.data();
  const std::uint64_t* signatures = signature_.data();
  const std::int64_t completionOf0 = target_ - x - 3;  // the completion entry of a = 0
  std::uint64_t word = 0;
  for (int i = 0; i < 64; ++i) {
    const std::int64_t a = base + i;
    const std::uint32_t stored = counts[a + x + 1];
    const bool stores = stored == 0 || stored > counts[a] + partCount;
    std::int64_t completion = completionOf0 - a;
    completion = completion >= 0 && completion < reach_ ? completion : reach_;
    const bool completes = counts[completion] != 0 &&
                           (signatures[completion] & (signatures[a] | partSignature)) == 0;
    word |= static_cast<std::uint64_t>(stores | completes) << i;
  }
  return word;
}

void HotLoops::Push(std::int64_t sum, std::int64_t part) {
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  heap.push_back(part);
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
  ++stats_.pushed;
}

void HotLoops::Heat(std::int64_t sum) {
  std::uint64_t& word = hot_[static_cast<std::size_t>(sum) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (sum & 63);
  if ((word & bit) != 0) return;
  word |= bit;
  const std::int64_t mirror = reach_ - sum;
  hotMirrored_[static_cast<std::size_t>(mirror) >> 6] |= std::uint64_t{1} << (mirror & 63);
  ++stats_.heated;
  if (rules_.spread) heating_.push_back(sum);
}

// Every loop with an active iteration into a loop that turned hot turns
// hot too: the pairs of filled, disjoint entries a + b = h - 2 (loop a + 1
// calls h through part b, and its twin loop b + 1 through part a).
void HotLoops::Spread() {
  while (!heating_.empty()) {
    const std::int64_t h = heating_.back();
    heating_.pop_back();
    const std::int64_t pairSum = h - 2;
    if (pairSum < 0) continue;  // loop 1 has no caller
    const std::int64_t half = pairSum / 2;
    // Bit i of the mirror is entry reach - 1 - i, so entry pairSum - a sits
    // at mirror bit a + (reach - 1 - pairSum): one unaligned read per word.
    const std::int64_t shift = reach_ - 1 - pairSum;
    stats_.words += static_cast<std::uint64_t>(half / 64 + 1);
    for (std::int64_t base = 0; base <= half; base += 64) {
      // Pairs whose twins are both hot already change nothing.
      const std::uint64_t bothHot = WordFrom(hot_, base + 1) & WordFrom(hotMirrored_, base + shift);
      std::uint64_t bits = filled_[static_cast<std::size_t>(base) >> 6] & WordFrom(mirrored_, base + shift) & ~bothHot;
      if (half - base < 63) bits &= (std::uint64_t{2} << (half - base)) - 1;
      while (bits != 0) {
        const std::int64_t a = base + std::countr_zero(bits);
        bits &= bits - 1;
        const std::int64_t b = pairSum - a;
        if (b == a) continue;
        ++stats_.spreadTests;
        if (!DisjointEntries(a, b)) continue;
        Heat(a + 1);
        Heat(b + 1);
      }
    }
  }
}

void HotLoops::AfterStore(std::int64_t x) {
  const auto slot = static_cast<std::size_t>(x);
  count_[slot] = table_->Count(x);
  signature_[slot] = table_->Signature(x);
  filled_[slot >> 6] |= std::uint64_t{1} << (x & 63);
  const std::int64_t mirror = reach_ - 1 - x;
  mirrored_[static_cast<std::size_t>(mirror) >> 6] |= std::uint64_t{1} << (mirror & 63);
  if (rules_.own) {
    full_[slot + 1] = 1;
    heaps_[slot + 1].clear();
    Heat(x + 1);
  }
  if (rules_.part) {
    // Loop a + 1 calls loop a + x + 2 through part x.
    const std::int64_t lastOwn = reach_ - x - 2;
    stats_.words += static_cast<std::uint64_t>(std::max<std::int64_t>(lastOwn, 0) / 64 + 1);
    for (std::int64_t base = 0; base <= lastOwn; base += 64) {
      std::uint64_t bits = filled_[static_cast<std::size_t>(base) >> 6];
      if (lastOwn - base < 63) bits &= (std::uint64_t{2} << (lastOwn - base)) - 1;
      if (x >= base && x < base + 64) bits &= ~(std::uint64_t{1} << (x - base));
      if (bits == 0) continue;
      stats_.tested += static_cast<std::uint64_t>(std::popcount(bits));
      const std::uint64_t sure = exactSignatures_ ? DirectWord(base, x) : 0;
      const std::uint64_t active = exactSignatures_ ? bits & ActiveWord(base, x) : bits;
      const std::uint64_t hot = WordFrom(hot_, base + x + 2);
      for (std::uint64_t left = active; left != 0; left &= left - 1) {
        const int bit = std::countr_zero(left);
        const std::int64_t a = base + bit;
        if (!exactSignatures_ && !DisjointEntries(a, x)) continue;
        if (((sure >> bit) & 1) != 0 || (!exactSignatures_ && Direct(a, x))) {
          Push(a + 1, x);
          Heat(a + 1);
        } else if (((hot >> bit) & 1) != 0) {
          Heat(a + 1);
        }
      }
    }
  }
  if (rules_.completion) {
    // The calls into loop target - x - 1 now complete where T[x] misses
    // both their entries a and b, a + b = target - x - 3.
    const std::int64_t pairSum = target_ - x - 3;
    // (A negative pair sum has no pairs; pairSum / 2 would round it to 0.)
    const std::int64_t half = pairSum < 0 ? -1 : std::min(pairSum / 2, reach_ - 1);
    stats_.words += static_cast<std::uint64_t>(std::max<std::int64_t>(half, 0) / 64 + 1);
    for (std::size_t w = 0; half >= 0 && w < WordsFor(half + 1); ++w) {
      std::uint64_t bits = filled_[w];
      const std::int64_t base = static_cast<std::int64_t>(w) << 6;
      if (base + 63 > half) bits &= half - base >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << (half - base)) - 1;
      while (bits != 0) {
        const std::int64_t a = base + std::countr_zero(bits);
        bits &= bits - 1;
        const std::int64_t b = pairSum - a;
        if (b == a || b >= reach_ || !Filled(b)) continue;
        ++stats_.tested;
        if (!DisjointEntries(a, b) || !DisjointEntries(x, a) || !DisjointEntries(x, b)) continue;
        Push(a + 1, b);
        Heat(a + 1);
        Push(b + 1, a);
        Heat(b + 1);
      }
    }
  }
  Spread();
}

void HotLoops::BeginRun(std::int64_t sum, Run& run) {
  const auto slot = static_cast<std::size_t>(sum);
  run.full = full_[slot] != 0;
  full_[slot] = 0;
  if (run.full) heaps_[slot].clear();  // a full run visits them all
  run.deferredFrom = deferred_.size();
  run.visitedFrom = visited_.size();
  run.heatedBefore = stats_.heated;
}

std::int64_t HotLoops::Scan(std::int64_t sum, std::int64_t from, std::int64_t upTo, bool full) const {
  const std::int64_t own = sum - 1;
  for (std::int64_t start = from; start <= upTo; start += 64) {
    const std::uint64_t filled = WordFrom(filled_, start);
    const std::uint64_t hot = WordFrom(hot_, sum + 1 + start);
    std::uint64_t bits = full ? filled : filled & hot;
    if (upTo - start < 63) bits &= (std::uint64_t{2} << (upTo - start)) - 1;
    while (bits != 0) {
      const int bit = std::countr_zero(bits);
      const std::int64_t part = start + bit;
      bits &= bits - 1;
      if (part == own || !DisjointEntries(part, own)) continue;
      // A full run decides each iteration here, as a store decides those it sees.
      if (!full || ((hot >> bit) & 1) != 0 || Direct(own, part)) return part;
    }
  }
  return -1;
}

std::int64_t HotLoops::Next(std::int64_t sum, std::int64_t from, Run& run) {
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  const std::int64_t last = LastPart(sum);
  for (;;) {
    // Parts put on the heap behind the run's position wait for its next run.
    while (!heap.empty() && heap.front() < from) {
      deferred_.push_back(heap.front());
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    const std::int64_t queued = heap.empty() ? last + 1 : std::min(heap.front(), last + 1);
    if (from < queued) {
      const std::int64_t scanned = Scan(sum, from, queued - 1, run.full);
      if (scanned >= 0) {
        visited_.push_back(scanned);
        return scanned;
      }
    }
    if (queued > last) return -1;
    while (!heap.empty() && heap.front() == queued) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    if (Active(sum, queued)) {
      visited_.push_back(queued);
      return queued;
    }
    from = queued + 1;
  }
}

void HotLoops::EndRun(std::int64_t sum, Run& run) {
  std::vector<std::int64_t>& heap = heaps_[static_cast<std::size_t>(sum)];
  for (std::size_t i = run.deferredFrom; i < deferred_.size(); ++i) {
    heap.push_back(deferred_[i]);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  }
  deferred_.resize(run.deferredFrom);
  // Whether an active part now calls a hot loop. When no loop turned hot
  // during the run, the parts the run passed over still call cold loops, so
  // only the visited ones can.
  bool callsHot = false;
  if (stats_.heated == run.heatedBefore) {
    for (std::size_t i = run.visitedFrom; i < visited_.size() && !callsHot; ++i)
      callsHot = Hot(sum + visited_[i] + 1) && Active(sum, visited_[i]);
  } else {
    const std::int64_t last = LastPart(sum);
    callsHot = last >= 0 && Scan(sum, 0, last, false) >= 0;
  }
  visited_.resize(run.visitedFrom);
  if (rules_.cool && heap.empty() && full_[static_cast<std::size_t>(sum)] == 0 && !callsHot) {
    hot_[static_cast<std::size_t>(sum) >> 6] &= ~(std::uint64_t{1} << (sum & 63));
    const std::int64_t mirror = reach_ - sum;
    hotMirrored_[static_cast<std::size_t>(mirror) >> 6] &= ~(std::uint64_t{1} << (mirror & 63));
    ++stats_.cooled;
  }
}

std::string HotLoops::Verify() const {
  if (!deferred_.empty() || !visited_.empty()) return "runs are left open";
  if (!heating_.empty()) return "heat is left to spread";
  for (std::int64_t k = 0; k < reach_; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    if (count_[slot] != table_->Count(k) || (count_[slot] != 0 && signature_[slot] != table_->Signature(k)))
      return "entry " + Decimal(k) + " is not mirrored";
  }
  std::vector<char> quiet(static_cast<std::size_t>(reach_) + 2, 1);
  for (std::int64_t sum = reach_; sum >= 1; --sum) {
    if (!Filled(sum - 1)) continue;
    const auto slot = static_cast<std::size_t>(sum);
    const std::vector<std::int64_t>& heap = heaps_[slot];
    const bool hot = Hot(sum);
    if (!hot && (!heap.empty() || full_[slot] != 0)) return "loop " + Decimal(sum) + " is cold with work queued";
    for (std::int64_t part = 0; part <= LastPart(sum); ++part) {
      if (!Active(sum, part)) continue;
      const std::int64_t called = sum + part + 1;
      const std::string where = "iteration " + Decimal(part) + " of loop " + Decimal(sum);
      if (Direct(sum - 1, part)) {
        quiet[slot] = 0;
        if (full_[slot] == 0 && std::find(heap.begin(), heap.end(), part) == heap.end())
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
