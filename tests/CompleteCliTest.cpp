// targetsum-cli --complete: formats, exit codes and messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/CliRunner.h"

namespace {

namespace fs = std::filesystem;

using targetsum::testing_support::CliCase;
using targetsum::testing_support::CliRun;
using targetsum::testing_support::ExpectPrintsAndExits;
using targetsum::testing_support::RunCli;

// Usage errors print this text after their own message, and the tests compare the whole of
// standard error, so a change to the tool's usage has to be made here too, to the last space and
// line break. The help test is looser: it only wants standard output to begin with this text.
const std::string kUsage =
    "usage: targetsum-cli --complete [--all[=N]] [--order=seq|fewest]\n"
    "                     [--min-records=K] [--max-records=K] [--nearest=N]\n"
    "                     [--tolerance=X] [--steps=N] [--format=text|csv|json]\n"
    "                     [--] TARGET [FILE]\n"
    "       targetsum-cli --complete --targets=TARGETS [options] [--] [FILE]\n";
// Invoices and a credit note: 12.50 - 3.20 = 9.30, 4.10 + 5.20 = 9.30 and
// -3.20 + 7.05 + 5.20 + 0.25 = 9.30.
const std::string kInvoices = "12.50\n-3.20\n7.05\n4.10\n5.20\n0.25\n";

// Holds no state of its own: a row carries its arguments, its standard input and what must come
// back. The statuses in the table are 0 for a combination found, 1 for none, 2 for refused input
// or options, and 3 for a search that could not finish. Nearest totals listed in place of an exact
// match still give 1.
class CompleteCliTest : public testing::TestWithParam<CliCase> {};

// One body serves the whole table, so a new plain check needs only a new row. The tests further
// down are written out because they build long input, need a file, or compare only part of the
// output.
TEST_P(CompleteCliTest, PrintsAndExitsAsDocumented) { ExpectPrintsAndExits(GetParam()); }

// Fields go by position: name, arguments, standard input, expected output, expected errors,
// status. The name becomes the test's suffix, so it must be unique and hold only letters, digits
// or underscores. Records are numbered by input line, blank ones included: in "5\n\n  -5\r\n0\n"
// the -5 is record 3. Totals take the most decimals seen, so 9.3 beside 9.26 prints as 9.30. The
// refused table of 40000000001 sums is 100000000.00 + 300000000.00 in hundredths, plus one for the
// total 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteCliTest,
    testing::Values(
        CliCase{"FewestWithCreditNote", {"--complete", "9.30"}, kInvoices,
                "1(12.50) + 2(-3.20) = 9.30\n"
                "A combination for 9.30 (fewest records, meet in the middle); --all lists them all\n",
                "", 0},
        CliCase{"AllText", {"--complete", "--all", "9.30"}, kInvoices,
                "1(12.50) + 2(-3.20) = 9.30\n4(4.10) + 5(5.20) = 9.30\n"
                "2(-3.20) + 3(7.05) + 5(5.20) + 6(0.25) = 9.30\n"
                "3 combinations for 9.30\n",
                "", 0},
        CliCase{"AllLimited", {"--complete", "--all=2", "9.30"}, kInvoices,
                "1(12.50) + 2(-3.20) = 9.30\n4(4.10) + 5(5.20) = 9.30\n3 combinations for 9.30, the first 2 listed\n",
                "", 0},
        CliCase{"Json", {"--format=json", "--complete", "--all=2", "9.30"}, kInvoices,
                "{\"found\": true, \"complete\": true, \"rule\": \"listing order\", \"method\": \"meet in the middle\", "
                "\"combinations\": [{\"seqs\": [1, 2], \"total\": \"9.30\"}, {\"seqs\": [4, 5], \"total\": \"9.30\"}], "
                "\"count\": 3, \"count_capped\": false, \"more\": true}\n",
                "", 0},
        CliCase{"JsonNone", {"--complete", "--format=json", "100"}, kInvoices,
                "{\"found\": false, \"complete\": true, \"rule\": \"fewest records\", \"method\": \"sum table\", "
                "\"combinations\": [], \"listed\": 0}\n",
                "", 1},
        CliCase{"CsvWithTolerance", {"--complete", "--all", "--format=csv", "--tolerance=0.05", "9.3"},
                "12.5\n-3.2\n9.26\n",
                "combination,records,seqs,nums,total,rule,complete\n1,2,1 2,12.5 -3.2,9.30,listing order,true\n"
                "2,1,3,9.26,9.26,listing order,true\n",
                "",
                0},
        CliCase{"CsvNone", {"--complete", "--format=csv", "1"}, "2\n", "combination,records,seqs,nums,total,rule,complete\n", "", 1},
        CliCase{"FixedSearchMissOne", {"--complete", "3"}, "1\n1\n1\n",
                "1(1) + 2(1) + 3(1) = 3\nA combination for 3 (fewest records, sum table); --all lists them all\n",
                "", 0},
        CliCase{"FixedSearchMissTwo", {"--complete", "--all", "10"}, "3\n3\n4\n", "1(3) + 2(3) + 3(4) = 10\n1 combination for 10\n",
                "", 0},
        CliCase{"ZeroTargetAndBlankLinesKeepLineNumbers", {"--complete", "--all", "0"}, "5\n\n  -5\r\n0\n",
                "1(5) + 3(-5) = 0\n4(0) = 0\n1(5) + 3(-5) + 4(0) = 0\n3 combinations for 0\n", "", 0},
        CliCase{"NegativeHexTarget", {"--complete", "--", "-$A"}, "-4\n-6\n3\n",
                "1(-4) + 2(-6) = -10\nA combination for -10 (fewest records, sum table); --all lists them all\n", "",
                0},
        CliCase{"NoneExists", {"--complete", "--tolerance=0.1", "4"}, "1.5\n1.5\n", "No combination reaches 4.0 within 0.1\n",
                "", 1},
        CliCase{"BadLine", {"--complete", "3"}, "1\n\nabc\n", "", "Line 3: abc is not a valid amount\n", 2},
        CliCase{"TooManyDecimals", {"--complete", "3"}, "1.1234567\n", "",
                "Line 1: 1.1234567 has more than 6 decimal places\n", 2},
        CliCase{"BadTarget", {"--complete", "1.2.3"}, "1\n", "", "Target 1.2.3 is not a valid amount\n", 2},
        CliCase{"NoData", {"--complete", "3"}, "\n \n", "", "No data found\n", 2},
        CliCase{"NegativeTargetWithoutDashDash", {"--complete", "-3"}, "1\n", "",
                "targetsum-cli: unknown option -3 (use -- before a negative target)\n" + kUsage, 2},
        // Known options in the wrong place say so, not "unknown option".
        CliCase{"ValueOptionWithoutEquals", {"--complete", "--tolerance", "0.05", "3"}, "1\n", "",
                "targetsum-cli: --tolerance takes its value after =, as in --tolerance=X\n" + kUsage, 2},
        CliCase{"DoItOptionWithComplete", {"--complete", "--trace", "3"}, "1\n", "",
                "targetsum-cli: --trace is not taken with --complete\n" + kUsage, 2},
        CliCase{"BadFormat", {"--complete", "--format=xml", "3"}, "1\n", "",
                "targetsum-cli: unknown format xml (text, csv or json)\n" + kUsage, 2},
        CliCase{"BadLimit", {"--complete", "--all=0", "3"}, "1\n", "",
                "targetsum-cli: --all= takes a count of at least 1 (at most 999999999)\n" + kUsage, 2},
        CliCase{"NoTarget", {"--complete"}, "1\n", "", "targetsum-cli: the TARGET is missing\n" + kUsage, 2},
        CliCase{"ThreeWords", {"--complete", "4", "a", "b"}, "", "",
                "targetsum-cli: one TARGET and at most one FILE are taken, not 3: 4 a b\n" + kUsage, 2},
        CliCase{"OptionAfterDashDash", {"--complete", "--", "4", "-", "--all"}, "", "",
                "targetsum-cli: one TARGET and at most one FILE are taken, not 3: 4 - --all (after -- every word is "
                "a TARGET or FILE; options go before it)\n" + kUsage, 2},
        // Outside bytes are shown escaped, never sent to the terminal.
        CliCase{"EscapeInAnAmount", {"--complete", "5"}, "5\x1b[31mRED\n", "",
                "Line 1: 5\\x1b[31mRED is not a valid amount\n", 2},
        CliCase{"EscapeInAnOption", {"--complete", "--x\x1b]0;"}, "", "",
                "targetsum-cli: unknown option --x\\x1b]0; (use -- before a negative target)\n" + kUsage, 2},
        CliCase{"UnreadableFile", {"--complete", "4", "/nonexistent/data"}, "", "",
                "targetsum-cli: cannot read /nonexistent/data: No such file or directory\n", 2},
        // Hexadecimal amounts are the unsigned values they spell, never wrapped
        // to negatives: $80000000 is 2147483648, so nothing sums to 0.
        CliCase{"HexIsNeverWrapped", {"--complete", "0"}, "$80000000\n2147483648\n", "No combination reaches 0\n", "", 1},
        CliCase{"HexAllOnesIsUnsigned", {"--complete", "--all", "4294967295"}, "1\n$FFFFFFFF\n",
                "2($FFFFFFFF) = 4294967295\n1 combination for 4294967295\n", "", 0},
        // Without --all nothing is counted, and JSON says how many it lists, not how many exist.
        CliCase{"JsonPickListsOneAndCountsNothing", {"--complete", "--format=json", "9.30"}, kInvoices,
                "{\"found\": true, \"complete\": true, \"rule\": \"fewest records\", \"method\": \"meet in the middle\", "
                "\"combinations\": [{\"seqs\": [1, 2], \"total\": \"9.30\"}], \"listed\": 1}\n",
                "", 0},
        CliCase{"CsvPickNamesItsRule", {"--complete", "--format=csv", "3"}, "1\n1\n1\n",
                "combination,records,seqs,nums,total,rule,complete\n1,3,1 2 3,1 1 1,3,fewest records,true\n", "", 0},
        CliCase{"TargetPastTheLimitNamesIt", {"--complete", "1200000000000"}, "600000000000\n600000000000\n", "",
                "Target 1200000000000 is too large: the limit is 999,999,999,999 before the decimal point\n", 2},
        CliCase{"TooLargeToAddUpNamesTheLimitAndTheCause", {"--complete", "1"},
                "999999999999\n999999999999\n999999999999\n999999999999\n999999999999\n0.000001\n", "",
                "The amounts are too large to add up exactly: at 6 decimal places (set by Line 6: 0.000001) the amounts, "
                "target and tolerance may add up to at most 4611686018427.387904 in magnitude, and the largest amount is "
                "Line 1: 999999999999\n",
                2},
        CliCase{"DefaultStepsAreAccepted", {"--complete", "--steps=4000000000", "3"}, "1\n2\n",
                "1(1) + 2(2) = 3\nA combination for 3 (fewest records, sum table); --all lists them all\n", "", 0},
        CliCase{"TooManySteps", {"--complete", "--steps=1000000000000000001", "3"}, "1\n", "",
                "targetsum-cli: --steps= takes a count of at least 1 (at most 1000000000000000000)\n" + kUsage, 2},
        // Record bounds and the fewest-first order.
        CliCase{"AllFewestFirst", {"--complete", "--all", "--order=fewest", "9.30"}, kInvoices,
                "1(12.50) + 2(-3.20) = 9.30\n4(4.10) + 5(5.20) = 9.30\n"
                "2(-3.20) + 3(7.05) + 5(5.20) + 6(0.25) = 9.30\n3 combinations for 9.30\n",
                "", 0},
        CliCase{"CsvFewestFirstNamesItsOrder", {"--complete", "--all", "--order=fewest", "--format=csv", "3"},
                "1\n1\n1\n2\n",
                "combination,records,seqs,nums,total,rule,complete\n1,2,1 4,1 2,3,fewest records first,true\n"
                "2,2,2 4,1 2,3,fewest records first,true\n3,2,3 4,1 2,3,fewest records first,true\n"
                "4,3,1 2 3,1 1 1,3,fewest records first,true\n",
                "", 0},
        CliCase{"AtLeastThreeRecords", {"--complete", "--min-records=3", "9.30"}, kInvoices,
                "2(-3.20) + 3(7.05) + 5(5.20) + 6(0.25) = 9.30\n"
                "A combination for 9.30 (fewest records, sorted sums); --all lists them all\n",
                "", 0},
        CliCase{"AtMostOneRecordFindsNone", {"--complete", "--all", "--max-records=1", "9.30"}, kInvoices,
                "No combination reaches 9.30\n", "", 1},
        CliCase{"BoundsThatExcludeEverything", {"--complete", "--min-records=3", "--max-records=2", "9.30"}, kInvoices,
                "",
                "targetsum-cli: --min-records=3 is above --max-records=2: no combination could keep both\n" + kUsage,
                2},
        // No combination reaches 9.35: the nearest totals, each with its fewest records.
        CliCase{"NearestText", {"--complete", "--nearest=3", "9.35"}, kInvoices,
                "1(12.50) + 2(-3.20) = 9.30 (0.05 below)\n1(12.50) + 2(-3.20) + 6(0.25) = 9.55 (0.20 above)\n"
                "2(-3.20) + 3(7.05) + 5(5.20) = 9.05 (0.30 below)\n"
                "No combination reaches 9.35; the 3 nearest totals listed\n",
                "", 1},
        CliCase{"NearestJsonWithinTwoRecords", {"--complete", "--nearest=2", "--max-records=1", "--format=json", "6"},
                kInvoices,
                "{\"found\": false, \"complete\": true, \"nearest\": [{\"seqs\": [5], \"total\": \"5.20\", "
                "\"difference\": \"0.80\", \"side\": \"below\", \"rule\": \"fewest records\"}, {\"seqs\": [3], "
                "\"total\": \"7.05\", \"difference\": \"1.05\", \"side\": \"above\", \"rule\": \"fewest records\"}]}\n",
                "", 1},
        CliCase{"NearestCsv", {"--complete", "--nearest=1", "--format=csv", "4"}, "1.5\n2\n",
                "nearest,records,seqs,nums,total,difference,side,rule,complete\n"
                "1,2,1 2,1.5 2,3.5,0.5,below,fewest records,true\n",
                "", 1},
        // Nearest totals that gave up still write those found, marked
        // incomplete, with status 3: 1, 2 and 4 reach 7 and 6 in two steps
        // (a total tried takes one) before 5 would be tried.
        CliCase{"NearestGaveUpText", {"--complete", "--nearest=3", "--steps=2", "100"}, "1\n2\n4\n",
                "1(1) + 2(2) + 3(4) = 7 (93 below)\n2(2) + 3(4) = 6 (94 below)\n"
                "No combination reaches 100; the 2 nearest totals listed, of the 3 asked for, before the search "
                "stopped (Gave up after 2 steps of the searches for the nearest totals)\n",
                "targetsum-cli: Gave up after 2 steps of the searches for the nearest totals\n", 3},
        CliCase{"NearestGaveUpCsv", {"--complete", "--nearest=3", "--steps=2", "--format=csv", "100"}, "1\n2\n4\n",
                "nearest,records,seqs,nums,total,difference,side,rule,complete\n"
                "1,3,1 2 3,1 2 4,7,93,below,fewest records,false\n2,2,2 3,2 4,6,94,below,fewest records,false\n",
                "targetsum-cli: Gave up after 2 steps of the searches for the nearest totals\n", 3},
        CliCase{"NearestGaveUpJson", {"--complete", "--nearest=3", "--steps=2", "--format=json", "100"}, "1\n2\n4\n",
                "{\"found\": false, \"complete\": false, \"reason\": \"Gave up after 2 steps of the searches for the "
                "nearest totals\", \"nearest\": [{\"seqs\": [1, 2, 3], \"total\": \"7\", \"difference\": \"93\", "
                "\"side\": \"below\", \"rule\": \"fewest records\"}, {\"seqs\": [2, 3], \"total\": \"6\", "
                "\"difference\": \"94\", \"side\": \"below\", \"rule\": \"fewest records\"}]}\n",
                "targetsum-cli: Gave up after 2 steps of the searches for the nearest totals\n", 3},
        // One step: the total 7 is tried, and the note counts one step.
        CliCase{"NearestGaveUpAfterOneStep", {"--complete", "--nearest=3", "--steps=1", "100"}, "1\n2\n4\n",
                "1(1) + 2(2) + 3(4) = 7 (93 below)\n"
                "No combination reaches 100; the nearest total listed, of the 3 asked for, before the search "
                "stopped (Gave up after 1 step of the searches for the nearest totals)\n",
                "targetsum-cli: Gave up after 1 step of the searches for the nearest totals\n", 3},
        // A table of nearest totals too large to make: the search's own answer stands.
        CliCase{"NearestRefusedStillAnswers", {"--complete", "--nearest=2", "5"}, "100000000.00\n300000000.00\n",
                "No combination reaches 5.00\n",
                "targetsum-cli: The nearest totals need a table of 40000000001 sums, more than 17179869184\n", 3},
        CliCase{"NearestRefusedMarksJsonIncomplete", {"--complete", "--nearest=2", "--format=json", "5"},
                "100000000.00\n300000000.00\n",
                "{\"found\": false, \"complete\": false, \"reason\": \"The nearest totals need a table of 40000000001 "
                "sums, more than 17179869184\", \"rule\": \"fewest records\", \"method\": \"meet in the middle\", "
                "\"combinations\": [], \"listed\": 0}\n",
                "targetsum-cli: The nearest totals need a table of 40000000001 sums, more than 17179869184\n", 3},
        CliCase{"BadRecordBound", {"--complete", "--max-records=0", "3"}, "1\n", "",
                "targetsum-cli: --max-records= takes a count of records of at least 1 (at most 999999999)\n" + kUsage, 2},
        CliCase{"BadOrder", {"--complete", "--order=size", "3"}, "1\n", "",
                "targetsum-cli: unknown order size (seq or fewest)\n" + kUsage, 2},
        CliCase{"CompleteAfterDashDashIsATarget", {"--", "--complete"}, "1\n", "", "Target is not a valid integer\n", 2}),
    [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

// The parity of the last decimal carries this test. Counted in millionths, each amount ends in 2
// and is even, while the target ends in 1 and is odd, so no subset can reach it, and the small
// step limit runs out before the search has proved that.
TEST(CompleteCliRunTest, GivesUpWithStatusThreeAndSaysWhy) {
  // Sixty even amounts of about two million never make an odd total, and
  // with six decimals no table fits their range: the walk must give up.
  std::string input;
  // Gives 2000000.000002, 2000002.000002 and so on up to 2000118.000002. The amounts all differ,
  // and the six decimals make the range of sums a million times wider than whole units would.
  for (int i = 0; i < 60; ++i) input += std::to_string(2000000 + 2 * i) + ".000002\n";
  const CliRun run = RunCli({"--complete", "--steps=100000", "60000030.000001"}, input);
  EXPECT_EQ(run.status, 3);
  // With 0 as its second argument rfind looks only at the start, so this means "begins with". It
  // has to be an ASSERT: the substr below starts at position 15, the length of "targetsum-cli: ",
  // and would throw on a shorter message.
  ASSERT_EQ(run.err.rfind("targetsum-cli: Gave up after 100000 steps", 0), 0u) << run.err;
  // The text's last line says so too, and claims nothing about the rest.
  const std::string reason = run.err.substr(15, run.err.size() - 16);
  // The reason is cut out of standard error, without the 15 characters of the program's name and
  // without the final newline (hence size - 16), so this checks that both streams give the same
  // reason without fixing its full wording here.
  EXPECT_EQ(run.out, "No combination found for 60000030.000001 before the search stopped (" + reason + ")\n");
}

// A search that gave up after listing some says so in every format, with
// status 3: fifty equal amounts have fifty single-record answers, and the
// walk stops after 500 steps having counted 17.
TEST(CompleteCliRunTest, AGiveUpIsSaidInEveryFormat) {
  // Each amount equals the target, so any single record is an answer, and no larger set is, as the
  // amounts are positive. Fifty answers therefore exist, more than the walk gets to count.
  std::string input;
  for (int i = 0; i < 50; ++i) input += "100000000000\n";
  // The 100000000001 sums are the totals from 0 to the target of 100000000000, both ends included.
  // Changing the target, the number of lines or the step limit changes this text.
  const std::string reason =
      "Gave up after 500 steps of a search through the subsets; a table of 100000000001 sums for 50 records would "
      "be too large";
  // Holds only what differs between formats. The status and the error line are the same for all
  // three, so the loop below checks them from shared values.
  struct Row {
    const char* format;
    std::string out;
  };
  // The count of 17 is a lower bound here, and the formats say so differently: JSON sets complete
  // to false and gives the reason, CSV has no column for a reason and marks each row false, and
  // text writes "At least 17". The flag count_capped stays false because the steps ran out, not
  // the cap on counting.
  const Row rows[] = {
      {"--format=json",
       "{\"found\": true, \"complete\": false, \"reason\": \"" + reason +
           "\", \"rule\": \"listing order\", \"method\": \"branch and bound\", \"combinations\": [{\"seqs\": [1], "
           "\"total\": \"100000000000\"}, {\"seqs\": [2], \"total\": \"100000000000\"}], \"count\": 17, "
           "\"count_capped\": false, \"more\": true}\n"},
      {"--format=csv",
       "combination,records,seqs,nums,total,rule,complete\n1,1,1,100000000000,100000000000,listing order,false\n"
       "2,1,2,100000000000,100000000000,listing order,false\n"},
      {"--format=text", "1(100000000000) = 100000000000\n2(100000000000) = 100000000000\nAt least 17 combinations for "
                        "100000000000, the first 2 listed (" + reason + ")\n"},
  };
  // The checks are EXPECTs, so a format that fails does not hide the result of the next one.
  for (const Row& row : rows) {
    // --all=2 limits what is listed, not what is counted: the walk goes on past the second answer,
    // which is how 17 can stand beside two listed combinations.
    const CliRun run = RunCli({"--complete", "--all=2", row.format, "--steps=500", "100000000000"}, input);
    EXPECT_EQ(run.status, 3) << row.format;
    EXPECT_EQ(run.out, row.out);
    // The reason goes to standard error whatever the format, so a script reading CSV, whose rows
    // lack it, can still learn why the search stopped.
    EXPECT_EQ(run.err, "targetsum-cli: " + reason + "\n");
  }
}

// A fewest-first listing whose count the plain search finished says that
// count when its own walk gives up, not the few it got to. Seven amounts
// of X among 43 make 21 sets of five, counted exactly before the steps
// run out; thirty ones make more than 100,000 sets of fifteen.
TEST(CompleteCliRunTest, AFewestFirstListingThatGaveUpSaysTheCountItKnows) {
  // The target is 500000000000, and all amounts are positive, so a set holding a 700000000000 is
  // already over it. Only the first seven lines can take part, which leaves the choices of 5 out
  // of 7, that is 21. The other 36 lines just make the fewest-first walk longer.
  std::string sevenOfX;
  for (int i = 0; i < 43; ++i) sevenOfX += i < 7 ? "100000000000\n" : "700000000000\n";
  // Any fifteen of the thirty ones reach the target 15. That makes 155,117,520 sets, far over the
  // 100,000 at which the summary stops giving an exact number and says "More than".
  std::string ones;
  for (int i = 0; i < 30; ++i) ones += "1\n";
  // The step limit belongs to the row because each input needs its own: large enough for the count
  // to be known, yet small enough for the fewest-first walk to stop before its list is full.
  struct Row {
    const char* steps;
    const char* target;
    std::string input;
    std::string last;  // the summary line
  };
  // The first row has its count but nothing listed, the second has a capped count and one set
  // listed, so the two cover both wordings of the summary. The range "1 to 43 records" in the
  // reason is the number of input lines, as no record bounds are given.
  const Row rows[] = {
      {"--steps=500", "500000000000", sevenOfX,
       "21 combinations for 500000000000, none listed before the search stopped (Gave up after 500 steps of a "
       "search through the sets of 1 to 43 records)"},
      {"--steps=50", "15", ones,
       "More than 100000 combinations for 15, the first 1 listed before the search stopped (Gave up after 50 steps "
       "of a search through the sets of 1 to 30 records)"},
  };
  for (const Row& row : rows) {
    // Five is below both counts, 21 and more than 100,000, so a walk that ran to its end would
    // fill the list. Listing fewer than five is what shows that it stopped early.
    const CliRun run = RunCli({"--complete", "--all=5", "--order=fewest", row.steps, row.target}, row.input);
    EXPECT_EQ(run.status, 3) << row.target;
    // Finds the start of the last line. The search begins at size - 2 to step over the final
    // newline, and so lands on the one that ends the line before. When the summary is the only
    // line there is none, and the text is taken from 0. On empty output the subtraction wraps to a
    // huge position, which rfind accepts, and the comparison then fails in the ordinary way.
    const std::size_t last = run.out.rfind('\n', run.out.size() - 2);
    EXPECT_EQ(run.out.substr(last == std::string::npos ? 0 : last + 1), row.last + "\n");
  }
}

// The fewest-records rule follows the input, not the free memory: 16,000
// ones and a 17 are 288,000 cells, and the 17 alone is the answer.
TEST(CompleteCliRunTest, TheFewestRuleFollowsTheInput) {
  // The 288,000 cells are 16,000 records by the 18 totals from 0 to 17. Seventeen of the ones also
  // make 17 and come earlier in the input, so a search that took the first match in place of the
  // fewest records would give a different answer.
  std::string input;
  for (int i = 0; i < 16000; ++i) input += "1\n";
  input += "17\n";
  const CliRun run = RunCli({"--complete", "17"}, input);
  EXPECT_EQ(run.out, "16001(17) = 17\nA combination for 17 (fewest records, sum table); --all lists them all\n");
  EXPECT_EQ(run.status, 0);
}

// A statement against open invoices: each payment its own invoices, none
// used twice; what nothing reaches is unmatched, and the rest is left over.
TEST(CompleteCliRunTest, ReconcilesAStatement) {
  // The process number in the name keeps test processes that run at the same time from overwriting
  // each other's file.
  const fs::path payments = fs::temp_directory_path() / ("targetsum-complete-cli-payments-" + std::to_string(::getpid()));
  std::ofstream(payments) << "9.30\n3.00\n\n3.00\n100\n";
  // Two targets of 3.00 compete here: record 7 meets one alone and records 8 and 9 meet the other
  // together. The target 9.30 could take records 1 and 2 or 4 and 5. The positive amounts add up
  // to 35.10, so 100 is out of reach.
  const std::string invoices = "12.50\n-3.20\n7.05\n4.10\n5.20\n0.25\n3.00\n1.50\n1.50\n";
  struct Row {
    const char* format;
    std::string out;
  };
  // Two matches of two records and one of one make the 5 records, and 3, 4, 5 and 6 remain. The
  // last target prints as 100 in text, the way it was written, but as 100.00 in JSON and CSV, at
  // the records' two decimals. In CSV the left-over records follow the targets, with the line and
  // target columns empty.
  const Row rows[] = {
      {"--format=text",
       "Target 1 (9.30): 1(12.50) + 2(-3.20) = 9.30\nTarget 2 (3.00): 7(3.00) = 3.00\n"
       "Target 4 (3.00): 8(1.50) + 9(1.50) = 3.00\nTarget 5 (100): unmatched\n"
       "Left over: 3(7.05) 4(4.10) 5(5.20) 6(0.25)\n3 of 4 targets matched with 5 records; proven best\n"},
      {"--format=json",
       "{\"complete\": true, \"targets\": 4, \"matched\": 3, \"records\": 5, \"assignment\": [{\"line\": 1, "
       "\"target\": \"9.30\", \"seqs\": [1, 2], \"total\": \"9.30\"}, {\"line\": 2, \"target\": \"3.00\", \"seqs\": [7], "
       "\"total\": \"3.00\"}, {\"line\": 4, \"target\": \"3.00\", \"seqs\": [8, 9], \"total\": \"3.00\"}, {\"line\": 5, "
       "\"target\": \"100.00\", \"seqs\": null}], \"left_over\": [3, 4, 5, 6]}\n"},
      {"--format=csv",
       "line,target,records,seqs,nums,total,status,proven\n1,9.30,2,1 2,12.50 -3.20,9.30,matched,true\n"
       "2,3.00,1,7,3.00,3.00,matched,true\n4,3.00,2,8 9,1.50 1.50,3.00,matched,true\n5,100.00,0,,,,unmatched,true\n"
       ",,1,3,7.05,7.05,left over,true\n,,1,4,4.10,4.10,left over,true\n,,1,5,5.20,5.20,left over,true\n"
       ",,1,6,0.25,0.25,left over,true\n"},
  };
  for (const Row& row : rows) {
    const CliRun run = RunCli({"--complete", "--targets=" + payments.string(), row.format}, invoices);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, "");
    // An unmatched target does not count as a failure: the status stays 0 although 100 found
    // nothing, whereas a single TARGET that nothing reaches ends with 1.
    EXPECT_EQ(run.status, 0);
  }
  // A bad target names its line; a target as well as the file is a usage error.
  std::ofstream(payments) << "9.30\nabc\n";
  const CliRun bad = RunCli({"--complete", "--targets=" + payments.string()}, invoices);
  EXPECT_EQ(bad.err, "Targets line 2: abc is not a valid amount\n");
  EXPECT_EQ(bad.status, 2);
  // With --targets= the one word allowed is the records' FILE. Here 9.30 and - are two, so the run
  // is refused as a usage error instead of one of them being ignored.
  const CliRun extra = RunCli({"--complete", "--targets=" + payments.string(), "9.30", "-"}, invoices);
  EXPECT_EQ(extra.err, "targetsum-cli: with --targets= only the records' FILE may follow\n" + kUsage);
  EXPECT_EQ(extra.status, 2);
  // An assignment gives each target a single combination, so a request to list them all
  // contradicts it and is refused.
  const CliRun listing = RunCli({"--complete", "--all", "--targets=" + payments.string()}, invoices);
  EXPECT_EQ(listing.err,
            "targetsum-cli: --targets= takes no --all, --nearest or --order: each target gets one combination\n" + kUsage);
  EXPECT_EQ(listing.status, 2);
  // Standard input can give the targets or the records, not both.
  const CliRun both = RunCli({"--complete", "--targets=-"}, "9.30\n");
  EXPECT_EQ(both.err,
            "targetsum-cli: --targets=- reads the targets from standard input, so the records need their FILE\n" + kUsage);
  EXPECT_EQ(both.status, 2);
  // The checks above are EXPECTs, which let the test run on after a failure, so the file is
  // removed even then. An ASSERT among them would return early and leave it behind.
  fs::remove(payments);
}

TEST(CompleteCliRunTest, ReadsAFileAndPrintsHelp) {
  const fs::path file = fs::temp_directory_path() / ("targetsum-complete-cli-data-" + std::to_string(::getpid()));
  // As in the statement test, the stream closes at the end of the statement, so the data is on
  // disk before the run.
  std::ofstream(file) << "0.10\n0.20\n";
  // Standard input holds a 9 that could never help to make .3, so the answer 0.10 + 0.20 proves
  // that the amounts came from the FILE. The target also covers a number without its leading zero.
  const CliRun run = RunCli({"--complete", "--format=json", ".3", file.string()}, "9\n");
  // Removed before the checks, as the tool has finished with it by then and no failing check can
  // leave it behind.
  fs::remove(file);
  EXPECT_EQ(run.out,
            "{\"found\": true, \"complete\": true, \"rule\": \"fewest records\", \"method\": \"sum table\", "
            "\"combinations\": [{\"seqs\": [1, 2], \"total\": \"0.30\"}], \"listed\": 1}\n");
  EXPECT_EQ(run.status, 0);

  const CliRun help = RunCli({"--complete", "--help"}, "");
  EXPECT_EQ(help.status, 0);
  // Requested help goes to standard output with status 0, unlike the same text after a usage
  // error, which goes to standard error with status 2. Only the beginning is compared, so the help
  // may say more after the usage lines.
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
}

// Random hostile input: amounts of every form and none, odd bytes, long
// lines, odd targets and tolerances. Every run ends with a status, never a
// signal, and a refusal prints nothing on standard output.
TEST(CompleteCliRunTest, RandomHostileInputsEndWithAStatusNotASignal) {
  // The fixed seed makes a failing round repeatable. The draws below use the generator with % and
  // no distribution class, because the standard fixes the generator's sequence but not how a
  // distribution turns it into values. Adding, dropping or moving a draw changes all the input
  // that follows.
  std::mt19937 random(1611);
  // The zero byte is built with a length because a plain literal would end at it and give an empty
  // string. "\xC3\xA9" is a valid two-byte UTF-8 character, while "\xff" can never occur in UTF-8.
  // Pieces get joined without a separator, so even good ones can form a bad amount, such as 12.50
  // followed by -3.
  const std::vector<std::string> pieces = {"1", "7", "42", "-3", "0", ".5", "12.50", "-0.01", "$FF", "0x1f",
                                           "2147483648", "999999999999", "1.1234567", " ", "\t", "\r",
                                           std::string(1, '\0'), "\xC3\xA9", "+", "--", ".", "1.2.3", "abc",
                                           "\xff", "1e5", ","};
  const std::vector<std::string> targets = {"10", "0", "-5", "9.30", ".", "abc", "", "999999999999", "$A", "1.1234567"};
  const std::vector<std::string> tolerances = {"", "--tolerance=0.05", "--tolerance=-1", "--tolerance=x", "--tolerance=3"};
  for (int round = 0; round < 150; ++round) {
    std::string input;
    // From 0 to 13 lines, so empty input comes up as well, while the amounts stay few enough for a
    // full search to be quick.
    const int lines = static_cast<int>(random() % 14);
    for (int i = 0; i < lines; ++i) {
      // None, one or two pieces. None leaves a blank line, which counts in the line numbers but
      // holds no amount.
      const int parts = static_cast<int>(random() % 3);
      for (int p = 0; p < parts; ++p) input += pieces[random() % pieces.size()];
      // About one line in sixty gains 20,000 copies of one digit, far more than a number can hold,
      // to test the reading of long lines.
      if (random() % 60 == 0) input += std::string(20000, static_cast<char>('0' + random() % 10));
      input += random() % 5 == 0 ? "\r\n" : "\n";
    }
    std::vector<std::string> arguments = {"--complete"};
    // Half of the rounds ask for a single combination, a quarter for all of them and a quarter for
    // three.
    if (random() % 2 == 0) arguments.push_back(random() % 2 == 0 ? "--all" : "--all=3");
    // An empty pick adds no argument at all. Passing it on would give the tool an empty word,
    // which is a different case from leaving the option out.
    if (const std::string& tolerance = tolerances[random() % tolerances.size()]; !tolerance.empty())
      arguments.push_back(tolerance);
    const char* formats[] = {"--format=text", "--format=csv", "--format=json"};
    arguments.push_back(formats[random() % 3]);
    // Everything after this is a TARGET or FILE, so the target -5 is read as a number and not
    // refused as an unknown option.
    arguments.push_back("--");
    arguments.push_back(targets[random() % targets.size()]);
    const CliRun run = RunCli(arguments, input);
    // Status 3 fails as well: 13 amounts have at most 8,192 subsets, so no search here should run
    // out of steps. The ASSERT ends the test at the first bad round, and its number is enough to
    // find the input again, given the fixed seed.
    ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 2)
        << "round " << round << " status " << run.status << " stderr " << run.err;
    // A refused run must explain itself on standard error and leave standard output empty, so that
    // a script reading the output never takes part of a result, or a lone CSV header, for an
    // answer.
    if (run.status == 2) {
      EXPECT_TRUE(run.out.empty()) << "round " << round;
      EXPECT_FALSE(run.err.empty()) << "round " << round;
    }
  }
}

}  // namespace
