/*
 * These tests pin the exact text of the trace. Each hands a side a target and data lines, lets
 * Find write into a VectorLineList and compares lines at computed positions. For target T a block
 * has T + 2 lines: the run, the record, T - 1 entries and a row of stars, so block b, counted from
 * 0, starts at line b * (T + 2).
 */
#include <gtest/gtest.h>

#include "tests/SearchSides.h"

namespace targetsum {
namespace {

using testing_support::DataLines;

// Runs the default data with target 10 and returns the block after Seq 3.
template <typename Side>
std::vector<std::string> BlockAfterSeq3() {
  Side side;
  VectorLineList trace;
  EXPECT_TRUE(side.Find(10, DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1}), &trace));
  // Four blocks for ten records: the fifth, Num 3, completes 10 with the 7 already held, and the
  // search ends before writing its block.
  EXPECT_EQ(trace.Count(), 4 * 12);
  const auto& lines = trace.lines();
  return {lines.begin() + 24, lines.begin() + 36};
}

// Entry 6 reads 4 + 1 + 2 = 7, the largest sum so far, so 7 and 8 are Empty. The trailing spaces
// count.
const std::vector<std::string> kBlockAfterSeq3 = {
    "Run No.3",
    "Record: Seq 3, Num 4",
    "UnitSeqs[0]  (Comb for 1):   1(1) ",
    "UnitSeqs[1]  (Comb for 2):   2(2) ",
    "UnitSeqs[2]  (Comb for 3):   2(2) 1(1) ",
    "UnitSeqs[3]  (Comb for 4):   3(4) ",
    "UnitSeqs[4]  (Comb for 5):   3(4) 1(1) ",
    "UnitSeqs[5]  (Comb for 6):   3(4) 2(2) ",
    "UnitSeqs[6]  (Comb for 7):   3(4) 1(1) 2(2) ",
    "UnitSeqs[7]  (Comb for 8):   Empty",
    "UnitSeqs[8]  (Comb for 9):   Empty",
    "************************************",
};

TEST(TraceTest, BlockAfterSeq3LineForLine) {
  EXPECT_EQ(BlockAfterSeq3<testing_support::FastSide>(), kBlockAfterSeq3);
  EXPECT_EQ(BlockAfterSeq3<testing_support::ReferenceSide>(), kBlockAfterSeq3);
}

TEST(TraceTest, ColumnsWidenPastTheirWidthsWithoutCutting) {
  testing_support::FastSide side;
  VectorLineList trace;
  // 200 is above the target, so one block with every entry Empty.
  EXPECT_FALSE(side.Find(105, DataLines({200}), &trace));
  ASSERT_EQ(trace.Count(), 105 + 2);
  EXPECT_EQ(trace.Get(1), "Record: Seq 1, Num 200");
  EXPECT_EQ(trace.Get(2 + 8), "UnitSeqs[8]  (Comb for 9):   Empty");
  EXPECT_EQ(trace.Get(2 + 9), "UnitSeqs[9]  (Comb for 10):  Empty");
  EXPECT_EQ(trace.Get(2 + 10), "UnitSeqs[10] (Comb for 11):  Empty");
  EXPECT_EQ(trace.Get(2 + 99), "UnitSeqs[99] (Comb for 100):  Empty");
  EXPECT_EQ(trace.Get(2 + 100), "UnitSeqs[100] (Comb for 101):  Empty");
  EXPECT_EQ(trace.Get(106), "************************************");
}

TEST(TraceTest, RecordAboveTargetRepeatsThePreviousTable) {
  testing_support::FastSide side;
  VectorLineList trace;
  EXPECT_FALSE(side.Find(3, DataLines({1, 9}), &trace));
  ASSERT_EQ(trace.Count(), 10);  // target 3: five lines a block
  for (int line = 2; line < 5; ++line) EXPECT_EQ(trace.Get(line), trace.Get(line + 5));
  EXPECT_EQ(trace.Get(2), "UnitSeqs[0]  (Comb for 1):   1(1) ");
  EXPECT_EQ(trace.Get(6), "Record: Seq 2, Num 9");
}

TEST(TraceTest, NumIsShownAsTyped) {
  testing_support::FastSide side;
  VectorLineList trace;
  VectorLineList data({"$2", "0x10"});
  EXPECT_FALSE(side.Find(20, data, &trace));
  EXPECT_EQ(trace.Get(1), "Record: Seq 1, Num $2");
  EXPECT_EQ(trace.Get(3), "UnitSeqs[1]  (Comb for 2):   1($2) ");
  // Second block starts at 22; entry 17 is 16 + 2 = 18, shown with both Nums unconverted.
  EXPECT_EQ(trace.Get(22 + 2 + 17), "UnitSeqs[17] (Comb for 18):  2(0x10) 1($2) ");
}

}  // namespace
}  // namespace targetsum
