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
  // Count, signature, full flag and an empty heap per entry, two bitmaps.
  return entries * (sizeof(std::uint32_t) + sizeof(std::uint64_t) + 1 + sizeof(std::vector<std::int64_t>)) +
         entries / 4 + 64;
}

void HotLoops::Reset(const UnitSeqs& table, std::int64_t target, std::int64_t reach, std::size_t seqs,
                     bool exactSignatures) {
  table_ = &table;
  target_ = target;
  reach_ = reach;
  exactSignatures_ = exactSignatures;
  const auto entries = static_cast<std::size_t>(reach) + 2;
  count_.assign(entries, 0);
  signature_.assign(entries, 0);
  filled_.assign(WordsFor(reach + 2) + 1, 0);
  hot_.assign(WordsFor(reach + 2) + 1, 0);
  full_.assign(entries, 0);
  heaps_.clear();
  heaps_.resize(entries);
  deferred_.clear();
  heating_.clear();
  stampOf_.assign(exactSignatures ? 0 : seqs + 1, 0);
  stamp_ = 0;
  stats_ = HotLoopStats{};
}

void HotLoops::Release() {
  std::vector<std::uint32_t>().swap(count_);
  std::vector<std::uint64_t>().swap(signature_);
  std::vector<std::uint64_t>().swap(filled_);
  std::vector<std::uint64_t>().swap(hot_);
  std::vector<char>().swap(full_);
  std::vector<std::vector<std::int64_t>>().swap(heaps_);
  std::vector<std::int64_t>().swap(deferred_);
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
    const std::int64_t half = pairSum / 2;
    for (std::size_t w = 0; w < WordsFor(half + 1); ++w) {
      std::uint64_t bits = filled_[w];
      const std::int64_t base = static_cast<std::int64_t>(w) << 6;
      if (base + 63 > half) bits &= half - base >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << (half - base)) - 1;
      while (bits != 0) {
        const std::int64_t a = base + std::countr_zero(bits);
        bits &= bits - 1;
        const std::int64_t b = pairSum - a;
        if (b == a || b >= reach_ || !Filled(b)) continue;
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
  if (rules_.own) {
    full_[slot + 1] = 1;
    heaps_[slot + 1].clear();
    Heat(x + 1);
  }
  if (rules_.part) {
    // Loop a + 1 calls loop a + x + 2 through part x.
    const std::int64_t lastOwn = reach_ - x - 2;
    for (std::size_t w = 0; lastOwn >= 0 && w < WordsFor(lastOwn + 1); ++w) {
      std::uint64_t bits = filled_[w];
      const std::int64_t base = static_cast<std::int64_t>(w) << 6;
      if (base + 63 > lastOwn) bits &= (std::uint64_t{2} << (lastOwn - base)) - 1;
      while (bits != 0) {
        const std::int64_t a = base + std::countr_zero(bits);
        bits &= bits - 1;
        if (a == x) continue;
        ++stats_.tested;
        if (!DisjointEntries(a, x)) continue;
        if (Direct(a, x)) {
          Push(a + 1, x);
          Heat(a + 1);
        } else if (Hot(a + x + 2)) {
          Heat(a + 1);
        }
      }
    }
  }
  if (rules_.completion) {
    // The calls into loop target - x - 1 now complete where T[x] misses
    // both their entries a and b, a + b = target - x - 3.
    const std::int64_t pairSum = target_ - x - 3;
    const std::int64_t half = std::min(pairSum / 2, reach_ - 1);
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
}

std::int64_t HotLoops::Scan(std::int64_t sum, std::int64_t from, std::int64_t upTo, bool all) const {
  const std::int64_t own = sum - 1;
  for (std::int64_t start = from; start <= upTo; start += 64) {
    std::uint64_t bits = WordFrom(filled_, start);
    if (!all) bits &= WordFrom(hot_, sum + 1 + start);
    if (upTo - start < 63) bits &= (std::uint64_t{2} << (upTo - start)) - 1;
    while (bits != 0) {
      const std::int64_t part = start + std::countr_zero(bits);
      bits &= bits - 1;
      if (part != own && DisjointEntries(part, own)) return part;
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
      if (scanned >= 0) return scanned;
    }
    if (queued > last) return -1;
    while (!heap.empty() && heap.front() == queued) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    if (Active(sum, queued)) return queued;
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
  const std::int64_t last = LastPart(sum);
  if (rules_.cool && heap.empty() && full_[static_cast<std::size_t>(sum)] == 0 &&
      (last < 0 || Scan(sum, 0, last, false) < 0)) {
    hot_[static_cast<std::size_t>(sum) >> 6] &= ~(std::uint64_t{1} << (sum & 63));
    ++stats_.cooled;
  }
}

std::string HotLoops::Verify() const {
  if (!deferred_.empty()) return "parts are left deferred";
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
