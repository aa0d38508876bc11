/*
 * Tests the command line program from outside: the tests build arguments and input, let a shell
 * start the program, and compare standard output, standard error and the exit status. The statuses
 * expected are 0 for a combination found or help printed, 1 for no combination, 2 for a refused
 * command line or input, and 3 for a run that failed, such as on a write. Two tests also work in
 * process: one takes its expected trace from ReferenceSearch, the other calls RunReportingFailures
 * directly. Scratch names carry the process id, so test processes can run side by side, but RunCli
 * calls within one process share a directory and must follow one another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>

#include "cli/Common.h"
#include "reference/ReferenceSearch.h"
#include "tests/CliRunner.h"

namespace {

namespace fs = std::filesystem;

using targetsum::testing_support::CliCase;
using targetsum::testing_support::CliRun;
using targetsum::testing_support::ExpectPrintsAndExits;
using targetsum::testing_support::RunCli;

const std::string kDefaultData = "1\n2\n4\n1\n3\n5\n3\n2\n2\n1\n";

class CliTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliTest, PrintsAndExitsAsDocumented) { ExpectPrintsAndExits(GetParam()); }

// Literals are split after byte escapes because a hex escape takes in every hex digit after it:
// "\xBF" "5" is a byte and a digit, "\xBF5" a single escape. In the same way "\0" "2" keeps the 2
// out of an octal escape, and the length 4 keeps std::string from ending at the first NUL.
// Positions in messages count from 1, so that NUL is at byte 2. A refused row expects nothing on
// standard output, even where a good line precedes the bad one, as in BadLine. A lone \xE9 is not
// valid UTF-8, so it is read as Latin-1 and printed as \xC3\xA9.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliTest,
    testing::Values(
        CliCase{"Found", {"5"}, "5\n", "  Seq   Num\n    1     5*\n1(5)     5 = 5\n", "", 0},
        CliCase{"NotFound", {"3"}, "1\n1\n1\n",
                "  Seq   Num\n    1     1\n    2     1\n    3     1\nNo combination found for 3\n", "", 1},
        CliCase{"CrLfAndNoFinalBreak", {" $A "}, "  4\r\n\r\n6", "  Seq   Num\n    1     4*\n    2     6*\n1(4), 2(6)     $A = 4 + 6\n",
                "", 0},
        CliCase{"BadLine", {"10"}, "1\nabc\n", "", "abc is not a valid integer\n", 2},
        CliCase{"NoData", {"10"}, "", "", "No data found\n", 2},
        CliCase{"TargetTooSmallAfterDashDash", {"--", "-3"}, "1\n", "", "Target is too small\n", 2},
        CliCase{"NegativeTargetWithoutDashDash", {"-3"}, "1\n", "",
                "targetsum-cli: unknown option -3 (use -- before a negative target)\n"
                "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n",
                2},
        CliCase{"CompleteOptionWithoutComplete", {"--all=5", "3"}, "1\n", "",
                "targetsum-cli: --all is an option of --complete\n"
                "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n",
                2},
        CliCase{"NoTarget", {}, "1\n", "",
                "targetsum-cli: the TARGET is missing\nusage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n", 2},
        CliCase{"ThreeWords", {"5", "a.txt", "b.txt"}, "", "",
                "targetsum-cli: one TARGET and at most one FILE are taken, not 3: 5 a.txt b.txt\n"
                "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n",
                2},
        CliCase{"OptionAfterDashDash", {"--", "5", "--trace", "x"}, "", "",
                "targetsum-cli: one TARGET and at most one FILE are taken, not 3: 5 --trace x (after -- every "
                "word is a TARGET or FILE; options go before it)\n"
                "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n",
                2},
        // Outside bytes are read as the window reads a file, and shown escaped.
        CliCase{"ByteOrderMarkDropped", {"5"}, "\xEF\xBB\xBF" "5\n", "  Seq   Num\n    1     5*\n1(5)     5 = 5\n", "", 0},
        CliCase{"CrOnlyLineEnds", {"3"}, "1\rabc\r", "", "abc is not a valid integer\n", 2},
        CliCase{"LineAndParagraphSeparatorsEndLines", {"5"}, "1\n2\xE2\x80\xA8" "3\xE2\x80\xA9",
                "  Seq   Num\n    1     1\n    2     2*\n    3     3*\n2(2), 3(3)     5 = 2 + 3\n", "", 0},
        CliCase{"Latin1AsTheWindowReadsIt", {"3"}, "caf\xE9\n", "", "caf\xC3\xA9 is not a valid integer\n", 2},
        CliCase{"Utf16Refused", {"3"}, std::string("1\0" "2\0", 4), "",
                "targetsum-cli: cannot read standard input: it holds a NUL byte (at byte 2), so it is not a text "
                "file in UTF-8 or Latin-1\n",
                2},
        CliCase{"TerminalEscapeShownEscaped", {"3"}, "5\x1b[31mRED\n", "", "5\\x1b[31mRED is not a valid integer\n", 2},
        CliCase{"StrayBytesInAFileNameEscaped", {"5", "\x9b" "2J\xE9"}, "", "",
                "targetsum-cli: cannot read \\x9b2J\\xe9: No such file or directory\n", 2},
        CliCase{"ControlBytesInAnOptionEscaped", {"-\r\x07"}, "", "",
                "targetsum-cli: unknown option -\\x0d\\x07 (use -- before a negative target)\n"
                "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]\n",
                2},
        CliCase{"LongLineShortened", {"3"}, std::string(1 << 20, '9') + "\n", "",
                std::string(60, '9') + "\xE2\x80\xA6 is not a valid integer\n", 2},
        CliCase{"EndlessDeviceRefused", {"7", "/dev/zero"}, "", "",
                "targetsum-cli: cannot read /dev/zero: it holds a NUL byte (at byte 1), so it is not a text file "
                "in UTF-8 or Latin-1\n",
                2},
        CliCase{"StdinAsDash", {"4", "-"}, "1\n3\n", "  Seq   Num\n    1     1*\n    2     3*\n1(1), 2(3)     4 = 1 + 3\n", "", 0},
        CliCase{"EmptyFileName", {"4", ""}, "", "", "targetsum-cli: cannot read a file whose name is empty\n", 2},
        CliCase{"UnreadableFile", {"4", "/nonexistent/data"}, "", "",
                "targetsum-cli: cannot read /nonexistent/data: No such file or directory\n", 2},
        CliCase{"Trace", {"--trace", "3"}, "1\n2\n",
                "Run No.1\nRecord: Seq 1, Num 1\nUnitSeqs[0]  (Comb for 1):   1(1) \n"
                "UnitSeqs[1]  (Comb for 2):   Empty\n************************************\n"
                "  Seq   Num\n    1     1*\n    2     2*\n1(1), 2(2)     3 = 1 + 2\n",
                "", 0}),
    [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

TEST(CliFileTest, ReadsDataFromAFileAndPrintsHelp) {
  const fs::path file = fs::temp_directory_path() / ("targetsum-cli-data-" + std::to_string(::getpid()));
  // The unnamed stream is closed at the end of the statement, so the text is written out before
  // the program opens the file.
  std::ofstream(file) << "2\n2\n";
  // The 9 on standard input is a decoy: if it were read in place of the file, 4 could not be
  // found.
  const CliRun run = RunCli({"4", file.string()}, "9\n");
  fs::remove(file);
  EXPECT_EQ(run.out, "  Seq   Num\n    1     2*\n    2     2*\n1(2), 2(2)     4 = 2 + 2\n");
  EXPECT_EQ(run.status, 0);

  const CliRun help = RunCli({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the help free to change.
  EXPECT_EQ(help.out.rfind("usage: targetsum-cli", 0), 0u);
}

// Output that cannot be written fails the run at once, with a message.
struct WriteFailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string output;  // the shell's redirection of standard output
  std::string err;
  std::string setup = {};  // shell text run before the command
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class CliWriteFailureTest : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(CliWriteFailureTest, FailsWithStatus3AndSaysSo) {
  // Enough records that the trace is megabytes: --stats is printed only
  // after the search, so its absence shows the run stopped at the first
  // failed write rather than at the end.
  std::string data;
  // The first 99 records add up to 4950, so target 5000 cannot be found before record 100. By then
  // a full trace would have 99 blocks of 5002 lines, nearly half a million lines, far more than a
  // pipe or an output buffer holds.
  for (int i = 1; i <= 400; ++i) data += std::to_string(i) + "\n";
  const CliRun run = RunCli(GetParam().arguments, data, GetParam().output, GetParam().setup);
  EXPECT_EQ(run.err, GetParam().err);
  // For the row with a pipe this is the program's own status, which RunCli saves in a file, since
  // the shell would report that of head.
  EXPECT_EQ(run.status, 3);
}

// --stats that standard error cannot take fail the run (the message is
// lost with them), though the listing still goes to standard output.
TEST(CliStatsTest, StatsThatCannotBeWrittenFailTheRun) {
  // This text lands after RunCli's own redirection of standard error, and the later one wins, so
  // the statistics meet the full device and nothing is captured to compare.
  const CliRun lost = RunCli({"--stats", "3"}, "1\n2\n", "2>/dev/full >/dev/null");
  EXPECT_EQ(lost.status, 3);
  // The same command with a working standard error, to show that the status 3 above came from the
  // lost statistics alone.
  const CliRun kept = RunCli({"--stats", "3"}, "1\n2\n");
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, "  Seq   Num\n    1     1*\n    2     2*\n1(1), 2(2)     3 = 1 + 2\n");
}

// Each write to /dev/full fails as if the disk had no space left, which gives this system message.
const std::string kFull = "targetsum-cli: cannot write the output: No space left on device\n";

// Help and version are here because even a few lines of output must have their write checked. With
// >&- the descriptor is already closed when the program starts. The row with the size limit is the
// only one that leaves the redirection empty: its output has to go to RunCli's regular file, as a
// device or a pipe has no file size to limit. The limit is set in the shell and passes to the
// program it starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliWriteFailureTest,
    testing::Values(WriteFailureCase{"TraceToAFullDisk", {"--stats", "--trace", "5000"}, ">/dev/full", kFull},
                    WriteFailureCase{"ListingToAFullDisk", {"3"}, ">/dev/full", kFull},
                    WriteFailureCase{"TraceToAClosedPipe", {"--stats", "--trace", "5000"},
                                     "| head -c 1 >/dev/null",
                                     "targetsum-cli: cannot write the output: Broken pipe\n"},
                    WriteFailureCase{"HelpToAFullDisk", {"--help"}, ">/dev/full", kFull},
                    WriteFailureCase{"CompleteHelpToAFullDisk", {"--complete", "--help"}, ">/dev/full", kFull},
                    WriteFailureCase{"CompleteListingToAFullDisk", {"--complete", "--all=100000", "30"}, ">/dev/full",
                                     kFull},
                    WriteFailureCase{"VersionToAClosedOutput", {"--version"}, ">&-",
                                     "targetsum-cli: cannot write the output: Bad file descriptor\n"},
                    // Past a file size limit the write fails, rather than SIGXFSZ
                    // ending the run without a word.
                    WriteFailureCase{"TraceOverAFileSizeLimit", {"--stats", "--trace", "5000"}, "",
                                     "targetsum-cli: cannot write the output: File too large\n", "ulimit -f 8"}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

TEST(CliFileTest, InputsPastTheWindowsLimitAreRefusedNamingThem) {
  // A sparse file is refused from its size, before it is read.
  const fs::path file = fs::temp_directory_path() / ("targetsum-cli-big-" + std::to_string(::getpid()));
  std::ofstream(file).put('1');
  // 100 << 20 is 104857600, the largest size allowed, so this is one byte over. The added bytes
  // read as zeros without taking up disk space; a message about the size, not about a NUL byte,
  // shows that the size was looked at first.
  fs::resize_file(file, (std::uint64_t{100} << 20) + 1);
  const CliRun run = RunCli({"7", file.string()}, "");
  fs::remove(file);
  EXPECT_EQ(run.err, "targetsum-cli: cannot read " + file.string() +
                         ": it has 104857601 bytes, more than the 104857600 bytes (100 MB) a data file may have\n");
  EXPECT_EQ(run.status, 2);

  // A pipe is stopped as soon as it passes the limit.
  const std::string command = "yes 1 | head -c 110000000 | " + targetsum::testing_support::Quote(TARGETSUM_CLI_PATH) +
                              " --complete 7 2>&1 >/dev/null";
  // RunCli is not used here because it feeds input from a regular file, whose size can be known
  // beforehand. The command sends 110000000 bytes, about 5 million over the limit. Its
  // redirections work from left to right: standard error goes to the pipe read below, and only
  // then is standard output dropped.
  std::string said;
  // If the shell cannot be started, the text stays empty and the comparison at the end fails, so
  // the test cannot pass unnoticed.
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, got);
    // Called after reading to the end, so the program is never stuck on a full pipe. The shell's
    // status is that of the last command in the pipeline, the program under test.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
  EXPECT_EQ(said, "targetsum-cli: cannot read standard input: it holds more than the 100 MB a data file may have\n");
}

// The complete search reads its input through the same reader. Only the
// status and the silence of standard error are checked here: its wording
// is the complete search's own.
TEST(CliFileTest, TheCompleteSearchReadsInputAsTheWindowDoes) {
  // Each input comes to 5, as one record after a byte order mark or as 2 and 3 parted by a
  // different line end. A mark that was kept, or a line end that was missed, would leave a line
  // that is no number.
  for (const std::string& input : {std::string("\xEF\xBB\xBF" "5\n"), std::string("2\r3\r"), std::string("2\r\n3"),
                                    std::string("2\xE2\x80\xA8" "3")}) {
    const CliRun run = RunCli({"--complete", "5"}, input);
    // PrintToString shows the input with its control bytes escaped, so the failing one can be told
    // from the message.
    EXPECT_EQ(run.err, "") << testing::PrintToString(input);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(input);
  }
  // The target is 12 because a reader that skipped the NUL bytes would see the record 12 and end
  // with status 0 instead of 2.
  const CliRun wide = RunCli({"--complete", "12"}, std::string("1\0" "2\0", 4));
  EXPECT_EQ(wide.err,
            "targetsum-cli: cannot read standard input: it holds a NUL byte (at byte 2), so it is not a text file "
            "in UTF-8 or Latin-1\n");
  EXPECT_EQ(wide.status, 2);
}

// The trace the command line prints is the reference's written trace,
// whole, ahead of what it prints without --trace: records above the
// target (blocks that change nothing), a target of tens of thousands of
// lines a block, and a search that ends found part way.
TEST(CliTraceTest, TraceIsTheReferenceTraceAheadOfTheListing) {
  struct Case {
    std::int32_t target;
    std::vector<std::string> records;
  };
  // The first search ends at its fifth record of ten. The second and third find nothing: 1199
  // lacks a 1, and the records below 30000 add up to only 12023. The fourth succeeds with its last
  // record, as 3 + 5 + 17 = 25. At target + 2 lines a block, the third case has 30002 lines for
  // each record.
  const std::vector<Case> cases = {
      {10, {"1", "2", "4", "1", "3", "5", "3", "2", "2", "1"}},
      {1200, {"1500", "3", "2000", "700", "$10", "1199", "9"}},
      {30000, {"45000", "7", "30001", "12000", "5", "40000", "11"}},
      {25, {"30", "3", "26", "5", "17"}},
  };
  for (const Case& c : cases) {
    targetsum::VectorLineList data(c.records);
    targetsum::VectorLineList expected;
    targetsum::reference::ReferenceSearch reference;
    (void)reference.FindCombination(c.target, data, &expected);
    // The reference gives lines without their ends, so each gets the line break that the program
    // prints.
    std::string trace;
    for (const std::string& line : expected.lines()) trace += line + "\n";
    std::string input;
    for (const std::string& record : c.records) input += record + "\n";
    const std::string target = std::to_string(c.target);
    // The listing is taken from a run without --trace, so this test does not depend on the
    // listing's wording, only on the trace coming before it.
    const CliRun plain = RunCli({target}, input);
    const CliRun traced = RunCli({"--trace", target}, input);
    EXPECT_EQ(traced.out, trace + plain.out) << "target " << target;
    EXPECT_EQ(traced.err, "");
    // Found or not, tracing must not change the outcome, so the statuses are compared with each
    // other and not with a fixed number.
    EXPECT_EQ(traced.status, plain.status);
  }
}

// A failure that escapes a run is said in words on standard error, after
// what was printed, with status 3.
TEST(CliFailureTest, EscapedFailuresAreSaidInWords) {
  struct Case {
    const char* name;
    // A plain function pointer; the lambdas below fit it because they capture nothing.
    int (*run)(int, char**);
    std::string err;
  };
  const Case cases[] = {
      {"OutOfMemory", [](int, char**) -> int { throw std::bad_alloc(); }, "targetsum-cli: out of memory\n"},
      {"Other", [](int, char**) -> int { throw std::runtime_error("the table broke"); },
       "targetsum-cli: the table broke\n"},
  };
  for (const Case& c : cases) {
    // Text still buffered from earlier has to leave now, or it would end up in the captured file.
    std::fflush(stderr);
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    // Keeps a second descriptor for the real standard error, the only way back once dup2 has put
    // the temporary file in its place.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(captured), STDERR_FILENO);
    // Called in process, since a separate run cannot be made to throw on demand. The lambdas
    // ignore their arguments, so 0 and null will do.
    const int status = targetsum::cli::RunReportingFailures(c.run, 0, nullptr);
    // The message must be flushed while the descriptor still leads to the temporary file; after
    // the switch back it would go to the real standard error.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file position with this stream, so after the message
    // the position is at the end and reading has to start over.
    std::rewind(captured);
    std::string err;
    // An int, so that EOF stays distinct from every byte value.
    for (int ch; (ch = std::fgetc(captured)) != EOF;) err.push_back(static_cast<char>(ch));
    std::fclose(captured);
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(status, targetsum::cli::kFailureStatus) << c.name;
  }
}

TEST(CliFileTest, StatsGoToStandardError) {
  std::string data;
  // 1 to 8 add up to 36, one short of the target, so no combination exists and the status is 1.
  for (int i = 1; i <= 8; ++i) data += std::to_string(i) + "\n";
  const CliRun run = RunCli({"--stats", "37"}, data);
  EXPECT_EQ(run.status, 1);
  // Looks for parts of the text only, leaving the figures after "skipped" and "hot loops" open.
  EXPECT_NE(run.err.find("steps: 121, skipped: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("hot loops: "), std::string::npos) << run.err;
}

}  // namespace

namespace {

// Random hostile input: bytes of every kind, long lines, odd targets.
std::string RandomLine(std::mt19937& random) {
  // The NUL piece is built by count, because a literal would end at it and give an empty string.
  static const std::vector<std::string> pieces = {
      "1", "7", "42", "-3", "0", "$FF", "0x1f", "2147483647", "2147483648", "$FFFFFFFF", " ", "\t", "\r",
      std::string(1, '\0'), "\xC3\xA9", "\xEF\xBC\x93", "\xC2\xA0", "+", "--", "1.5", "abc", "\x7f", "\xff"};
  std::string line;
  // Zero to three pieces, joined without a separator: none gives a blank line, and 2147483647
  // followed by 7 gives a number out of range.
  const int parts = static_cast<int>(random() % 4);
  for (int i = 0; i < parts; ++i) line += pieces[random() % pieces.size()];
  // About one line in fifty grows by 100000 copies of one digit.
  if (random() % 50 == 0) line += std::string(100000, static_cast<char>('0' + random() % 10));
  return line;
}

TEST(CliHostileTest, RandomHostileInputsEndWithAStatusNotASignal) {
  // A fixed seed, so that a failing round comes again when the test is rerun.
  std::mt19937 random(1216);
  const std::vector<std::string> targets = {"10", "3", "2", "$A", " 7 ", "abc", "", "2147483647", "-5", "0x20",
                                            "\xC3\xA9", "99999", std::string("5\0", 2)};
  for (int round = 0; round < 300; ++round) {
    std::string input;
    // Zero to eleven lines, so input with no data at all is among the rounds.
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) input += RandomLine(random) + (random() % 5 == 0 ? "\r\n" : "\n");
    std::string target = targets[random() % targets.size()];
    // An argument ends at its first NUL, and RunCli passes its command on as a C string, which
    // would be cut there in the middle of the quoted target. "5\0" therefore goes in as "5".
    if (target.find('\0') != std::string::npos) target = target.substr(0, target.find('\0'));
    // The -- keeps a target such as -5 from being taken as an option.
    const CliRun run = RunCli({"--", target}, input);
    // A run ended by a signal shows as 128 or more, and status 3 fails here too. The assertion
    // stops at the first bad round, with its number and standard error in the message.
    ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 2)
        << "round " << round << " status " << run.status << " stderr " << run.err;
    // A refusal has to come before any output, so a script never receives part of a listing along
    // with status 2.
    if (run.status == 2) {
      EXPECT_TRUE(run.out.empty()) << "round " << round;
    }
  }
}

}  // namespace
