// The small steps of the hot-loop bookkeeping that several of its files
// use, defined here so that each of them can inline them: a call costs
// more than most of them do (with these and a pass's block test out of
// line, 30 amounts up to 10,000 took 17 % more instructions).
#pragma once

#include <utility>

#include "search/HotLoops.h"

namespace targetsum {

inline bool HotLoops::DisjointEntries(std::int64_t a, std::int64_t b) const {
  if ((signature_[static_cast<std::size_t>(a)] & signature_[static_cast<std::size_t>(b)]) == 0) return true;
  if (exactSignatures_) return false;
  if (recordWords_ != 0) return RecordsDisjoint(a, b);
  // Look up the shorter list's records in the other entry's holder bits.
  if (count_[static_cast<std::size_t>(a)] > count_[static_cast<std::size_t>(b)]) std::swap(a, b);
  for (Seq seq : table_->Seqs(a))
    if (TestBit(holders_[static_cast<std::size_t>(seq)], b)) return false;
  return true;
}

inline void HotLoops::Heat(std::int64_t sum, bool spread) {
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

inline void HotLoops::SetCold(std::int64_t k, bool on) {
  std::uint64_t& word = coldFilled_[static_cast<std::size_t>(k) >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (k & 63);
  if (((word & bit) != 0) == on) return;
  word ^= bit;
  if (on)
    coldIndex_.Set(k);
  else
    coldIndex_.Reset(k);
}

inline std::size_t HotLoops::NextFilledWord(std::size_t w) const {
  return NextSetWord(filledWords_.data(), filledWords_.size(), filled_.size(), w);
}

inline std::uint64_t HotLoops::BitsFrom(const std::uint64_t* words, std::size_t size, std::int64_t first) {
  if (first < 0) return first <= -64 ? 0 : words[0] << -first;
  const std::size_t k = static_cast<std::size_t>(first) >> 6;
  if (k >= size) return 0;
  const unsigned shift = static_cast<unsigned>(first & 63);
  const std::uint64_t high = k + 1 < size ? words[k + 1] : 0;
  return shift == 0 ? words[k] : (words[k] >> shift) | (high << (64 - shift));
}

}  // namespace targetsum
