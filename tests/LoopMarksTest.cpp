// The marking bookkeeping on hand-made tables, for the one rule that whole
// searches hardly ever depend on: the call that would store into a pair's
// completion entry usually completes before anyone relies on the pair.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "search/LoopMarks.h"
#include "search/UnitSeqs.h"

namespace targetsum {
namespace {

constexpr std::int64_t kTarget = 20;

// Three records, Seq 1 to 3 with values 1, 2 and 17, signature bits 1, 2, 4.
class LoopMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.EnsureUnitSeqs(kTarget);
    marks_.Reset(table_, kTarget, /*reach=*/19, recordOf_, 3, /*exactSignatures=*/true);
  }
  void Store(std::int64_t entry, std::vector<Seq> seqs) {
    std::uint64_t signature = 0;
    for (Seq seq : seqs) signature |= std::uint64_t{1} << (seq - 1);
    marks_.BeforeStore(entry);
    table_.Store(entry, seqs, signature);
    marks_.AfterStore(entry);
  }
  // Entries 0 = {1} and 1 = {2} join to sum 3, which entry 2 = {1, 2}
  // already holds with as few records, and entry 16 (sum 17) is empty: the
  // twins (loop 1, part 1) and (loop 2, part 0) settle at once.
  void StoreASettledPair() {
    Store(0, {1});
    Store(2, {1, 2});
    Store(1, {2});
  }

  std::array<std::int32_t, 3> recordOf_{0, 1, 2};
  UnitSeqs table_;
  LoopMarks marks_;
};

TEST_F(LoopMarksTest, FillingThePairsCompletionEntryMarksBothTwins) {
  StoreASettledPair();
  EXPECT_EQ(marks_.Next(1, 0), -1);
  EXPECT_EQ(marks_.Next(2, 0), -1);
  EXPECT_EQ(marks_.Verify(), "");

  // Entry 16 = {3} now completes their call: both must run again, before
  // the new entry's own iterations (part 16) in each loop.
  Store(16, {3});
  EXPECT_EQ(marks_.Next(1, 0), 1);
  EXPECT_EQ(marks_.Next(2, 0), 0);
  EXPECT_EQ(marks_.Verify(), "");
}

TEST_F(LoopMarksTest, WithoutTheCompletionRuleTheTwinsStaySettled) {
  // The same, with the rule off: the check above is what notices it.
  LoopMarks::Rules rules;
  rules.completion = false;
  marks_.SetRules(rules);
  StoreASettledPair();
  Store(16, {3});
  EXPECT_EQ(marks_.Next(1, 0), 16);
  EXPECT_EQ(marks_.Next(2, 0), 16);
  EXPECT_NE(marks_.Verify(), "");
}

}  // namespace
}  // namespace targetsum
