// The combination table: one Seq list per sum from 1 up to target - 1.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "search/SeqList.h"

namespace targetsum {

/// A set of indices with a fast "next set index at or after i", built as a
/// tree of 64-bit words so that long runs of clear bits cost nothing.
class HierarchicalBitset {
 public:
  /// Number of indices the set can hold.
  [[nodiscard]] std::int64_t Size() const { return size_; }
  /// Grows the set to hold `size` indices; set bits stay set.
  void Grow(std::int64_t size);
  /// Makes the set empty, holding `size` indices (keeps its room).
  void Assign(std::int64_t size);
  /// Makes the set empty and of size 0, freeing its room; allocates nothing.
  void Free() noexcept {
    levels_.resize(1);
    std::vector<std::uint64_t>().swap(levels_[0]);
    size_ = 0;
  }
  void Set(std::int64_t index);
  void Reset(std::int64_t index);
  [[nodiscard]] bool Test(std::int64_t index) const {
    return (levels_[0][static_cast<std::size_t>(index >> 6)] >> (index & 63)) & 1u;
  }
  /// The smallest set index >= `from`, or -1 when there is none.
  [[nodiscard]] std::int64_t Next(std::int64_t from) const;
  /// The smallest set index from `from` to `last`, or -1 when there is
  /// none; it reads no level higher than the range needs.
  [[nodiscard]] std::int64_t Next(std::int64_t from, std::int64_t last) const;

 private:
  std::int64_t size_ = 0;
  std::vector<std::vector<std::uint64_t>> levels_{1};
};

/// The combination table. Entry k holds one combination of distinct records
/// whose values add up to k + 1, or is empty.
///
/// Entries live in pages that are created when an entry in them is first
/// filled, so an empty entry costs almost nothing and a large target with
/// few records fits. An entry, once created, stays the same object while
/// the table grows. The table never shrinks.
class UnitSeqs {
 public:
  static constexpr std::int64_t kNone = -1;

  /// One entry. `count` == 0 means empty.
  struct Entry {
    std::uint64_t offset = 0;        // first Seq in the shared pool
    std::uint32_t count = 0;         // number of Seqs
    std::uint32_t capacity = 0;      // room at `offset`, reused by shorter lists
    std::uint64_t signature = 0;     // OR of the Seqs' signature bits
    std::uint64_t quietVersion = 0;  // table version at which extending this sum did nothing
  };

  UnitSeqs();
  ~UnitSeqs();
  UnitSeqs(const UnitSeqs&) = delete;
  UnitSeqs& operator=(const UnitSeqs&) = delete;

  /// Number of entries.
  [[nodiscard]] std::int64_t Length() const { return length_; }

  /// Grows the table to at least `target` - 1 entries, keeping every
  /// existing entry at its index; never shrinks and clears nothing.
  /// Throws CapacityError, changing nothing, when the byte limit forbids it.
  void EnsureUnitSeqs(std::int64_t target);

  [[nodiscard]] bool Empty(std::int64_t k) const { return At(k).count == 0; }
  [[nodiscard]] std::uint32_t Count(std::int64_t k) const { return At(k).count; }
  [[nodiscard]] std::uint64_t Signature(std::int64_t k) const { return At(k).signature; }
  [[nodiscard]] std::uint64_t QuietVersion(std::int64_t k) const { return At(k).quietVersion; }
  /// Entry k itself; an empty shared entry while its page does not exist.
  [[nodiscard]] const Entry& EntryAt(std::int64_t k) const { return At(k); }
  /// The Seqs of entry k in list order. Valid until the next store.
  [[nodiscard]] std::span<const Seq> Seqs(std::int64_t k) const {
    const Entry& entry = At(k);
    return {pool_.data() + entry.offset, entry.count};
  }
  /// Entry k as a list.
  [[nodiscard]] SeqList List(std::int64_t k) const { return SeqList(Seqs(k)); }
  /// The object behind entry k, or nullptr while its page does not exist.
  [[nodiscard]] const Entry* Find(std::int64_t k) const;

  /// The smallest non-empty entry index >= `from`, or kNone.
  [[nodiscard]] std::int64_t NextNonEmpty(std::int64_t from) const;

