// A loop's run: the parts it visits, in increasing order, and whether it
// is left hot or cold at its end.
#include "search/HotLoops.h"
#include "search/HotLoopsInline.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace targetsum {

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

}  // namespace targetsum
