// The hot-loop bookkeeping on a hand-made table, for the rules that whole
// searches hardly ever depend on: the call that would store into a pair's
// completion entry usually completes before anyone relies on the pair, and
// a hot loop that a store lets a cold one call has mostly cooled by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "search/HotLoops.h"
#include "search/UnitSeqs.h"

namespace targetsum {
namespace {

constexpr std::int64_t kTarget = 20;

// Three records, Seq 1 to 3 with values 1, 2 and 17, target 20, driven by
// hand as the search would drive it.
class HotLoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.EnsureUnitSeqs(kTarget);
    hot_.Reset(table_, kTarget, /*reach=*/19, /*seqs=*/3, /*records=*/3, /*exactBits=*/3);
  }
  void Store(std::int64_t entry, std::vector<Seq> seqs) {
    std::uint64_t signature = 0;
    for (Seq seq : seqs) signature |= std::uint64_t{1} << (seq - 1);
    hot_.BeforeStore(entry);
    table_.Store(entry, seqs, signature);
    hot_.AfterStore(entry);
  }
  // Runs loop `sum` to its end; the caller knows that its calls do nothing.
  std::vector<std::int64_t> RunQuietLoop(std::int64_t sum) {
    HotLoops::Run run;
    hot_.BeginRun(run);
    std::vector<std::int64_t> visited;
    for (std::int64_t part = hot_.Next(sum, 0); part >= 0; part = hot_.Next(sum, part + 1))
      visited.push_back(part);
    hot_.EndRun(sum, run);
    return visited;
  }
  // As the search builds it: {1} into entry 0, {1, 2} into entry 2 and {2}
  // into entry 1, each loop run after its store. The twins (loop 1, part 1)
  // and (loop 2, part 0) join to sum 3, which entry 2 holds with as few
  // records, and their completion entry 16 is empty: no run visits a part
  // and every loop cools.
  void StoreAQuietPair() {
    Store(0, {1});
    EXPECT_TRUE(RunQuietLoop(1).empty());
    Store(2, {1, 2});
    EXPECT_TRUE(RunQuietLoop(3).empty());
    Store(1, {2});
    EXPECT_TRUE(RunQuietLoop(2).empty());  // part 0 would neither store nor complete
    for (std::int64_t sum : {1, 2, 3}) EXPECT_FALSE(hot_.Hot(sum)) << "loop " << sum;
  }

  UnitSeqs table_;
  HotLoops hot_;
};

TEST_F(HotLoopsTest, FillingThePairsCompletionEntryQueuesBothTwins) {
  StoreAQuietPair();
  EXPECT_EQ(hot_.Verify(), "");
  Store(16, {3});  // sum 17: {1} ++ {2} ++ {3} now completes 20
  EXPECT_EQ(hot_.Verify(), "");
  EXPECT_TRUE(hot_.Hot(1));
  EXPECT_TRUE(hot_.Hot(2));
}

// With entries 17 ({1, 3}) and 18 ({2, 3}) filled, the iterations that
// join {3} with {1} or {2} store nothing (as many records), but complete
// with the third: loop 17's parts 0 and 1, and part 16 of loops 1 and 2.
TEST_F(HotLoopsTest, FillingTheThirdEntryQueuesItsOwnIterationsAndThoseIntoIt) {
  StoreAQuietPair();
  Store(17, {1, 3});
  EXPECT_TRUE(RunQuietLoop(18).empty());
  Store(18, {2, 3});
  EXPECT_TRUE(RunQuietLoop(19).empty());
  EXPECT_EQ(hot_.Verify(), "");
  Store(16, {3});
  EXPECT_EQ(hot_.Verify(), "");
  for (std::int64_t sum : {1, 2, 17}) EXPECT_TRUE(hot_.Hot(sum)) << "loop " << sum;
}

TEST_F(HotLoopsTest, WithoutTheCompletionRuleThePairIsNotQueued) {
  hot_.SetRules({.completion = false});
  StoreAQuietPair();
  EXPECT_EQ(hot_.Verify(), "");
  Store(16, {3});
  EXPECT_NE(hot_.Verify(), "");
}