  /// The first min(Length(), DenseLimit()) entries' signatures also sit in
  /// one array, all ones for an empty entry, so that a loop can look for
  /// disjoint entries without visiting them one by one. Null when no entry
  /// is dense.
  static constexpr std::int64_t kDenseLimit = std::int64_t{1} << 21;
  [[nodiscard]] const std::uint64_t* DenseSignatures() const {
    return denseSignatures_.empty() ? nullptr : denseSignatures_.data();
  }
  /// Number of entries in the dense array: min(Length(), DenseLimit()).
  [[nodiscard]] std::int64_t DenseCount() const { return static_cast<std::int64_t>(denseSignatures_.size()); }
  [[nodiscard]] std::int64_t DenseLimit() const { return denseLimit_; }
  /// Sets how many leading entries are kept dense (tests lower it to reach
  /// the sparse paths on small tables). Throws CapacityError, changing
  /// nothing, when the byte limit forbids the array.
  void SetDenseLimit(std::int64_t limit);
  /// Number of non-empty entries.
  [[nodiscard]] std::int64_t NonEmptyCount() const { return nonEmpty_; }

  /// Rises whenever any entry changes.
  [[nodiscard]] std::uint64_t Version() const { return version_; }

  /// Makes entry k the list `seqs`, whose signature is `signature`.
  /// Throws CapacityError, changing nothing, when the byte limit forbids it.
  void Store(std::int64_t k, std::span<const Seq> seqs, std::uint64_t signature);
  /// Makes entry k the single Seq `seq`.
  void StoreSingle(std::int64_t k, Seq seq, std::uint64_t signature);
  /// Makes entry k the Seqs of entry `first` followed by those of `second`.
  /// k must differ from both.
  void StoreJoin(std::int64_t k, std::int64_t first, std::int64_t second);

  /// While on, each store notes its entry in the store log; turning it on
  /// or off empties the log. A trace model learns from it what a record
  /// changed.
  void LogStores(bool on) {
    logStores_ = on;
    storeLog_.clear();
  }
  /// Moves the entries stored since the last call (in store order, with
  /// repeats) into `out`, replacing what it held.
  void TakeStoreLog(std::vector<std::int64_t>& out) {
    out.swap(storeLog_);
    storeLog_.clear();
  }

  /// Records that extending sum k + 1 changes nothing at table version `version`.
  void MarkQuiet(std::int64_t k, std::uint64_t version);

  /// Empties entries 0 to `last` (inclusive).
  void ClearThrough(std::int64_t last);

  /// Bytes the table holds now, and the most it may hold.
  [[nodiscard]] std::uint64_t BytesInUse() const;
  void SetByteLimit(std::uint64_t limit) { byteLimit_ = limit; }
  /// Takes `bytes` out of the most the table may hold, for memory the
  /// search holds beside it; false, taking nothing, when they do not fit.
  [[nodiscard]] bool ReserveBeside(std::uint64_t bytes) {
    if (!Fits(bytes)) return false;
    byteLimit_ -= bytes;
    return true;
  }

 private:
  static constexpr int kPageBits = 10;
  static constexpr std::int64_t kPageSize = std::int64_t{1} << kPageBits;
  struct Page {
    Entry entries[kPageSize];
    std::uint64_t used[kPageSize / 64] = {};
  };
  static const Entry kEmptyEntry;

  [[nodiscard]] const Entry& At(std::int64_t k) const {
    const Page* page = pages_[static_cast<std::size_t>(k >> kPageBits)].get();
    return page != nullptr ? page->entries[k & (kPageSize - 1)] : kEmptyEntry;
  }
  Entry& Materialize(std::int64_t k);
  // Returns where entry k may write `count` Seqs, growing the pool if needed.
  std::uint64_t Reserve(Entry& entry, std::uint32_t count);
  void MarkNonEmpty(std::int64_t k);
  void SetSignature(std::int64_t k, Entry& entry, std::uint64_t signature, bool wasEmpty);
  void MaybeCompact();
  // Whether `bytes` more stay within the limit.
  [[nodiscard]] bool Fits(std::uint64_t bytes) const;
  void Charge(std::uint64_t bytes) const;

  std::int64_t length_ = 0;
  std::vector<std::unique_ptr<Page>> pages_;
  HierarchicalBitset usedPages_;
  std::vector<Seq> pool_;
  std::uint64_t liveCapacity_ = 0;
  std::uint64_t pageBytes_ = 0;
  std::vector<std::uint64_t> denseSignatures_;
  std::int64_t denseLimit_ = kDenseLimit;
  std::int64_t nonEmpty_ = 0;
  std::uint64_t version_ = 1;
  std::uint64_t byteLimit_ = UINT64_MAX;
  bool logStores_ = false;
  std::vector<std::int64_t> storeLog_;
};

}  // namespace targetsum
