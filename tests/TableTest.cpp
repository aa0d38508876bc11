/*
 * These tests drive the containers a target-sum search keeps its lists in, directly and without
 * running a search. The list helpers and the reference table are checked on small literal values.
 * UnitSeqs is first checked on hand-built tables, several of them filled by FillJoined, then
 * against a plain vector of lists under random stores and clears. HierarchicalBitset is checked on
 * indexes at word edges and then with random ranges. The order of calls matters throughout: a
 * table gets its length, and a bitset its size, before anything is stored in it.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "base/MemoryBudget.h"
#include "search/SeqList.h"
#include "search/UnitSeqs.h"
#include "reference/ReferenceSearch.h"
#include "reference/SeqListModel.h"

namespace targetsum {
namespace {

using reference::CopyList;
using reference::IsDisjoint;
using reference::JoinLists;

struct DisjointCase {
  const char* name;
  SeqList first;
  SeqList second;
  bool disjoint;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of its raw bytes.
void PrintTo(const DisjointCase& c, std::ostream* out) { *out << c.name; }

class IsDisjointTest : public testing::TestWithParam<DisjointCase> {};

TEST_P(IsDisjointTest, MatchesDefinition) {
  EXPECT_EQ(IsDisjoint(GetParam().first, GetParam().second), GetParam().disjoint);
}

// The names become parts of test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, IsDisjointTest,
                         testing::Values(DisjointCase{"EmptyFirst", {}, {1, 2}, true},
                                         DisjointCase{"EmptySecond", {2}, {}, true},
                                         DisjointCase{"BothEmpty", {}, {}, true},
                                         DisjointCase{"SharedSeq", {1, 3}, {3}, false},
                                         DisjointCase{"NoSharedSeq", {1, 3}, {2, 4}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeqListTest, JoinAndCopyReplaceTheDestination) {
  // Three old elements, so that leftovers would show if a helper appended instead of replacing.
  SeqList dest{9, 9, 9};
  JoinLists(dest, SeqList{3, 1}, SeqList{2});
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(dest, (SeqList{3, 1, 2}));
  CopyList(dest, SeqList{5});
  EXPECT_EQ(dest, SeqList{5});
  EXPECT_EQ(dest.IndexOf(5), 0);
  EXPECT_EQ(dest.IndexOf(4), -1);
}

TEST(ReferenceEnsureUnitSeqsTest, GrowsKeepsObjectsAndNeverShrinks) {
  reference::ReferenceSearch search;
  search.EnsureUnitSeqs(3);
  // A target of n needs entries for the sums 1 to n - 1 only, hence 2 entries for 3 and 9 for 10.
  ASSERT_EQ(search.UnitSeqs().size(), 2u);
  const SeqList* first = search.UnitSeqs()[0].get();
  const SeqList* second = search.UnitSeqs()[1].get();
  search.EnsureUnitSeqs(10);
  ASSERT_EQ(search.UnitSeqs().size(), 9u);
  EXPECT_EQ(search.UnitSeqs()[0].get(), first);
  EXPECT_EQ(search.UnitSeqs()[1].get(), second);
  // Nine different addresses mean that no two entries share one list, so a write to one can't show
  // in another.
  std::set<const SeqList*> distinct;
  for (const auto& entry : search.UnitSeqs()) distinct.insert(entry.get());
  EXPECT_EQ(distinct.size(), 9u);
  search.EnsureUnitSeqs(5);
  EXPECT_EQ(search.UnitSeqs().size(), 9u);
}

TEST(UnitSeqsTest, GrowsKeepingEntriesInPlace) {
  UnitSeqs table;
  table.EnsureUnitSeqs(3);
  EXPECT_EQ(table.Length(), 2);
  table.StoreSingle(0, 1, 1);
  table.StoreSingle(1, 2, 2);
  // Addresses taken before the growth must still hold after it, so growing may add pages but not
  // move existing entries.
  const UnitSeqs::Entry* first = table.Find(0);
  const UnitSeqs::Entry* second = table.Find(1);
  table.EnsureUnitSeqs(5000);  // several pages
  EXPECT_EQ(table.Length(), 4999);
  EXPECT_EQ(table.Find(0), first);
  EXPECT_EQ(table.Find(1), second);
  EXPECT_EQ(table.List(0), SeqList{1});
  EXPECT_EQ(table.List(1), SeqList{2});
  table.EnsureUnitSeqs(5);
  EXPECT_EQ(table.Length(), 4999);
  EXPECT_EQ(table.List(1), SeqList{2});
}

// Entries 3 = {4} and 70000 = {7}, joined into entry 5.
void FillJoined(UnitSeqs& table) {
  // Length 99999, so 70000 is a valid index far from 3 and 5. The join comes last because it reads
  // the two entries stored before it.
  table.EnsureUnitSeqs(100000);
  table.StoreSingle(3, 4, 1);
  table.StoreSingle(70000, 7, 2);
  table.StoreJoin(5, 3, 70000);
}

TEST(UnitSeqsTest, JoinHoldsTheFirstEntryThenTheSecond) {
  UnitSeqs table;
  table.EnsureUnitSeqs(100000);
  EXPECT_EQ(table.NextNonEmpty(0), UnitSeqs::kNone);
  FillJoined(table);
  EXPECT_EQ(table.List(5), (SeqList{4, 7}));
  // The parts were stored with signatures 1 and 2, which combine to 3.
  EXPECT_EQ(table.Signature(5), 3u);
}

TEST(UnitSeqsTest, NextNonEmptySkipsEmptyEntriesAndPages) {
  UnitSeqs table;
  FillJoined(table);
  // The search includes its starting index: from 4 it finds 5, and only a start of 6 gets past it.
  EXPECT_EQ(table.NextNonEmpty(0), 3);
  EXPECT_EQ(table.NextNonEmpty(4), 5);
  EXPECT_EQ(table.NextNonEmpty(6), 70000);
  EXPECT_EQ(table.NextNonEmpty(70001), UnitSeqs::kNone);
}

TEST(UnitSeqsTest, ShorterListReusesTheRoomOfItsEntryOnly) {
  UnitSeqs table;
  FillJoined(table);
  // Entry 5 held two records and now gets one; the entries it was joined from must keep their own
  // lists.
  table.StoreSingle(5, 9, 4);
  EXPECT_EQ(table.List(5), SeqList{9});
  EXPECT_EQ(table.List(3), SeqList{4});
  EXPECT_EQ(table.List(70000), SeqList{7});
}

TEST(UnitSeqsTest, ClearThroughEmptiesTheEntriesUpToItOnly) {
  UnitSeqs table;
  FillJoined(table);
  table.StoreSingle(5, 9, 4);
  const std::uint64_t before = table.Version();
  // The bound is inclusive: 3 and 5 are emptied, 70000 stays, and Version must rise strictly.
  table.ClearThrough(5);
  EXPECT_GT(table.Version(), before);
  EXPECT_TRUE(table.Empty(3));
  EXPECT_TRUE(table.Empty(5));
  EXPECT_EQ(table.NextNonEmpty(0), 70000);
  EXPECT_EQ(table.List(70000), SeqList{7});
}

TEST(UnitSeqsTest, RandomStoresAgreeWithAPlainModel) {
  // A fixed seed gives the same sequence of stores on each run, so a failing entry can be
  // reproduced.
  std::mt19937 random(7);
  UnitSeqs table;
  table.EnsureUnitSeqs(20001);
  std::vector<SeqList> model(20000);
  for (int round = 0; round < 20000; ++round) {
    const auto k = static_cast<std::int64_t>(random() % 20000);
    if (random() % 50 == 0) {
      const auto last = static_cast<std::int64_t>(random() % 20000);
      table.ClearThrough(last);
      for (std::int64_t i = 0; i <= last; ++i) model[static_cast<std::size_t>(i)].Clear();
      continue;
    }
    // One to six records, so a store never leaves an entry empty; only ClearThrough does. Repeated
    // Seqs may occur.
    SeqList list;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) list.Add(static_cast<Seq>(1 + random() % 1000));
    table.Store(k, list.Items(), 0);
    model[static_cast<std::size_t>(k)] = list;
  }
  // Invariant of the loop: next is the first non-empty entry at or after k. With entries 3 and 8
  // filled it stays 3 until k is 3, then becomes 8.
  std::int64_t next = table.NextNonEmpty(0);
  for (std::int64_t k = 0; k < 20000; ++k) {
    ASSERT_EQ(table.List(k), model[static_cast<std::size_t>(k)]) << "entry " << k;
    if (!model[static_cast<std::size_t>(k)].Empty()) {
      ASSERT_EQ(next, k);
      next = table.NextNonEmpty(k + 1);
    }
  }
  // If the last entry, 19999, is filled, the final call starts at 20000, one past the end, and
  // must still give kNone.
  EXPECT_EQ(next, UnitSeqs::kNone);
}

TEST(UnitSeqsTest, RefusesToGrowPastItsByteLimit) {
  UnitSeqs table;
  table.EnsureUnitSeqs(10);
  // The room left, 1000 bytes, is too little even for a first one-record list. Both refusals must
  // leave the table as it was: entry 0 empty, length 9.
  table.SetByteLimit(table.BytesInUse() + 1000);
  EXPECT_THROW(table.StoreSingle(0, 1, 1), CapacityError);
  EXPECT_TRUE(table.Empty(0));
  EXPECT_THROW(table.EnsureUnitSeqs(2147483647), CapacityError);
  EXPECT_EQ(table.Length(), 9);
}

TEST(HierarchicalBitsetTest, NextFindsTheFollowingSetIndex) {
  HierarchicalBitset bits;
  bits.Grow(1 << 20);
  // Indexes on both sides of 64 and 4096, and just below 262144, the powers of 64 where a search
  // crosses into another word or level.
  for (std::int64_t index : {0, 63, 64, 4095, 4096, 262143, 1000000}) bits.Set(index);
  EXPECT_EQ(bits.Next(0), 0);
  EXPECT_EQ(bits.Next(1), 63);
  EXPECT_EQ(bits.Next(65), 4095);
  EXPECT_EQ(bits.Next(4097), 262143);
  EXPECT_EQ(bits.Next(262144), 1000000);
  EXPECT_EQ(bits.Next(1000001), -1);
  // This was the only index set in its word, so the search must now pass over that whole stretch.
  bits.Reset(262143);
  EXPECT_EQ(bits.Next(4097), 1000000);
  bits.Grow(1 << 24);
  EXPECT_EQ(bits.Next(4097), 1000000);
  EXPECT_TRUE(bits.Test(4096));
}

// Within a range: the last word of a long range is found through its
// summary bit, whose first index may lie past the range's end.
TEST(HierarchicalBitsetTest, NextWithinARangeStopsAtItsEnd) {
  HierarchicalBitset bits;
  bits.Grow(1 << 20);
  for (std::int64_t index : {5, 4100, 262200, 1000000}) bits.Set(index);
  struct Case {
    std::int64_t from, last, want;
  };
  // A range may end past the grown size, as 2000000 does, and one that ends before it starts gives
  // -1.
  for (const Case& c : std::vector<Case>{{0, 4, -1},
                                         {0, 5, 5},
                                         {6, 4099, -1},      // 4100's word is summed, 4100 lies past 4099
                                         {6, 4100, 4100},
                                         {4101, 262199, -1},  // up to the third level and back
                                         {4101, 262200, 262200},
                                         {0, 2000000, 5},
                                         {262201, 2000000, 1000000},
                                         {1000001, 2000000, -1},
                                         {9, 8, -1}})
    EXPECT_EQ(bits.Next(c.from, c.last), c.want) << c.from << " to " << c.last;
  std::mt19937 random(3);
  HierarchicalBitset sparse;
  sparse.Grow(300000);
  // At most 40 indexes over 300000, so short ranges mostly miss and long ones mostly hit.
  for (int i = 0; i < 40; ++i) sparse.Set(static_cast<std::int64_t>(random() % 300000));
  for (int i = 0; i < 2000; ++i) {
    const auto from = static_cast<std::int64_t>(random() % 300000);
    const std::int64_t last = from + static_cast<std::int64_t>(random() % (i % 2 == 0 ? 100 : 100000));
    const std::int64_t next = sparse.Next(from);
    // The unbounded Next serves as the model: its answer counts only if it lies within last.
    EXPECT_EQ(sparse.Next(from, last), next >= 0 && next <= last ? next : -1) << from << " to " << last;
  }
}

}  // namespace
}  // namespace targetsum
