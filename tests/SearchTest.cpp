#include <gtest/gtest.h>

#include <optional>

#include "tests/SearchSides.h"

namespace targetsum {
namespace {

using testing_support::DataLines;
using testing_support::TracedSeqs;

template <typename Side>
class SearchTest : public testing::Test {
 protected:
  Side side;
};

using Sides = testing::Types<testing_support::FastSide, testing_support::ReferenceSide>;
class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, testing_support::FastSide> ? "Fast" : "Reference";
  }
};
TYPED_TEST_SUITE(SearchTest, Sides, SideNames);

struct Row {
  const char* name;
  std::vector<int> data;
  int target;
  std::optional<SeqList> result;
  std::vector<int> traced;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"DefaultData", {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}, 10, SeqList{3, 1, 2, 5}, {1, 2, 3, 4}},
      {"FirstEqualsTarget", {5}, 5, SeqList{1}, {}},
      {"FirstOfSeveralEqualsTarget", {6, 1, 2, 3}, 6, SeqList{1}, {}},
      {"LaterEqualsTarget", {1, 5}, 5, SeqList{2}, {1}},
      {"TwoRecords", {1, 2}, 3, SeqList{1, 2}, {1}},
      {"TwoEqualRecords", {2, 2}, 4, SeqList{1, 2}, {1}},
      {"ThreeRecords", {1, 2, 3}, 6, SeqList{2, 1, 3}, {1, 2}},
      {"ComplementFirst", {2, 1, 1, 3}, 4, SeqList{2, 1, 3}, {1, 2}},
      {"SkipsOverlap", {4, 4, 2}, 6, SeqList{1, 3}, {1, 2}},
      {"MissesThreeOnes", {1, 1, 1}, 3, std::nullopt, {1, 2, 3}},
      {"MissesThreeThreeFour", {3, 3, 4}, 10, std::nullopt, {1, 2, 3}},
      {"AllAboveTarget", {7, 8, 9}, 5, std::nullopt, {1, 2, 3}},
  };
  return rows;
}

TYPED_TEST(SearchTest, EveryRowOfTheProcedureTable) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    decltype(this->side) side;
    VectorLineList trace;
    const bool found = side.Find(row.target, DataLines(row.data), &trace);
    EXPECT_EQ(found, row.result.has_value());
    EXPECT_EQ(side.Result(), row.result.value_or(SeqList{}));
    EXPECT_EQ(TracedSeqs(trace), row.traced);
  }
}

TYPED_TEST(SearchTest, DefaultTableDevelopsAsDocumented) {
  const auto data = DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  const std::vector<std::vector<SeqList>> expected = {
      {{1}, {}, {}, {}, {}, {}, {}, {}, {}},
      {{1}, {2}, {2, 1}, {}, {}, {}, {}, {}, {}},
      {{1}, {2}, {2, 1}, {3}, {3, 1}, {3, 2}, {3, 1, 2}, {}, {}},
      {{1}, {2}, {2, 1}, {3}, {3, 1}, {3, 2}, {3, 1, 2}, {}, {}},
  };
  for (std::size_t records = 1; records <= expected.size(); ++records) {
    SCOPED_TRACE("records " + std::to_string(records));
    decltype(this->side) side;
    VectorLineList prefix;
    for (std::size_t j = 0; j < records; ++j) prefix.Add(data.Get(static_cast<int>(j)));
    EXPECT_FALSE(side.Find(10, prefix, nullptr));
    for (std::int64_t k = 0; k < 9; ++k)
      EXPECT_EQ(side.Entry(k), expected[records - 1][static_cast<std::size_t>(k)]) << "entry " << k;
  }
}

TYPED_TEST(SearchTest, TieRuleKeepsFewerRecordsAndOlderOnTies) {
  EXPECT_FALSE(this->side.Find(7, DataLines({1, 2, 3}), nullptr));
  const std::vector<SeqList> expected = {{1}, {2}, {3}, {3, 1}, {3, 2}, {3, 1, 2}};
  for (std::int64_t k = 0; k < 6; ++k) EXPECT_EQ(this->side.Entry(k), expected[static_cast<std::size_t>(k)]);
  // After Seq 2 alone, entry 2 holds the two-record combination.
  decltype(this->side) prefix;
  EXPECT_FALSE(prefix.Find(7, DataLines({1, 2}), nullptr));
  EXPECT_EQ(prefix.Entry(2), (SeqList{2, 1}));
}

