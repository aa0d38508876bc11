/*
 * Holds a list of Seqs and a 64-bit signature for each filled index k, in pages made on first use,
 * with all lists in one shared pool. EnsureUnitSeqs must cover an index before anything is stored
 * there. A store then passes through Materialize, Reserve and SetSignature, which check growth
 * against the byte limit, place the list, and keep the used bits, the dense signature copy and the
 * version in step. HierarchicalBitset lets NextNonEmpty jump over pages without filled entries.
 * Outgrown and cleared lists leave holes in the pool, which ClearThrough has MaybeCompact reclaim.
 */
#include "search/UnitSeqs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/MemoryBudget.h"

namespace targetsum {

// ---- HierarchicalBitset ----------------------------------------------------

void HierarchicalBitset::Grow(std::int64_t size) {
  // The set never shrinks here; Assign is the way to start over.
  if (size <= size_) return;
  // A failed allocation leaves the set as it was: the bottom level grows
  // in place (a resize that throws changes nothing, and a longer bottom
  // level under the old size is harmless), the upper levels are rebuilt
  // aside and moved in, and the size is set last. (Set before, a failure
  // left a size that the levels did not have: writes past the bottom
  // level, or a Next that missed the far pages.)
  std::size_t words = static_cast<std::size_t>((size + 63) >> 6);
  levels_[0].resize(words, 0);
  std::vector<std::vector<std::uint64_t>> upper;
  const std::vector<std::uint64_t>* below = &levels_[0];
  // Each bit of an upper level says whether one word below is non-zero, up to a level of a single
  // word. A size of 5000 gives levels of 79, 2 and 1 words.
  while (words > 1) {
    std::vector<std::uint64_t> above((words + 63) >> 6, 0);
    for (std::size_t w = 0; w < below->size(); ++w)
      if ((*below)[w] != 0) above[w >> 6] |= std::uint64_t{1} << (w & 63);
    words = above.size();
    upper.push_back(std::move(above));
    // Taken again after each push_back, which may have moved the vectors in `upper`.
    below = &upper.back();
  }
  levels_.resize(1 + upper.size());
  for (std::size_t level = 0; level < upper.size(); ++level) levels_[level + 1] = std::move(upper[level]);
  size_ = size;
}

void HierarchicalBitset::Assign(std::int64_t size) {
  // Zero first, or Grow would return early for a size no larger than the old one.
  size_ = 0;
  levels_.resize(1);
  levels_[0].clear();
  Grow(size);
}

// Index 200 sets bit 8 of word 3, then bit 3 one level up. A word that was already non-zero has
// its bit set above, so the climb can stop. Requires index < size.
void HierarchicalBitset::Set(std::int64_t index) {
  auto i = static_cast<std::uint64_t>(index);
  for (std::vector<std::uint64_t>& level : levels_) {
    std::uint64_t& word = level[i >> 6];
    const bool wasZero = word == 0;
    word |= std::uint64_t{1} << (i & 63);
    if (!wasZero) return;
    i >>= 6;
  }
}

void HierarchicalBitset::Reset(std::int64_t index) {
  auto i = static_cast<std::uint64_t>(index);
  for (std::vector<std::uint64_t>& level : levels_) {
    std::uint64_t& word = level[i >> 6];
    word &= ~(std::uint64_t{1} << (i & 63));
    // While the word keeps another bit, its summary bit above must stay set.
    if (word != 0) return;
    i >>= 6;
  }
}

std::int64_t HierarchicalBitset::Next(std::int64_t from) const { return Next(from, size_ - 1); }

// Searches the inclusive range by climbing until a level shows a set bit, then descending along
// lowest bits. With bits 5 and 5000 in a set of size 6000, Next(6) finds nothing in words 0 of the
// two lower levels, meets bit 1 at the top, and descends through 64 + 14 = 78 to 78 * 64 + 8 =
// 5000.
std::int64_t HierarchicalBitset::Next(std::int64_t from, std::int64_t last) const {
  if (from < 0) from = 0;
  if (last >= size_) last = size_ - 1;
  if (from > last) return -1;
  auto pos = static_cast<std::uint64_t>(from);
  auto end = static_cast<std::uint64_t>(last);
  for (std::size_t l = 0; l < levels_.size(); ++l) {
    const std::vector<std::uint64_t>& level = levels_[l];
    const std::uint64_t w = pos >> 6;
    const std::uint64_t endWord = end >> 6;
    std::uint64_t bits = level[w] & (~std::uint64_t{0} << (pos & 63));
    if (w == endWord) bits &= ~std::uint64_t{0} >> (63 - (end & 63));
    if (bits != 0) {
      std::uint64_t found = (w << 6) | static_cast<std::uint64_t>(std::countr_zero(bits));
      for (std::size_t d = l; d-- > 0;)
        found = (found << 6) | static_cast<std::uint64_t>(std::countr_zero(levels_[d][found]));
      // Above the bottom level, the last word of the range was found
      // through its summary bit: its first index may lie past `last`.
      return found <= static_cast<std::uint64_t>(last) ? static_cast<std::int64_t>(found) : -1;
    }
    if (w == endWord) return -1;
    // The rest of word w is ruled out, so the level above starts at the next word's summary bit.
    pos = w + 1;
    end = endWord;
  }
  return -1;
}

// ---- UnitSeqs --------------------------------------------------------------

const UnitSeqs::Entry UnitSeqs::kEmptyEntry{};

UnitSeqs::UnitSeqs() = default;
UnitSeqs::~UnitSeqs() = default;

std::uint64_t UnitSeqs::BytesInUse() const {
  return pageBytes_ + pages_.capacity() * sizeof(void*) + pool_.capacity() * sizeof(Seq) +
         denseSignatures_.capacity() * sizeof(std::uint64_t);
}

// Comparing by subtraction avoids overflow in inUse + bytes, and testing `bytes` against the limit
// first keeps the subtraction from wrapping.
bool UnitSeqs::Fits(std::uint64_t bytes) const {
  const std::uint64_t inUse = BytesInUse();
  return bytes <= byteLimit_ && inUse <= byteLimit_ - bytes;
}

// Only checks and records nothing: usage rises when the storage itself grows. Call it before
// allocating.
void UnitSeqs::Charge(std::uint64_t bytes) const {
  if (!Fits(bytes)) throw CapacityError("the combination table needs more memory than this machine has free");
}

void UnitSeqs::EnsureUnitSeqs(std::int64_t target) {
  // Valid indices run from 0 to target - 2. A smaller target later leaves the table as it is.
  const std::int64_t wanted = target - 1;
  if (wanted <= length_) return;
  const auto pageCount = static_cast<std::size_t>((wanted + kPageSize - 1) >> kPageBits);
  if (pageCount > pages_.capacity())
    Charge((pageCount - pages_.capacity()) * sizeof(void*) + pageCount / 8);
  const std::int64_t dense = std::min(wanted, denseLimit_);
  if (dense > DenseCount()) {
    Charge(static_cast<std::uint64_t>(dense - DenseCount()) * sizeof(std::uint64_t));
    // All ones stands for an empty entry in the dense copy.
    denseSignatures_.resize(static_cast<std::size_t>(dense), ~std::uint64_t{0});
  }
  pages_.resize(pageCount);
  usedPages_.Grow(static_cast<std::int64_t>(pageCount));
  // Set last, so that no index counts as valid before its page slot and page bit exist.
  length_ = wanted;
}

void UnitSeqs::SetDenseLimit(std::int64_t limit) {
  limit = std::max<std::int64_t>(limit, 0);
  const std::int64_t dense = std::min(length_, limit);
  if (dense > DenseCount()) Charge(static_cast<std::uint64_t>(dense - DenseCount()) * sizeof(std::uint64_t));
  // Built aside, so the old copy and limit stay in force if the allocation fails.
  std::vector<std::uint64_t> signatures(static_cast<std::size_t>(dense), ~std::uint64_t{0});
  for (std::int64_t k = NextNonEmpty(0); k != kNone && k < dense; k = NextNonEmpty(k + 1))
    signatures[static_cast<std::size_t>(k)] = At(k).signature;
  denseSignatures_ = std::move(signatures);
  denseLimit_ = limit;
}

// Null means out of range or no page yet; a non-null entry can still be empty.
const UnitSeqs::Entry* UnitSeqs::Find(std::int64_t k) const {
  if (k < 0 || k >= length_) return nullptr;
  const Page* page = pages_[static_cast<std::size_t>(k >> kPageBits)].get();
  return page != nullptr ? &page->entries[k & (kPageSize - 1)] : nullptr;
}

// Requires 0 <= k < length_. Pages stay put once made, so the returned reference survives later
// growth of the pool.
UnitSeqs::Entry& UnitSeqs::Materialize(std::int64_t k) {
  std::unique_ptr<Page>& page = pages_[static_cast<std::size_t>(k >> kPageBits)];
  if (page == nullptr) {
    Charge(sizeof(Page));
    page = std::make_unique<Page>();
    pageBytes_ += sizeof(Page);
  }
  return page->entries[k & (kPageSize - 1)];
}

// The starting page is scanned directly, with bits before `from` masked off; later pages come from
// usedPages_, which lists only those with a filled entry.
std::int64_t UnitSeqs::NextNonEmpty(std::int64_t from) const {
  if (from < 0) from = 0;
  if (from >= length_) return kNone;
  std::int64_t p = from >> kPageBits;
  std::uint64_t w = static_cast<std::uint64_t>(from & (kPageSize - 1)) >> 6;
  std::uint64_t mask = ~std::uint64_t{0} << (from & 63);
  for (;;) {
    const Page* page = pages_[static_cast<std::size_t>(p)].get();
    if (page != nullptr) {
      for (; w < kPageSize / 64; ++w, mask = ~std::uint64_t{0}) {
        const std::uint64_t bits = page->used[w] & mask;
        if (bits != 0) return (p << kPageBits) + static_cast<std::int64_t>(w << 6) + std::countr_zero(bits);
      }
    }
    p = usedPages_.Next(p + 1);
    if (p == -1) return kNone;
    w = 0;
    mask = ~std::uint64_t{0};
  }
}

// `wasEmpty` must be read before the caller overwrites the count, or the entry would be counted
// twice or not at all.
void UnitSeqs::SetSignature(std::int64_t k, Entry& entry, std::uint64_t signature, bool wasEmpty) {
  entry.signature = signature;
  if (k < DenseCount()) denseSignatures_[static_cast<std::size_t>(k)] = signature;
  if (wasEmpty) MarkNonEmpty(k);
  ++version_;
}

void UnitSeqs::MarkNonEmpty(std::int64_t k) {
  ++nonEmpty_;
  Page& page = *pages_[static_cast<std::size_t>(k >> kPageBits)];
  const std::int64_t slot = k & (kPageSize - 1);
  page.used[slot >> 6] |= std::uint64_t{1} << (slot & 63);
  usedPages_.Set(k >> kPageBits);
}

// Returns room for `count` Seqs, reusing the entry's slot when it is large enough. Otherwise the
// slot moves to the pool's end without copying the old list, and the old slot becomes a hole. May
// move the pool, so take pointers into it afterwards.
std::uint64_t UnitSeqs::Reserve(Entry& entry, std::uint32_t count) {
  if (count <= entry.capacity) return entry.offset;
  const std::size_t needed = pool_.size() + count;
  if (needed > pool_.capacity()) {
    // Doubling keeps repeated growth cheap. With capacity 1000, size 990 and count 20, the pool
    // grows to 2000 and 4000 bytes are checked against the limit.
    const std::size_t grown = std::max(needed, pool_.capacity() * 2);
    Charge((grown - pool_.capacity()) * sizeof(Seq));
    pool_.reserve(grown);
  }
  liveCapacity_ -= entry.capacity;
  entry.offset = pool_.size();
  entry.capacity = count;
  liveCapacity_ += count;
  pool_.resize(needed);
  return entry.offset;
}

void UnitSeqs::Store(std::int64_t k, std::span<const Seq> seqs, std::uint64_t signature) {
  // An empty list is ignored; it does not clear the entry.
  if (seqs.empty()) return;
  Entry& entry = Materialize(k);
  const bool wasEmpty = entry.count == 0;
  const auto count = static_cast<std::uint32_t>(seqs.size());
  // Copy first: `seqs` may point into the pool, which Reserve can move.
  std::vector<Seq> copy(seqs.begin(), seqs.end());
  const std::uint64_t offset = Reserve(entry, count);
  std::memcpy(pool_.data() + offset, copy.data(), count * sizeof(Seq));
  entry.count = count;
  SetSignature(k, entry, signature, wasEmpty);
  if (logStores_) storeLog_.push_back(k);
}

void UnitSeqs::StoreSingle(std::int64_t k, Seq seq, std::uint64_t signature) {
  Entry& entry = Materialize(k);
  const bool wasEmpty = entry.count == 0;
  const std::uint64_t offset = Reserve(entry, 1);
  pool_[offset] = seq;
  entry.count = 1;
  SetSignature(k, entry, signature, wasEmpty);
  if (logStores_) storeLog_.push_back(k);
}

// Stores first's list followed by second's, so [3] and [2 1] give [3 2 1], under the union of both
// signatures. k must differ from both sources, since its slot is rewritten while they are read.
void UnitSeqs::StoreJoin(std::int64_t k, std::int64_t first, std::int64_t second) {
  Entry& entry = Materialize(k);
  const bool wasEmpty = entry.count == 0;
  // Read the sources after Materialize and Reserve: both may move storage.
  const std::uint32_t firstCount = At(first).count;
  const std::uint32_t count = firstCount + At(second).count;
  const std::uint64_t offset = Reserve(entry, count);
  const Entry& a = At(first);
  const Entry& b = At(second);
  Seq* out = pool_.data() + offset;
  std::memcpy(out, pool_.data() + a.offset, a.count * sizeof(Seq));
  std::memcpy(out + a.count, pool_.data() + b.offset, b.count * sizeof(Seq));
  entry.count = count;
  SetSignature(k, entry, a.signature | b.signature, wasEmpty);
  if (logStores_) storeLog_.push_back(k);
}

// Stamps the entry even when it is empty, which may allocate its page. Neither the used bits nor
// version_ change.
void UnitSeqs::MarkQuiet(std::int64_t k, std::uint64_t version) {
  Materialize(k).quietVersion = version;
}

void UnitSeqs::ClearThrough(std::int64_t last) {
  last = std::min(last, length_ - 1);
  for (std::int64_t k = NextNonEmpty(0); k != kNone && k <= last; k = NextNonEmpty(k + 1)) {
    Page& page = *pages_[static_cast<std::size_t>(k >> kPageBits)];
    const std::int64_t slot = k & (kPageSize - 1);
    // Must come before the entry is reset, which loses its capacity.
    liveCapacity_ -= page.entries[slot].capacity;
    page.entries[slot] = Entry{};
    --nonEmpty_;
    if (k < DenseCount()) denseSignatures_[static_cast<std::size_t>(k)] = ~std::uint64_t{0};
    std::uint64_t& word = page.used[slot >> 6];
    word &= ~(std::uint64_t{1} << (slot & 63));
    // The page bit goes only with the page's last filled entry. The page itself stays allocated
    // for reuse.
    if (std::all_of(std::begin(page.used), std::end(page.used), [](std::uint64_t w) { return w == 0; }))
      usedPages_.Reset(k >> kPageBits);
  }
  ++version_;
  MaybeCompact();
}

void UnitSeqs::MaybeCompact() {
  if (liveCapacity_ == 0) {
    // Keeps the pool's capacity for the next stores.
    pool_.clear();
    return;
  }
  // Compacts only when holes outweigh live room by a margin: with 1000 live Seqs, once the pool
  // exceeds 6096.
  if (pool_.size() <= 2 * liveCapacity_ + 4096) return;
  std::vector<Seq> compacted;
  // Counts never exceed capacities, so this one reservation covers every insert below. If it
  // fails, no offset has been changed yet.
  compacted.reserve(liveCapacity_);
  for (std::int64_t k = NextNonEmpty(0); k != kNone; k = NextNonEmpty(k + 1)) {
    Entry& entry = pages_[static_cast<std::size_t>(k >> kPageBits)]->entries[k & (kPageSize - 1)];
    const std::uint64_t offset = compacted.size();
    compacted.insert(compacted.end(), pool_.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                     pool_.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.count));
    entry.offset = offset;
    entry.capacity = entry.count;
  }
  // Capacities were trimmed to counts above, so the live total shrinks to match.
  liveCapacity_ = compacted.size();
  pool_ = std::move(compacted);
}

}  // namespace targetsum
