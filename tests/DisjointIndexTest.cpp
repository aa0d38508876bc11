/*
 * Checks the index that finds the entries whose bit signature shares no bit with a given list, by
 * holding it against simple models: the library's popcount, a table of expected key widths, and a
 * plain array of signatures scanned from end to end. The random test keeps index and array in step
 * through Erase and Insert, then compares their answers. The generators have fixed seeds, so a
 * failing round comes back on the next run.
 */
#include "search/DisjointIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace targetsum {
namespace {

TEST(DisjointIndexTest, PopCountAgreesWithTheLibrary) {
  static_assert(PopCount(0) == 0 && PopCount(~std::uint64_t{0}) == 64 && PopCount(std::uint64_t{1} << 63 | 1) == 2);
  std::mt19937_64 random(17);
  for (int i = 0; i < 1000; ++i) {
    // Anding two draws leaves each bit set with a chance of one in four, so the words hold about
    // 16 bits rather than 32.
    const std::uint64_t word = random() & random();
    EXPECT_EQ(PopCount(word), static_cast<unsigned>(std::popcount(word))) << word;
  }
}

TEST(DisjointIndexTest, KeyBitsFollowTheTableAndLeaveTheRestInThirtyTwoBits) {
  struct Case {
    std::int64_t entries;
    unsigned signatureBits;
    unsigned keyBits;
  };
  // What the key leaves over must fit 32 bits: 1000 entries take 4 key bits at 30 signature bits
  // but 8 at 40, since 40 - 8 = 32. The key is never wider than the signature, as {1000, 3, 3}
  // shows.
  for (const Case& c : std::vector<Case>{{1 << 20, 20, 15},
                                         {1 << 22, 20, 16},
                                         {1 << 20, 48, 16},  // the rest takes 32 bits
                                         {1 << 20, 49, 0},   // the rest would need 33 bits
                                         {1000, 30, 4},
                                         {1000, 40, 8},
                                         {1000, 3, 3},
                                         {10, 5, 1},
                                         {10, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.signatureBits << " bits");
    EXPECT_EQ(DisjointIndex::KeyBitsFor(c.entries, c.signatureBits), c.keyBits);
  }
}

// Entries come, change and go at random; every look for the entries
// disjoint from a list finds exactly those a plain scan finds.
TEST(DisjointIndexTest, FindsExactlyTheDisjointEntriesAsTheyChange) {
  constexpr std::int64_t kEntries = 300;
  for (const unsigned keyBits : {1u, 4u, 9u}) {
    SCOPED_TRACE(testing::Message() << keyBits << " key bits");
    // Twelve bits stay outside the key at each width, so entries under one key still differ.
    const unsigned bits = keyBits + 12;
    std::mt19937_64 random(keyBits);
    // A few records each, as the table's lists hold.
    const auto draw = [&] {
      std::uint64_t signature = 0;
      // The bound is drawn anew on each turn, but the first turn always runs. So a signature is
      // never 0, which lets 0 mean "not in the index" below.
      for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) signature |= std::uint64_t{1} << (random() % bits);
      return signature;
    };
    DisjointIndex index;
    index.Reset(kEntries, keyBits);
    std::vector<std::uint64_t> held(kEntries, 0);  // 0: not in the index
    for (int round = 0; round < 40; ++round) {
      for (int step = 0; step < 50; ++step) {
        const auto entry = static_cast<std::int64_t>(random() % kEntries);
        std::uint64_t& signature = held[static_cast<std::size_t>(entry)];
        // Erase gets the signature the entry went in with, so it has to run before the array's
        // slot is overwritten.
        if (signature != 0) index.Erase(entry, signature);
        signature = random() % 5 == 0 ? 0 : draw();
        if (signature != 0) index.Insert(entry, signature, static_cast<std::uint32_t>(std::popcount(signature)));
      }
      std::uint64_t inIndex = 0;
      for (std::int64_t entry = 0; entry < kEntries; ++entry) {
        const std::uint64_t signature = held[static_cast<std::size_t>(entry)];
        if (signature == 0) continue;
        ++inIndex;
        ASSERT_TRUE(index.Holds(entry, signature, static_cast<std::uint32_t>(std::popcount(signature)))) << "entry " << entry;
      }
      ASSERT_EQ(index.Size(), inIndex);
      for (int look = 0; look < 10; ++look) {
        const std::uint64_t list = draw();
        std::vector<std::int64_t> expected;
        for (std::int64_t entry = 0; entry < kEntries; ++entry) {
          const std::uint64_t signature = held[static_cast<std::size_t>(entry)];
          if (signature != 0 && (signature & list) == 0) expected.push_back(entry);
        }
        std::vector<std::int64_t> found;
        index.ForEachDisjoint(list, [&](std::int64_t entry, std::uint32_t count) {
          found.push_back(entry);
          EXPECT_EQ(count, std::popcount(held[static_cast<std::size_t>(entry)]));
        });
        // The order of the visits is left open; the scan's list is ascending, so the found one is
        // sorted to match.
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, expected) << "list " << list;
        // Members may count more entries than are disjoint, but never fewer.
        EXPECT_GE(index.Members(list), found.size());
      }
    }
    // Reset empties it for the next search.
    index.Reset(kEntries, keyBits);
    EXPECT_EQ(index.Size(), 0u);
    std::vector<std::int64_t> found;
    index.ForEachDisjoint(1, [&found](std::int64_t entry, std::uint32_t) { found.push_back(entry); });
    EXPECT_TRUE(found.empty());
  }
}

}  // namespace
}  // namespace targetsum
