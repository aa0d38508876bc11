#include "reference/OwnSteps.h"

#include <algorithm>
#include <vector>

namespace targetsum {

namespace {

// Disjointness as a quick plain program would test it: up to 64 records a
// signature of one bit per Seq is the set itself; past that each entry
// keeps its records as a bitmap, a few words, which the signature (bit
// Seq modulo 64) spares reading where it already shows the lists apart.
class RecordSets {
 public:
  RecordSets(std::int64_t entries, std::size_t seqs)
      : words_(seqs <= 64 ? 0 : (seqs + 64) / 64), bits_(static_cast<std::size_t>(entries) * words_, 0) {}

  [[nodiscard]] static std::uint64_t SignatureOf(Seq seq) { return std::uint64_t{1} << ((seq - 1) & 63); }

  // Whether entry `entry` (filled, with `entrySignature`) misses the set of
  // `signature`, which is entry `first` alone or joined with `second` (or,
  // with `first` < 0, the single Seq `single`).
  [[nodiscard]] bool Disjoint(std::uint64_t entrySignature, std::int64_t entry, std::uint64_t signature, Seq single,
                              std::int64_t first, std::int64_t second) const {
    if ((entrySignature & signature) == 0) return true;
    if (words_ == 0) return false;
    const std::uint64_t* set = Set(entry);
    if (first < 0) return (set[static_cast<std::size_t>(single) >> 6] >> (single & 63) & 1) == 0;
    const std::uint64_t* a = Set(first);
    const std::uint64_t* b = second < 0 ? nullptr : Set(second);
    for (std::size_t w = 0; w < words_; ++w)
      if ((set[w] & (a[w] | (b == nullptr ? 0 : b[w]))) != 0) return false;
    return true;
  }

  void StoreSingle(std::int64_t k, Seq seq) {
    if (words_ == 0) return;
    std::uint64_t* set = Set(k);
    std::fill(set, set + words_, 0);
    set[static_cast<std::size_t>(seq) >> 6] |= std::uint64_t{1} << (seq & 63);
  }
  void StoreJoin(std::int64_t k, std::int64_t first, std::int64_t second) {
    std::uint64_t* set = Set(k);
    for (std::size_t w = 0; w < words_; ++w) set[w] = Set(first)[w] | Set(second)[w];
  }

 private:
  [[nodiscard]] std::uint64_t* Set(std::int64_t k) { return bits_.data() + static_cast<std::size_t>(k) * words_; }
  [[nodiscard]] const std::uint64_t* Set(std::int64_t k) const {
    return bits_.data() + static_cast<std::size_t>(k) * words_;
  }

  std::size_t words_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

OwnStepsReplay ReplayOwnSteps(std::int32_t target, std::size_t seqs,
                              std::span<const CombinationSearch::LoggedCall> calls, UnitSeqs& table) {
  table.EnsureUnitSeqs(target);
  table.ClearThrough(static_cast<std::int64_t>(target) - 2);
  RecordSets sets(static_cast<std::int64_t>(target) - 1, seqs);
  OwnStepsReplay replay;
  for (const CombinationSearch::LoggedCall& call : calls) {
    ++replay.calls;
    const bool joined = call.single == 0;
    std::uint32_t count = 1;
    std::uint64_t signature = RecordSets::SignatureOf(call.single);
    if (joined) {
      // The loop's step: its part must miss the stored entry it extends.
      if (!sets.Disjoint(table.Signature(call.first), call.first, table.Signature(call.second), 0, call.second, -1)) {
        replay.misfit = true;
        return replay;
      }
      count = table.Count(call.first) + table.Count(call.second);
      signature = table.Signature(call.first) | table.Signature(call.second);
    }
    const std::int64_t complement = static_cast<std::int64_t>(target) - call.sum - 1;
    if (!table.Empty(complement) &&
        sets.Disjoint(table.Signature(complement), complement, signature, call.single, joined ? call.first : -1,
                      joined ? call.second : -1)) {
      replay.found = true;
      return replay;
    }
    const std::int64_t own = call.sum - 1;
    if (table.Empty(own) || table.Count(own) > count) {
      ++replay.stores;
      if (joined) {
        table.StoreJoin(own, call.first, call.second);
        sets.StoreJoin(own, call.first, call.second);
      } else {
        table.StoreSingle(own, call.single, signature);
        sets.StoreSingle(own, call.single);
      }
    }
  }
  return replay;
}

}  // namespace targetsum
