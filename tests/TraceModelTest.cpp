#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Growth.h"
#include "search/TraceModel.h"
#include "tests/SearchSides.h"

namespace targetsum {
namespace {

using testing_support::DataLines;

struct ModelCase {
  const char* name;
  std::int32_t target;
  std::vector<int> values;
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

// Every line of `model`, read one at a time and streamed, against the trace
// the reference writes line by line for the same search.
void ExpectSameTrace(std::int32_t target, const std::vector<int>& values, CombinationSearch& search) {
  const VectorLineList data = DataLines(values);
  reference::ReferenceSearch literal;
  VectorLineList written;
  const bool found = literal.FindCombination(target, data, &written);

  TraceModel model;
  EXPECT_EQ(search.FindCombination(target, data, model) == SearchOutcome::kFound, found);
  EXPECT_EQ(search.ResultSeqs(), literal.ResultSeqs());
  ASSERT_EQ(model.LineCount(), written.Count());
  std::string line;
  for (int i = 0; i < written.Count(); ++i) {
    model.Line(i, line);
    ASSERT_EQ(line, written.Get(i)) << "line " << i;
  }
  VectorLineList streamed;
  EXPECT_TRUE(model.WriteTo(streamed));
  EXPECT_EQ(streamed.lines(), written.lines());
}

class TraceModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(TraceModelTest, RendersTheLinesTheProcedureWrites) {
  CombinationSearch search;
  ExpectSameTrace(GetParam().target, GetParam().values, search);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceModelTest,
    testing::Values(ModelCase{"DefaultRecords", 10, {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}},
                    ModelCase{"NoneFoundEveryRecordHasABlock", 3, {1, 1, 1}},
                    ModelCase{"FirstRecordIsTheTargetNoBlock", 7, {7, 1, 2}},
                    ModelCase{"RecordsAboveTheTargetRepeatTheBlockBefore", 12, {20, 3, 30, 4, 40}},
                    ModelCase{"OnlyRecordsAboveTheTargetAllEmpty", 5, {9, 8}},
                    ModelCase{"WideColumnsPastSumOneHundred", 130, {60, 61, 7, 8, 200, 9}},
                    ModelCase{"FoundMidwayStopsTheBlocks", 37, {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MethodCase {
  const char* name;
  CombinationSearch::Tuning tuning;
};

void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.name; }

class TraceModelMethodTest : public testing::TestWithParam<MethodCase> {};

// Every method stores through the table, so the model hears each store
// whichever method runs.
TEST_P(TraceModelMethodTest, RendersTheLinesTheProcedureWritesOnDrawnInputs) {
  std::mt19937 random(20261217);
  CombinationSearch search;  // one object for all: the table is kept between searches
  search.SetTuning(GetParam().tuning);
  search.SetChecking(true);
  for (int round = 0; round < 200; ++round) {
    const int count = std::uniform_int_distribution<int>(1, 12)(random);
    const int top = std::uniform_int_distribution<int>(2, 60)(random);
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(std::uniform_int_distribution<int>(1, top)(random));
    const std::int32_t target = std::uniform_int_distribution<int>(3, 2 * top + 5)(random);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameTrace(target, values, search);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TraceModelMethodTest,
    testing::Values(MethodCase{"HotLoops", {.hotLoopsFromReach = 0, .quietUpToRecords = 0}},
                    MethodCase{"HotLoopsStamped", {.exactRecords = 3, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
                    MethodCase{"QuietLoops", {.hotLoopsFromReach = 0, .quietUpToRecords = 0, .hotLoops = false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceModelTest, HugeTargetKeepsOnlyTheChanges) {
  CombinationSearch search;
  TraceModel model;
  const VectorLineList data = DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  EXPECT_EQ(search.FindCombination(2147483647, data, model), SearchOutcome::kNotFound);
  EXPECT_EQ(model.LineCount(), 10 * (std::int64_t{2147483647} + 2));
  EXPECT_LT(model.BytesInUse(), std::uint64_t{1} << 20);
  std::string line;
  model.Line(model.LineCount() - 1, line);
  EXPECT_EQ(line, "************************************");
  model.Line(model.LineCount() - 2, line);
  EXPECT_EQ(line, "UnitSeqs[2147483645] (Comb for 2147483646):  Empty");
  model.Line(9 * (std::int64_t{2147483647} + 2) + 2, line);  // entry 0 after the last record
  EXPECT_EQ(line, "UnitSeqs[0]  (Comb for 1):   1(1) ");
}

}  // namespace
}  // namespace targetsum

// Room made before each change, one element at a time, as the trace's
// blocks and the edits' Undo steps make it: the capacity doubles, so a
// million appends move the elements a few dozen times, not a million.
TEST(ReserveMoreTest, GrowsGeometricallyAndOnlyWhenNeeded) {
  std::vector<int> items;
  int growths = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const std::size_t before = items.capacity();
    targetsum::ReserveMore(items, 1);
    if (items.capacity() != before) ++growths;
    items.push_back(i);
  }
  EXPECT_LE(growths, 25);
  // Room already there: nothing moves; a large request is met whole.
  const int* first = items.data();
  targetsum::ReserveMore(items, items.capacity() - items.size());
  EXPECT_EQ(items.data(), first);
  targetsum::ReserveMore(items, 5 * items.capacity());
  EXPECT_GE(items.capacity(), items.size() + 5 * 1'048'576u);
  // A request past what a vector can hold throws and leaves it as it was.
  std::vector<int> small{1, 2, 3};
  EXPECT_THROW(targetsum::ReserveMore(small, small.max_size()), std::length_error);
  EXPECT_EQ(small, (std::vector<int>{1, 2, 3}));
}
