// The filled entries of a table grouped by the key records they hold, so
// that those disjoint from a list are found without reading the others.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/PopCount.h"

namespace targetsum {

/// Entries with exact signatures (bit r: the entry holds record r), in
/// groups by their key, the signature's bits 0 .. keyBits - 1. An entry is
/// disjoint from a list with signature L only if its key misses L, so
/// only the 2^(keyBits - |L's key bits|) groups whose key lies in the
/// complement of L are read, and in them the rest of each signature
/// decides.
///
/// Example: key bits 2, records 0 to 3. Entry 5 holding records {1, 3}
/// sits in group 0b10 with the rest 0b10 (record 3). For L = {0, 3}, only
/// groups 0b00 and 0b10 (keys missing record 0) are read, and entry 5's
/// rest meets L's rest 0b10: it is not disjoint.
class DisjointIndex {
 public:
  /// The most bits a signature may use beyond the key.
  static constexpr unsigned kRestBits = 32;
  /// The most key bits (65,536 groups).
  static constexpr unsigned kMostKeyBits = 16;

  /// Key bits for a table of `entries` entries whose signatures use
  /// `signatureBits` bits: about one group per 32 to 64 entries, or more
  /// where the rest would not fit kRestBits otherwise; at least one and at
  /// most kMostKeyBits; 0 (no index) where there are no signature bits or
  /// the rest would not fit kRestBits.
  [[nodiscard]] static unsigned KeyBitsFor(std::int64_t entries, unsigned signatureBits);
  /// Bytes the index may come to for `entries` filled entries.
  [[nodiscard]] static std::uint64_t EstimateBytes(std::int64_t entries, unsigned keyBits);

  /// Empties the index for entries 0 .. entries - 1 with `keyBits` key
  /// bits (0: no index, every call below but Reset is then not allowed).
  /// May throw std::bad_alloc, leaving the index to be reset again.
  void Reset(std::int64_t entries, unsigned keyBits);
  /// Frees every block.
  void Release();
  [[nodiscard]] bool Enabled() const { return !groups_.empty(); }

  /// Adds `entry` with `signature` and the number of records it holds
  /// (not in the index). May throw std::bad_alloc, leaving the index to
  /// be reset.
  void Insert(std::int64_t entry, std::uint64_t signature, std::uint32_t count);
  /// Removes `entry`, in the index with `signature`.
  void Erase(std::int64_t entry, std::uint64_t signature);

  /// Whether `entry` is in the index with `signature` and `count`.
  [[nodiscard]] bool Holds(std::int64_t entry, std::uint64_t signature, std::uint32_t count) const;
  /// The entries in the index.
  [[nodiscard]] std::uint64_t Size() const { return size_; }

  /// The groups a look for entries disjoint from `signature` reads.
  [[nodiscard]] std::uint64_t Groups(std::uint64_t signature) const {
    return std::uint64_t{1} << (keyBits_ - PopCount(signature & keyMask_));
  }
  /// A look can be split into 2^sliceBits slices that share no group:
  /// slice k reads the groups whose lowest `sliceBits` free key bits (those
  /// `signature` misses) are set as the bits of k. At most this many:
  [[nodiscard]] unsigned SliceBits(std::uint64_t signature, unsigned most) const {
    return std::min(most, PopCount(~signature & keyMask_));
  }
  /// The entries in the groups of slice `slice` (reads each of them).
  [[nodiscard]] std::uint64_t Members(std::uint64_t signature, unsigned sliceBits = 0, std::uint64_t slice = 0) const;
  /// Calls `visit(entry, count)` for every entry of the slice whose
  /// signature misses `signature`, in no particular order. (The count
  /// comes with the member, so that deciding an entry reads one place
  /// less at random.)
  template <typename Visit>
  void ForEachDisjoint(std::uint64_t signature, unsigned sliceBits, std::uint64_t slice, Visit&& visit) const {
    const Look look = LookAt(signature, sliceBits, slice);
    const auto rest = static_cast<std::uint32_t>(signature >> keyBits_);
    // Every subset of the free key bits, from `free` down to 0, skipping
    // the empty groups by their sizes. Each group lies elsewhere in memory,
    // so the members of the next non-empty group are fetched while this
    // one's are read (a look reads a few hundred groups at random).
    std::uint64_t key = NextFilled(look, look.free, true);
    while (key != kNoKey) {
      const std::uint64_t next = NextFilled(look, key, false);
      if (next != kNoKey) __builtin_prefetch(groups_[next | look.fixed].data());
      for (const Member& member : groups_[key | look.fixed])
        if ((member.rest & rest) == 0) visit(static_cast<std::int64_t>(member.entry), member.count);
      key = next;
    }
  }
  /// The same for the whole look.
  template <typename Visit>
  void ForEachDisjoint(std::uint64_t signature, Visit&& visit) const {
    ForEachDisjoint(signature, 0, 0, visit);
  }

 private:
  struct Member {
    std::uint32_t rest;   // the signature past the key bits
    std::uint32_t entry;
    std::uint32_t count;  // the records it holds
  };
  // A slice's groups: `fixed` and every subset of `free`.
  struct Look {
    std::uint64_t fixed;
    std::uint64_t free;
  };
  [[nodiscard]] Look LookAt(std::uint64_t signature, unsigned sliceBits, std::uint64_t slice) const;
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  // The first subset of look.free, from `key` (itself included where
  // `inclusive`) down to 0, whose group is not empty; kNoKey past 0.
  [[nodiscard]] std::uint64_t NextFilled(const Look& look, std::uint64_t key, bool inclusive) const {
    if (!inclusive) {
      if (key == 0) return kNoKey;
      key = (key - 1) & look.free;
    }
    for (;; key = (key - 1) & look.free) {
      if (sizes_[key | look.fixed] != 0) return key;
      if (key == 0) return kNoKey;
    }
  }
  unsigned keyBits_ = 0;
  std::uint64_t keyMask_ = 0;
  std::vector<std::vector<Member>> groups_;  // by key
  // By key, the size of its group: a look reads these a few hundred at a
  // time, a sixth of the memory of the groups' own headers.
  std::vector<std::uint32_t> sizes_;
  std::vector<std::uint32_t> position_;      // by entry: its place in its group
  std::uint64_t size_ = 0;
};

}  // namespace targetsum
