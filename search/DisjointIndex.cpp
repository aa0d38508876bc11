/*
 * Keeps filled entries in groups chosen by the low bits of their signatures, so that a look for
 * entries disjoint from a list reads only groups whose key misses that list. Reset sizes the
 * groups and must come before the rest; Insert and Erase then keep a group's members, its size and
 * each member's recorded place in step. LookAt turns a signature and a slice into the set of keys
 * that Members adds up.
 */
#include "search/DisjointIndex.h"

#include <algorithm>

namespace targetsum {

unsigned DisjointIndex::KeyBitsFor(std::int64_t entries, unsigned signatureBits) {
  const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(entries, 1));
  const auto width = static_cast<unsigned>(std::bit_width(count));
  // Fewer, larger groups: a look reads its groups at random in memory and
  // the members of each in a row. (One group per 8 to 16 entries was 5 to
  // 15 % slower on 30 amounts up to 10,000 and up to 100,000.)
  const unsigned byTable = width > 7 ? width - 6 : 1u;
  const unsigned forRest = signatureBits > kRestBits ? signatureBits - kRestBits : 0u;
  // With 100 entries and 40 signature bits, the table asks for 1 key bit but the rest needs 8, so
  // 8 are used. With 64 bits the cap of 16 leaves 48 for the rest, too many, and the result is 0.
  const unsigned keyBits = std::min({kMostKeyBits, signatureBits, std::max(byTable, forRest)});
  return signatureBits > keyBits + kRestBits ? 0 : keyBits;
}

std::uint64_t DisjointIndex::EstimateBytes(std::int64_t entries, unsigned keyBits) {
  if (keyBits == 0) return 0;
  // A member per entry, twice over for the groups' room to grow, and its place.
  const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(entries, 0));
  return count * (2 * sizeof(Member) + sizeof(std::uint32_t)) +
         (std::uint64_t{1} << keyBits) * (sizeof(std::vector<Member>) + sizeof(std::uint32_t));
}

void DisjointIndex::Reset(std::int64_t entries, unsigned keyBits) {
  keyBits_ = 0;
  keyMask_ = 0;
  size_ = 0;
  // Clearing keeps each group's capacity for the next search; Release gives it back.
  for (std::vector<Member>& group : groups_) group.clear();
  if (keyBits == 0) {
    Release();
    return;
  }
  groups_.resize(std::size_t{1} << keyBits);
  sizes_.assign(std::size_t{1} << keyBits, 0);
  position_.assign(static_cast<std::size_t>(entries), 0);
  keyBits_ = keyBits;
  keyMask_ = (std::uint64_t{1} << keyBits) - 1;
}

void DisjointIndex::Release() {
  std::vector<std::vector<Member>>().swap(groups_);
  std::vector<std::uint32_t>().swap(position_);
  std::vector<std::uint32_t>().swap(sizes_);
  keyBits_ = 0;
  keyMask_ = 0;
  size_ = 0;
}

void DisjointIndex::Insert(std::int64_t entry, std::uint64_t signature, std::uint32_t count) {
  std::vector<Member>& group = groups_[signature & keyMask_];
  position_[static_cast<std::size_t>(entry)] = static_cast<std::uint32_t>(group.size());
  group.push_back(Member{static_cast<std::uint32_t>(signature >> keyBits_), static_cast<std::uint32_t>(entry), count});
  ++sizes_[signature & keyMask_];
  ++size_;
}

void DisjointIndex::Erase(std::int64_t entry, std::uint64_t signature) {
  std::vector<Member>& group = groups_[signature & keyMask_];
  const std::uint32_t place = position_[static_cast<std::size_t>(entry)];
  // The last member fills the gap, so its place must be updated before the pop. The signature must
  // be the one given to Insert, or another group is changed.
  group[place] = group.back();
  position_[group[place].entry] = place;
  group.pop_back();
  --sizes_[signature & keyMask_];
  --size_;
}

bool DisjointIndex::Holds(std::int64_t entry, std::uint64_t signature, std::uint32_t count) const {
  const std::vector<Member>& group = groups_[signature & keyMask_];
  const std::uint32_t place = position_[static_cast<std::size_t>(entry)];
  // An erased entry's place is stale, so it is checked against the group's size before it is used.
  return sizes_[signature & keyMask_] == group.size() && place < group.size() &&
         group[place].entry == static_cast<std::uint32_t>(entry) &&
         group[place].rest == static_cast<std::uint32_t>(signature >> keyBits_) && group[place].count == count;
}

DisjointIndex::Look DisjointIndex::LookAt(std::uint64_t signature, unsigned sliceBits, std::uint64_t slice) const {
  Look look{0, ~signature & keyMask_};
  for (unsigned i = 0; i < sliceBits && look.free != 0; ++i) {
    // Isolates the lowest free bit. With free bits 0b110 and one slice bit, slice 1 gives fixed
    // 0b010 and free 0b100: groups 0b010 and 0b110.
    const std::uint64_t lowest = look.free & (~look.free + 1);
    if (((slice >> i) & 1) != 0) look.fixed |= lowest;
    look.free &= ~lowest;
  }
  return look;
}

std::uint64_t DisjointIndex::Members(std::uint64_t signature, unsigned sliceBits, std::uint64_t slice) const {
  const Look look = LookAt(signature, sliceBits, slice);
  std::uint64_t members = 0;
  // Subtracting 1 and masking steps down through the subsets: 0b101, 0b100, 0b001, 0. The test for
  // 0 comes after the add because group 0 counts too, and a further step would wrap round to the
  // full set.
  for (std::uint64_t key = look.free;; key = (key - 1) & look.free) {
    members += sizes_[key | look.fixed];
    if (key == 0) break;
  }
  return members;
}

}  // namespace targetsum