TYPED_TEST(SearchTest, SmallerTargetKeepsHigherEntriesAndClearsTheOnesItUses) {
  EXPECT_FALSE(this->side.Find(10, DataLines({3, 3, 4}), nullptr));
  const SeqList entry6 = this->side.Entry(6);  // sum 7
  EXPECT_EQ(entry6, (SeqList{3, 1}));
  EXPECT_TRUE(this->side.Find(5, DataLines({4, 1}), nullptr));
  EXPECT_EQ(this->side.Result(), (SeqList{1, 2}));
  EXPECT_EQ(this->side.Length(), 9);
  EXPECT_EQ(this->side.Entry(0), SeqList{});  // the old {1} is cleared; Seq 2 completed before being stored
  EXPECT_EQ(this->side.Entry(3), SeqList{1});
  EXPECT_EQ(this->side.Entry(6), entry6);
  EXPECT_EQ(this->side.Entry(2), SeqList{});
}

TYPED_TEST(SearchTest, RepeatedSearchGivesTheSameResultAndTrace) {
  const auto data = DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  VectorLineList first;
  VectorLineList second;
  EXPECT_TRUE(this->side.Find(10, data, &first));
  const SeqList result = this->side.Result();
  EXPECT_TRUE(this->side.Find(10, data, &second));
  EXPECT_EQ(this->side.Result(), result);
  EXPECT_EQ(first.lines(), second.lines());
}

TEST(CallCountTest, ReferenceCountsCallsAndSkippingCutsThem) {
  testing_support::ReferenceSide reference;
  testing_support::FastSide fast;
  const auto data = DataLines({1, 2, 3, 4, 5, 6, 7});
  EXPECT_FALSE(reference.Find(29, data, nullptr));
  EXPECT_EQ(reference.search.Calls(), 223529u);
  EXPECT_FALSE(fast.Find(29, data, nullptr));
  EXPECT_EQ(fast.search.Stats().calls, 810u);
  testing_support::ReferenceSide skipping;
  skipping.search.SetSkipping(true);
  EXPECT_FALSE(skipping.Find(29, data, nullptr));
  EXPECT_EQ(skipping.search.Calls(), 810u);
}

TEST(FastSearchTest, RejectsUncheckedInputBeforeChangingAnything) {
  CombinationSearch search;
  EXPECT_THROW((void)search.FindCombination(2, DataLines({1}), nullptr), std::invalid_argument);
  EXPECT_THROW((void)search.FindCombination(5, DataLines({0}), nullptr), std::invalid_argument);
  VectorLineList untrimmed({" 1"});
  EXPECT_THROW((void)search.FindCombination(5, untrimmed, nullptr), std::invalid_argument);
  EXPECT_EQ(search.Table().Length(), 0);
}

class StopAfter final : public SearchControl {
 public:
  explicit StopAfter(int polls) : polls_(polls) {}
  bool KeepGoing(int, int) override { return --polls_ > 0; }

 private:
  int polls_;
};

TEST(FastSearchTest, CancelLeavesNoResultAndStopsTracing) {
  CombinationSearch search;
  StopAfter control(1);
  VectorLineList trace;
  // Many records, each with a trace block, so the countdown runs out.
  std::vector<int> values(20000, 1000);
  EXPECT_EQ(search.FindCombination(5, DataLines(values), &trace, &control), SearchOutcome::kCancelled);
  EXPECT_TRUE(search.ResultSeqs().Empty());
  // The lines written before the cancel stay; the rest are never written.
  ASSERT_GT(trace.Count(), 0);
  EXPECT_LT(trace.Count(), 20000 * 7);
  EXPECT_EQ(trace.Get(0), "Run No.1");
}

TEST(FastSearchTest, LargeTargetWithFewRecordsIsCheapWithoutTrace) {
  CombinationSearch search;
  EXPECT_EQ(search.FindCombination(2147483647, DataLines({1}), nullptr), SearchOutcome::kNotFound);
  EXPECT_LT(search.Table().BytesInUse(), 64u << 20);
}

TEST(FastSearchTest, RetainedTraceBeyondTheBudgetIsRefusedWithTheTarget) {
  CombinationSearch search;
  search.SetMemoryLimit(16 << 20);  // room for the table, not for a block of a million lines
  VectorLineList trace;
  try {
    (void)search.FindCombination(1000000, DataLines({1, 2}), &trace);
    FAIL() << "no CapacityError";
  } catch (const CapacityError& error) {
    EXPECT_NE(std::string(error.what()).find("Target 1000000 needs about"), std::string::npos) << error.what();
  }
  EXPECT_EQ(trace.Count(), 0);
  EXPECT_TRUE(search.ResultSeqs().Empty());
}

}  // namespace
}  // namespace targetsum