// A store that makes a cold loop's iteration active, into a loop that is
// hot, heats the cold loop, though the iteration itself does nothing:
// {1} into entry 0 (loop 1 runs and cools), {1, 2} into entry 2 (loop 3 is
// hot and not yet run), then {2} into entry 1. Loop 1's part 1 now joins
// {1} and {2} into entry 2, which holds as few records, and calls loop 3.
// Whole searches seldom show this: by the time loop 1 is called, loop 3
// has mostly run and cooled. Both ways of finding the entries apply it.
TEST_F(HotLoopsTest, AStoreHeatsTheColdLoopsItLetsCallAHotLoop) {
  for (const HotLoops::IndexUse index : {HotLoops::IndexUse::kNever, HotLoops::IndexUse::kAlways}) {
    SCOPED_TRACE(index == HotLoops::IndexUse::kAlways ? "through the disjoint index" : "by passes over the words");
    table_.ClearThrough(kTarget - 2);
    hot_.Reset(table_, kTarget, /*reach=*/19, /*seqs=*/3, /*records=*/3, /*exactBits=*/3);
    hot_.SetIndexUse(index);
    Store(0, {1});
    EXPECT_TRUE(RunQuietLoop(1).empty());
    Store(2, {1, 2});
    EXPECT_FALSE(hot_.Hot(1));
    Store(1, {2});
    EXPECT_EQ(hot_.Verify(), "");
    EXPECT_TRUE(hot_.Hot(1));
  }
}

// Past 48 records the signatures repeat, and each entry's records are kept
// as a bitmap of several words: after stores and replacements it must
// answer as the lists do, for records on either side of a word's edge.
// Told of fewer records than come, the search drops the bitmaps at the
// store that brings one too many, and the holder bits must still follow.
class HotLoopsRecordBitsTest : public ::testing::TestWithParam<int> {};

TEST_P(HotLoopsRecordBitsTest, DisjointnessFollowsTheListsPastOneWord) {
  constexpr std::int64_t kRecordsTarget = 400;
  constexpr int kRecords = 150;
  const int told = GetParam();
  UnitSeqs table;
  table.EnsureUnitSeqs(kRecordsTarget);
  HotLoops hot;
  hot.Reset(table, kRecordsTarget, kRecordsTarget - 1, kRecords, told, /*exactBits=*/0);
  ASSERT_TRUE(hot.KeepsRecordBits());
  std::mt19937 random(17);
  std::vector<std::vector<Seq>> lists(kRecordsTarget - 1);
  for (int round = 0; round < 800; ++round) {
    // Mostly a few low entries, replaced again and again, and some others.
    const auto entry = static_cast<std::size_t>(round % 2 == 0 ? random() % 40 : random() % 399);
    std::vector<Seq> seqs;
    for (Seq seq = 1; seq <= kRecords; ++seq)
      if (random() % 16 == 0) seqs.push_back(seq);
    if (seqs.empty()) seqs.push_back(static_cast<Seq>(1 + random() % kRecords));
    std::shuffle(seqs.begin(), seqs.end(), random);
    const auto at = static_cast<std::int64_t>(entry);
    hot.BeforeStore(at);
    table.Store(at, seqs, ~std::uint64_t{0});  // signatures that always overlap: the bitmaps decide
    hot.AfterStore(at);
    lists[entry] = seqs;
  }
  EXPECT_EQ(hot.KeepsRecordBits(), told >= kRecords);
  EXPECT_EQ(hot.VerifyRecords(), "");
  if (!hot.KeepsRecordBits()) return;
  const auto shares = [&lists](std::size_t a, std::size_t b) {
    return std::any_of(lists[a].begin(), lists[a].end(),
                       [&](Seq seq) { return std::find(lists[b].begin(), lists[b].end(), seq) != lists[b].end(); });
  };
  std::vector<std::size_t> filled;
  for (std::size_t k = 0; k < lists.size(); ++k)
    if (!lists[k].empty()) filled.push_back(k);
  int disjoint = 0;
  for (std::size_t a : filled)
    for (std::size_t i = 0; i + 1 < filled.size(); i += 3) {
      const std::size_t b = filled[i];
      const std::size_t c = filled[i + 1];
      const bool expected = !shares(a, b) && !shares(a, c);
      disjoint += expected ? 1 : 0;
      ASSERT_EQ(hot.DisjointFromBoth(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b),
                                     static_cast<std::int64_t>(c)),
                expected)
          << "entries " << a << ", " << b << ", " << c;
    }
  EXPECT_GT(disjoint, 100);  // both answers occur
}

INSTANTIATE_TEST_SUITE_P(ToldOfRecords, HotLoopsRecordBitsTest, ::testing::Values(150, 100));

}  // namespace
}  // namespace targetsum
