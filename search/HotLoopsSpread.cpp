// Spreading heat: a loop that turns hot heats every loop that calls it.
#include "search/HotLoops.h"
#include "search/HotLoopsInline.h"

#include <algorithm>
#include <bit>

#include "search/PopCount.h"

namespace targetsum {

std::uint64_t HotLoops::RecordRows::MissingPairs(std::size_t w, std::int64_t first, std::uint64_t bits,
                                                 std::size_t fromRow, std::size_t toRow) const {
  for (std::size_t i = fromRow; i < toRow && bits != 0; ++i) bits &= ~(held[i][w] & BitsFrom(mirrored[i], words, first));
  return bits;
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

}  // namespace targetsum
