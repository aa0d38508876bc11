/*
 * Tests the input check alone and then the whole action, on in-memory controls in place of a
 * window. The first table hands CheckInput some lines and a target and compares its message, and
 * also the lines and target as it left them, because it edits both in place. The other tests call
 * RunDoIt on a fresh FakeWindow and read back the listing, summary, trace and messages. The
 * outputs of a FakeWindow start with placeholder text, so an expected empty output shows that the
 * run cleared it.
 */
#include <gtest/gtest.h>

#include "action/DoItAction.h"
#include "action/InputChecks.h"
#include "tests/ActionFakes.h"

namespace targetsum {
namespace {

using testing_support::FakeWindow;
using Lines = std::vector<std::string>;

struct CheckCase {
  const char* name;
  Lines data;
  std::string target;
  std::string message;  // empty: the checks pass
  Lines dataAfter;
  std::string targetAfter;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CheckCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class InputCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(InputCheckTest, ReportsTheFirstProblemAndTidiesInPlace) {
  const CheckCase& c = GetParam();
  VectorLineList data(c.data);
  testing_support::FakeField target(c.target);
  testing_support::RecordingMessages messages;
  const bool passed = CheckInput(data, target, messages);
  // An empty expected message stands for a pass, so the result and the messages are both judged by
  // it: a pass shows nothing, a failure exactly one message.
  EXPECT_EQ(passed, c.message.empty());
  EXPECT_EQ(messages.shown(), c.message.empty() ? Lines{} : Lines{c.message});
  EXPECT_EQ(data.lines(), c.dataAfter);
  EXPECT_EQ(target.Text(), c.targetAfter);
}

// The expected lines follow from a check that runs from the last line up, trimming each line or
// dropping it if blank, and stops at the first bad one. In BadLineTidiesOnlyBelowIt it stops at
// "x", so " 1 " and the blank line under it stay as they were, and so does the target " 10 ",
// whose turn comes after the data. $FFFFFFFF fills 32 bits and counts as -1, while decimal
// 2147483648 is one past the range. Row names become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputCheckTest,
    testing::Values(
        CheckCase{"ZeroIsNegative", {"1", "0", "2"}, "10", "0 is a negative integer", {"1", "0", "2"}, "10"},
        CheckCase{"MinusFive", {"-5"}, "10", "-5 is a negative integer", {"-5"}, "10"},
        CheckCase{"Letters", {"abc"}, "10", "abc is not a valid integer", {"abc"}, "10"},
        CheckCase{"OutOfRange", {"2147483648"}, "10", "2147483648 is not a valid integer", {"2147483648"}, "10"},
        CheckCase{"Fraction", {"1.5"}, "10", "1.5 is not a valid integer", {"1.5"}, "10"},
        CheckCase{"HexMinusOne", {"$FFFFFFFF"}, "10", "$FFFFFFFF is a negative integer", {"$FFFFFFFF"}, "10"},
        CheckCase{"BadLineTidiesOnlyBelowIt",
                  {" 1 ", "", " x ", "  ", " 2 ", "", "3"}, " 10 ", "x is not a valid integer",
                  {" 1 ", "", "x", "2", "3"}, " 10 "},
        CheckCase{"NearestTheEndIsReported", {"a", "b"}, "10", "b is not a valid integer", {"a", "b"}, "10"},
        CheckCase{"AllBlank", {"", "  ", "\t"}, "10", "No data found", {}, "10"},
        CheckCase{"NoLines", {}, "10", "No data found", {}, "10"},
        CheckCase{"BlankTarget", {"1"}, "   ", "No target found", {"1"}, ""},
        CheckCase{"BadTarget", {"1"}, "abc", "Target is not a valid integer", {"1"}, "abc"},
        CheckCase{"TargetTwo", {"1"}, "2", "Target is too small", {"1"}, "2"},
        CheckCase{"TargetOne", {"1"}, "1", "Target is too small", {"1"}, "1"},
        CheckCase{"TargetZero", {"1"}, "0", "Target is too small", {"1"}, "0"},
        CheckCase{"TargetNegative", {"1"}, "-3", "Target is too small", {"1"}, "-3"},
        CheckCase{"DataBeforeTarget", {"x"}, " ", "x is not a valid integer", {"x"}, " "},
        CheckCase{"TargetThreePasses", {"1"}, "3", "", {"1"}, "3"},
        CheckCase{"TidiedAndPassing", {" 12 ", "", "\t3\r"}, " $A ", "", {"12", "3"}, "$A"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(DoItTest, DefaultDataMarksSeqs1235AndWritesTheSummary) {
  FakeWindow window;
  CombinationSearch search;
  EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kFound);
  EXPECT_EQ(window.listing.lines(), (Lines{"  Seq   Num", "    1     1*", "    2     2*", "    3     4*",
                                           "    4     1", "    5     3*", "    6     5", "    7     3",
                                           "    8     2", "    9     2", "   10     1"}));
  // The parts stand in the search's order, 3, 1, 2, 5, not in Seq order, and the sum on the right
  // keeps that order.
  EXPECT_EQ(window.summary.text(), "3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3");
  // A block has target + 2 lines: the run, the record, one line for each sum from 1 to 9, and the
  // stars, so 12 here. Records 1 to 4 add up to 8 and leave a block each; the fifth completes the
  // 10 and ends the search before a block of its own.
  EXPECT_EQ(window.trace.Count(), 4 * 12);
  EXPECT_EQ(window.trace.Get(0), "Run No.1");
  EXPECT_TRUE(window.messages.shown().empty());
}

struct ActionCase {
  const char* name;
  Lines data;
  std::string target;
  DoItResult result;
  Lines listing;
  std::string summary;
  // Blocks written times target + 2: ThreeOnesMiss has three blocks of 5 lines, LongNumIsNotCut
  // one of 12. A first record equal to the target ends the search before any block, hence 0.
  int traceLines;
};

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class DoItCaseTest : public testing::TestWithParam<ActionCase> {};

TEST_P(DoItCaseTest, WritesListingSummaryAndTrace) {
  const ActionCase& c = GetParam();
  FakeWindow window;
  window.data.Assign(c.data);
  window.target.SetText(c.target);
  CombinationSearch search;
  EXPECT_EQ(RunDoIt(window.view, search), c.result);
  EXPECT_EQ(window.listing.lines(), c.listing);
  EXPECT_EQ(window.summary.text(), c.summary);
  EXPECT_EQ(window.trace.Count(), c.traceLines);
}

// Numbers are shown as typed, so the sums keep $A and 0000000000007. A short Num is padded on the
// left, while a long one widens its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoItCaseTest,
    testing::Values(
        ActionCase{"SingleRecordEqualsTarget", {"5"}, "5", DoItResult::kFound, {"  Seq   Num", "    1     5*"},
                   "1(5)     5 = 5", 0},
        ActionCase{"ThreeOnesMiss", {"1", "1", "1"}, "3", DoItResult::kNotFound,
                   {"  Seq   Num", "    1     1", "    2     1", "    3     1"}, "No combination found for 3", 15},
        ActionCase{"HexTargetShownAsTyped", {"10"}, "$A", DoItResult::kFound, {"  Seq   Num", "    1    10*"},
                   "1(10)     $A = 10", 0},
        ActionCase{"LongNumIsNotCut", {"0000000000007", "3"}, "10", DoItResult::kFound,
                   {"  Seq   Num", "    1 0000000000007*", "    2     3*"}, "1(0000000000007), 2(3)     10 = 0000000000007 + 3",
                   12},
        ActionCase{"RejectedLeavesOutputsEmpty", {"1", "x"}, "10", DoItResult::kRejected, {}, "", 0}),
    [](const testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// One CombinationSearch serves both runs, so state left over from the first would show in the
// second.
TEST(DoItTest, PressingTwiceGivesTheSameOutputs) {
  FakeWindow window;
  CombinationSearch search;
  EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kFound);
  // Copied, because the second run writes over the window's own lines.
  const Lines listing = window.listing.lines();
  const Lines trace = window.trace.lines();
  const std::string summary = window.summary.text();
  EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kFound);
  EXPECT_EQ(window.listing.lines(), listing);
  EXPECT_EQ(window.trace.lines(), trace);
  EXPECT_EQ(window.summary.text(), summary);
}

TEST(DoItTest, BadInputAfterAGoodRunClearsTheOutputsAndShowsOneMessage) {
  FakeWindow window;
  CombinationSearch search;
  EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kFound);
  window.target.SetText(" 2 ");
  EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kRejected);
  // Messages pile up over both runs, so a single entry also shows that the good run reported
  // nothing.
  EXPECT_EQ(window.messages.shown(), Lines{"Target is too small"});
  // The field is trimmed before its number is judged, so the refused target still loses its
  // spaces.
  EXPECT_EQ(window.target.Text(), "2");
  EXPECT_EQ(window.listing.Count(), 0);
  EXPECT_EQ(window.trace.Count(), 0);
  EXPECT_EQ(window.summary.text(), "");
}

}  // namespace
}  // namespace targetsum
