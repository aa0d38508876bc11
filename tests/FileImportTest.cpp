/*
 * Tests the way of a text file into a column of numbers and the way of results back to disk. Bytes
 * are decoded to UTF-8 with LF line ends, a delimiter is detected, a preview of the table leads to
 * a suggested or remembered column, and that column is extracted with one line per record. The
 * writing half checks that a save either replaces the whole file or leaves the old one with no
 * temporary file beside it. Tests that touch the disk work in a scratch folder of their own; some
 * change state of the whole process, such as the umask or the file size limit, and put it back
 * before they assert on the result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "action/AtomicFile.h"
#include "action/ColumnMemory.h"
#include "action/TextImport.h"

namespace targetsum {
namespace {

namespace fs = std::filesystem;

// Binary mode and the raw stream buffer keep every byte as it is, so line ends can be compared
// exactly. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line of a test sees the bytes on disk.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets or clears the immutable flag, which keeps even root from adding a
// file to a folder; false where the file system or the process may not.
bool SetImmutable(const fs::path& folder, bool immutable) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The flags are read first so that only the immutable bit changes and the folder's other flags
  // survive. If the reading fails, nothing is set.
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A scratch folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  // The process id and the test's name make the folder's name, so tests running side by side in
  // several processes do not share one. Remains under the same name are cleared first, because
  // tests count the files they find.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("targetsum-file-test-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // The immutable flag has to go first, since nothing can be removed from a folder that carries
  // it.
  void TearDown() override {
    (void)SetImmutable(dir / "locked", false);  // in case a test stopped half way
    // The overloads taking an error code do not throw on a file system error, so a failed clean-up
    // does not turn into a failed test.
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
  }
  // Every name in the folder, to see that no temporary file stayed.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // A directory iterator promises no order; sorting makes the list comparable with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

// ---- Decoding

struct DecodeCase {
  // Becomes the last part of the test's name, so it must be unique in its suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::string bytes;
  std::string text;
  TextEncoding encoding;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of a dump of
// the raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesUtf8WithLfLineEnds) {
  const Result<DecodedText> decoded = DecodeText(GetParam().bytes, "data.txt");
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->text, GetParam().text);
  EXPECT_EQ(decoded->encoding, GetParam().encoding);
}

// One sequence that is not valid UTF-8 makes the whole text Latin-1, where each byte becomes one
// character: E9 turns into C3 A9. Overlong forms, surrogates, values above Unicode's range and cut
// sequences all count as invalid. A leading byte order mark is dropped in either case. Literals
// such as "\xA0" "7" are split because a hex escape would otherwise swallow the digit after it.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "", "", TextEncoding::kUtf8},
        DecodeCase{"PlainLf", "1\n2\n", "1\n2\n", TextEncoding::kUtf8},
        DecodeCase{"CrLf", "1\r\n2\r\n", "1\n2\n", TextEncoding::kUtf8},
        DecodeCase{"CrOnly", "1\r2\r3", "1\n2\n3", TextEncoding::kUtf8},
        DecodeCase{"MixedEnds", "1\r\n2\r3\n\r\n4", "1\n2\n3\n\n4", TextEncoding::kUtf8},
        DecodeCase{"CrCrLfIsTwoEnds", "1\r\r\n2", "1\n\n2", TextEncoding::kUtf8},
        DecodeCase{"BomDropped", "\xEF\xBB\xBF" "12\r\n", "12\n", TextEncoding::kUtf8WithBom},
        DecodeCase{"BomOnly", "\xEF\xBB\xBF", "", TextEncoding::kUtf8WithBom},
        DecodeCase{"Utf8Kept", "\xE2\x82\xAC 5\n\xF0\x9F\x98\x80", "\xE2\x82\xAC 5\n\xF0\x9F\x98\x80",
                   TextEncoding::kUtf8},
        DecodeCase{"Latin1", "caf\xE9\r\n\xA0" "7", "caf\xC3\xA9\n\xC2\xA0" "7", TextEncoding::kLatin1},
        DecodeCase{"OverlongIsLatin1", "\xC0\xAF", "\xC3\x80\xC2\xAF", TextEncoding::kLatin1},
        DecodeCase{"SurrogateIsLatin1", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", TextEncoding::kLatin1},
        DecodeCase{"AboveUnicodeIsLatin1", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80",
                   TextEncoding::kLatin1},
        DecodeCase{"CutSequenceIsLatin1", "5\n\xE2\x82", "5\n\xC3\xA2\xC2\x82", TextEncoding::kLatin1},
        DecodeCase{"BomThenLatin1", "\xEF\xBB\xBF\xE9\r", "\xC3\xA9\n", TextEncoding::kLatin1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeRefusalTest, NulByteIsRefusedNamingTheFileAndWhere) {
  // The explicit length carries the string past its NUL, where a plain literal would end. The NUL
  // has index 4 and the message counts from one, hence byte 5. The literal is split because \04
  // would be read as one octal escape.
  const Result<DecodedText> refused = DecodeText(std::string("12\n3\0" "4\n", 6), "/home/me/numbers.csv");
  ASSERT_FALSE(refused.ok());
  const std::string& error = refused.error().message;
  EXPECT_NE(error.find("\"/home/me/numbers.csv\""), std::string::npos) << error;
  EXPECT_NE(error.find("NUL byte (at byte 5)"), std::string::npos) << error;
  // UTF-16 text is full of NUL bytes, and is refused the same way.
  EXPECT_FALSE(DecodeText(std::string("\xFF\xFE" "1\0\n\0", 6), "wide.txt").ok());
}

TEST_F(ScratchFolder, ReadTextFileReadsRefusesAndNamesTheFile) {
  WriteFile(dir / "ok.txt", "\xEF\xBB\xBF" "1\r\n2\r\n");
  const Result<DecodedText> ok = ReadTextFile((dir / "ok.txt").string());
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(ok->text, "1\n2\n");
  std::string error;
  // Leaves the message in the shared string for the check that follows, or an empty one if the
  // file was read. Each call overwrites the last message, so the order of call and check matters.
  const auto refused = [&error](const fs::path& path) {
    const Result<DecodedText> read = ReadTextFile(path.string());
    error = read ? std::string() : read.error().message;
    return !read.ok();
  };

  // Larger than allowed: refused from its size alone (the file is sparse).
  const fs::path big = dir / "big.txt";
  WriteFile(big, "");
  // One byte over the limit, 104857601, has to be reported in bytes: in whole megabytes it would
  // read as 100 MB against a limit of 100 MB.
  fs::resize_file(big, kMaxImportBytes + 1);
  EXPECT_TRUE(refused(big));
  EXPECT_NE(error.find("\"" + big.string() + "\""), std::string::npos) << error;
  EXPECT_NE(error.find("it has 104857601 bytes, more than the 104857600 bytes (100 MB)"), std::string::npos) << error;
  // Twice the limit is 209715200 bytes, exactly 200 MB, and far enough above it for the message to
  // use megabytes.
  fs::resize_file(big, kMaxImportBytes * 2);
  EXPECT_TRUE(refused(big));
  EXPECT_NE(error.find("it has 200 MB, larger than the 100 MB"), std::string::npos) << error;

  EXPECT_TRUE(refused(dir / "missing.txt"));
  EXPECT_NE(error.find("missing.txt\": No such file or directory"), std::string::npos) << error;

  EXPECT_TRUE(refused(dir));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

  // A named pipe without a writer would keep the reader waiting for ever,
  // and a device may never end: neither is opened as data.
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(refused(pipe));
  EXPECT_NE(error.find("pipe\": it is not a file"), std::string::npos) << error;
  EXPECT_TRUE(refused("/dev/zero"));
  EXPECT_NE(error.find("it is not a file"), std::string::npos) << error;

  // The refusal of a NUL comes from the contents, not from the size or kind of file, and must
  // still name the file.
  WriteFile(dir / "binary.bin", std::string("1\n\0\n", 4));
  EXPECT_TRUE(refused(dir / "binary.bin"));
  EXPECT_NE(error.find("binary.bin\": it holds a NUL byte"), std::string::npos) << error;
}

TEST(DecodeRefusalTest, ExactlyTheLimitIsTakenOneMoreByteIsNot) {
  // The limit itself is allowed, so an off-by-one in the comparison fails one of the two checks.
  // The added line feed counts as a byte like any other.
  std::string bytes(kMaxImportBytes, '7');
  EXPECT_TRUE(DecodeText(bytes, "limit.txt").ok());
  bytes.push_back('\n');
  const Result<DecodedText> refused = DecodeText(bytes, "limit.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("\"limit.txt\""), std::string::npos) << refused.error().message;
}

// Pasted and dropped text: every kind of line end, the Unicode line and
// paragraph separators included, becomes one LF, and nothing else changes.
TEST(LineFeedTextTest, EveryLineEndBecomesOneLineFeed) {
  // The two separators are the three-byte sequences E2 80 A8 and E2 80 A9. Each is replaced as a
  // whole, so the space after the first one stays: "5", separator, " 6" gives "5\n 6".
  const struct {
    std::string_view text, lines;
  } cases[] = {
      {"", ""},
      {"12\n7", "12\n7"},
      {"12\r\n7\r\n", "12\n7\n"},
      {"12\r7\r", "12\n7\n"},
      {"12\r\r\n7", "12\n\n7"},
      {"5\xE2\x80\xA8 6", "5\n 6"},
      {"5\xE2\x80\xA9\xE2\x80\xA8", "5\n\n"},
      {"\xE2\x80\xA7 \xE2\x82\xAC", "\xE2\x80\xA7 \xE2\x82\xAC"},  // neighbours of the separators stay
  };
  for (const auto& c : cases) EXPECT_EQ(LineFeedText(c.text), c.lines) << c.text;
}

// Any bytes without NUL decode to valid UTF-8 without CR, and the lines
// keep their count: every CR LF, CR or LF is one line end.
TEST(DecodePropertyTest, RandomBytesGiveValidUtf8WithLfOnly) {
  std::mt19937 random(12);
  // Whole characters, a byte order mark and stray bytes are laid out here, but single bytes are
  // drawn from them. Most sequences therefore come out broken and some whole, which exercises both
  // encodings.
  const std::string alphabet = std::string("\r\n,;\t\"1a ") + "\xC3\xA9\xE2\x82\xAC\xEF\xBB\xBF\x80\xFF\xC0";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(alphabet[random() % alphabet.size()]);
    const Result<DecodedText> decoded = DecodeText(bytes, "random");
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_TRUE(IsValidUtf8(decoded->text)) << ::testing::PrintToString(bytes);
    EXPECT_EQ(decoded->text.find('\r'), std::string::npos);
    std::size_t ends = 0;
    // A CR counts at once and an LF only if no CR stands before it. For "\r\r\n" that makes 1 + 1
    // + 0 = 2 line ends.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      ends += bytes[i] == '\n' ? (i > 0 && bytes[i - 1] == '\r' ? 0 : 1) : bytes[i] == '\r' ? 1 : 0;
    EXPECT_EQ(static_cast<std::size_t>(std::count(decoded->text.begin(), decoded->text.end(), '\n')), ends)
        << ::testing::PrintToString(bytes);
    // Whatever the table, a column has one line per record.
    const TablePreview preview = PreviewTable(decoded->text, ',', 3);
    const std::string column = ExtractColumn(decoded->text, ',', {1, true});
    const std::size_t breaks = static_cast<std::size_t>(std::count(column.begin(), column.end(), '\n'));
    // Without the header, n records give n - 1 lines and so n - 2 breaks between them: two records
    // give one line and no break. With one record or none there is nothing to extract, and the
    // unsigned subtraction would wrap.
    if (preview.records <= 1) {
      EXPECT_EQ(column, "");
    } else {
      EXPECT_EQ(breaks, preview.records - 2) << ::testing::PrintToString(bytes);
    }
  }
}

// ---- Tables

using Records = std::vector<std::vector<std::string>>;

Records ReadAll(std::string_view text, char delimiter) {
  TableReader reader(text, delimiter);
  Records records;
  std::vector<std::string> fields;
  while (reader.Next(fields)) records.push_back(fields);
  // The call of Next that reports the end must also leave the fields empty, so a caller cannot
  // take the last record for a new one.
  EXPECT_TRUE(fields.empty());
  return records;
}

struct TableCase {
  const char* name;
  std::string text;
  Records records;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class TableReaderTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableReaderTest, SplitsRecordsAndFields) { EXPECT_EQ(ReadAll(GetParam().text, ','), GetParam().records); }

// A quote opens a quoted field only at the field's start; inside x"y" it is plain text. Within
// quotes, delimiters and line ends belong to the field, two quotes stand for one, and a quote
// never closed takes the rest of the text. A final line end starts no further record, while a
// blank line in between is a record with one empty field.
INSTANTIATE_TEST_SUITE_P(
    Csv, TableReaderTest,
    ::testing::Values(TableCase{"Empty", "", {}},
                      TableCase{"Plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
                      TableCase{"NoFinalLineEnd", "1,2", {{"1", "2"}}},
                      TableCase{"EmptyFields", "a,,\n,", {{"a", "", ""}, {"", ""}}},
                      TableCase{"BlankRecordKept", "1\n\n2", {{"1"}, {""}, {"2"}}},
                      TableCase{"QuotedDelimiter", "\"1,000\",2", {{"1,000", "2"}}},
                      TableCase{"DoubledQuote", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
                      TableCase{"QuotedLineEnd", "\"two\nlines\",3\n4,5", {{"two\nlines", "3"}, {"4", "5"}}},
                      TableCase{"TextAfterClosingQuote", "\"a\"b,c", {{"ab", "c"}}},
                      TableCase{"QuoteInsideIsLiteral", "x\"y\",z", {{"x\"y\"", "z"}}},
                      TableCase{"UnclosedQuoteRunsToEnd", "\"abc,d\n1", {{"abc,d\n1"}}},
                      TableCase{"EmptyQuoted", "\"\",1", {{"", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DelimiterCase {
  const char* name;
  std::string text;
  // Without a value the text is plain lines and not a table.
  std::optional<char> delimiter;
};

void PrintTo(const DelimiterCase& c, std::ostream* out) { *out << c.name; }

class DetectDelimiterTest : public ::testing::TestWithParam<DelimiterCase> {};

TEST_P(DetectDelimiterTest, FindsTheColumnsOrNone) {
  EXPECT_EQ(DetectDelimiter(GetParam().text), GetParam().delimiter);
}

// One line with a comma among three is not enough for a table, so "1,000" stays a number. Where
// several delimiters fit, a tab wins over a comma, and a steady count wins over a changing one: in
// "a,b;c" and "1,2,3;4" the commas go from 1 to 2 while the semicolons stay at 1. Delimiters
// inside quotes do not count.
INSTANTIATE_TEST_SUITE_P(
    Texts, DetectDelimiterTest,
    ::testing::Values(DelimiterCase{"Empty", "", std::nullopt},
                      DelimiterCase{"PlainLines", "1\n2\n3\n", std::nullopt},
                      DelimiterCase{"OneLineWithThousandsComma", "1,000\n2\n3\n", std::nullopt},
                      DelimiterCase{"Tabs", "1\t2\n3\t4\n", '\t'},
                      DelimiterCase{"Commas", "name,amount\nx,5\n", ','},
                      DelimiterCase{"Semicolons", "name;amount\nx;5\n", ';'},
                      DelimiterCase{"BlankLinesIgnored", "1,2\n\n3,4\n\n", ','},
                      DelimiterCase{"TabBeatsComma", "a,b\tc\n1,2\t3\n", '\t'},
                      DelimiterCase{"QuotedCommaNotASplit", "\"1,5\"\n\"2,5\"\n", std::nullopt},
                      DelimiterCase{"EvenCountBeatsRagged", "a,b;c\n1,2,3;4\n", ';'},
                      DelimiterCase{"RaggedStillATable", "a,b\n1,2,3\n", ','}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColumnTest, PreviewHeaderAndExtraction) {
  const std::string text = "name,amount,note\nx,5,\"a\nb\"\ny,7\nz\n";
  // The limit of 2 cuts only the rows kept; the count of records still covers the whole text. The
  // quoted line end does not split its record, so there are 4 records on 5 lines.
  const TablePreview preview = PreviewTable(text, ',', 2);
  EXPECT_EQ(preview.rows, (Records{{"name", "amount", "note"}, {"x", "5", "a\nb"}}));
  EXPECT_EQ(preview.columns, 3u);
  EXPECT_EQ(preview.records, 4u);
  EXPECT_TRUE(preview.FirstRowIsHeader(1));
  EXPECT_FALSE(preview.FirstRowIsHeader(0));  // "x" under "name" is no number either
  EXPECT_FALSE(preview.FirstRowIsHeader(2));

  EXPECT_EQ(ExtractColumn(text, ',', {1, true}), "5\n7\n");  // the short last record gives an empty line
  // A choice is a column counted from zero and whether to skip the first record. Kept here, the
  // header simply becomes the first line.
  EXPECT_EQ(ExtractColumn(text, ',', {1, false}), "amount\n5\n7\n");
  // A cell spanning lines stays one line, so lines and records keep step.
  EXPECT_EQ(ExtractColumn(text, ',', {2, true}), "a b\n\n");
  // A column beyond the table is no error: each of the 4 records gives an empty line, which makes
  // 3 breaks, as the last line has none after it.
  EXPECT_EQ(ExtractColumn(text, ',', {9, false}), "\n\n\n");
  EXPECT_EQ(ExtractColumn("", ',', {0, true}), "");
}

TEST(ColumnTest, HeaderNeedsANumberBelowIt) {
  // Four cases in turn: nothing below the first row, a first row that is itself a number, no
  // number below it, and a number below it. The last shows that spaces around a number and the $
  // form are accepted.
  EXPECT_FALSE(PreviewTable("amount\n", ',', 10).FirstRowIsHeader(0));
  EXPECT_FALSE(PreviewTable("1\n2\n", ',', 10).FirstRowIsHeader(0));
  EXPECT_FALSE(PreviewTable("a\nb\n", ',', 10).FirstRowIsHeader(0));
  EXPECT_TRUE(PreviewTable("amount\n $1F \n", ',', 10).FirstRowIsHeader(0));
}

// ---- The column guess and its memory

TEST(ColumnGuessTest, TheColumnOfNumbersIsSuggestedWithItsHeader) {
  struct Case {
    const char* text;
    ColumnChoice suggested;
  };
  // Each text must hold a detectable delimiter, because the result of DetectDelimiter is
  // dereferenced unchecked below.
  for (const Case& c : {Case{"name,amount\nx,5\ny,7\n", {1, true}},
                        Case{"5,x\n7,y\n", {0, false}},
                        Case{"a,b\nc,d\n", {0, false}},            // no numbers: the first column
                        Case{"1,2\n3,4\n", {0, false}},            // a tie: the first column
                        Case{"id;sum\n1;2\nx;3\n", {1, true}},    // two numbers beat one
                        // Decimal amounts are numbers too, and win a tie with whole ones.
                        Case{"Invoice,Amount\n1001,12.50\n1002,-3.20\n1003,7.00\n", {1, true}},
                        Case{"Note;Amount\nx;.5\ny;7.\n", {1, true}},
                        Case{"a;b\n12,50;.\n1.2.3;-\n", {0, false}}}) {  // none of these is an amount
    const TablePreview preview = PreviewTable(c.text, *DetectDelimiter(c.text), 20);
    // A fresh memory on each call has nothing remembered, so the suggestion rests on the table
    // alone and Known finds nothing.
    EXPECT_EQ(ColumnMemory().Suggest(preview), c.suggested) << c.text;
    EXPECT_EQ(ColumnMemory().Known(preview), std::nullopt) << c.text;
  }
}

TEST(ColumnGuessTest, TablesOfOneLayoutShareAKey) {
  // The key is built from the delimiter, the number of columns and the header's names if there is
  // one. Values in the rows must not enter it, or next month's export of the same table would be
  // asked about again.
  const auto key = [](std::string_view text) { return LayoutKey(PreviewTable(text, ',', 20)); };
  EXPECT_EQ(key("1,2\n3,4\n"), key("5,6\n"));                            // no header: width alone
  EXPECT_EQ(key("name,amount\nx,5\n"), key("name,amount\ny,9\nz,1\n"));  // the same header
  EXPECT_NE(key("name,amount\nx,5\n"), key("name,total\nx,5\n"));
  EXPECT_NE(key("1,2\n"), key("1,2,3\n"));
  EXPECT_NE(LayoutKey(PreviewTable("1;2\n", ';', 20)), key("1,2\n"));
  EXPECT_TRUE(HasHeader(PreviewTable("name,amount\nx,5\n", ',', 20)));
  EXPECT_FALSE(HasHeader(PreviewTable("x,5\nname,amount\n", ',', 20)));
}

TEST(ColumnGuessTest, AChoiceIsRememberedForItsLayoutAndOfferedForNewOnes) {
  ColumnMemory memory;
  const TablePreview bank = PreviewTable("date,amount,note\n1,5,x\n2,7,y\n", ',', 20);
  // The choice is stored as given, even with the header kept although this table has one, and
  // Known must hand it back unchanged.
  memory.Remember(bank, {2, false});
  // The same layout with other rows is not asked about again.
  EXPECT_EQ(memory.Known(PreviewTable("date,amount,note\n3,9,z\n", ',', 20)), (ColumnChoice{2, false}));
  // A new layout is asked about, starting from the last column where it has one,
  // and from its column of numbers where it does not.
  const TablePreview wide = PreviewTable("a,b,c,d\nx,y,3,z\n", ',', 20);
  EXPECT_EQ(memory.Known(wide), std::nullopt);
  // Column 2 was the last choice and holds the number 3 here, so it is offered. The header flag is
  // worked out from the new table: it is true although the remembered choice said false.
  EXPECT_EQ(memory.Suggest(wide), (ColumnChoice{2, true}));
  // With two columns there is no column 2 to carry over, so the numbers 4 and 6 decide for column
  // 1.
  const TablePreview narrow = PreviewTable("x,4\ny,6\n", ',', 20);
  EXPECT_EQ(memory.Suggest(narrow), (ColumnChoice{1, false}));
  // Nor where the last column holds no number: a tab export whose fourth
  // column is the currency, after a semicolon export whose fourth held the amounts.
  const TablePreview semicolons = PreviewTable("Datum;Text;Nr;Betrag;Saldo\n1.2.;x;7;18,50;0\n", ';', 20);
  memory.Remember(semicolons, {3, true});
  const TablePreview tabs = PreviewTable("Date\tText\tAmount\tCurrency\n1.2.\tx\t18778.25\tEUR\n", '\t', 20);
  // Column 3 exists but holds "EUR", so the last choice is dropped for column 2 with 18778.25. The
  // date "1.2." does not count as a number.
  EXPECT_EQ(memory.Suggest(tabs), (ColumnChoice{2, true}));
  // Column 0 holds no numbers here, yet an explicit choice stands over the guess. The last check
  // shows that later choices do not push out the one for the first layout.
  memory.Remember(narrow, {0, false});
  EXPECT_EQ(memory.Known(narrow), (ColumnChoice{0, false}));
  EXPECT_EQ(memory.Known(bank), (ColumnChoice{2, false}));
}

// ---- Atomic writing

TEST_F(ScratchFolder, CommitReplacesTheFileKeepingItsPermissions) {
  const fs::path target = dir / "out.txt";
  WriteFile(target, "old\n");
  ::chmod(target.c_str(), 0640);
  Result<AtomicFile> file = AtomicFile::Create(target.string());
  ASSERT_TRUE(file.ok()) << file.error().message;
  // The temporary file lies in the target's own folder because a rename replaces a file in one
  // step only within one file system.
  EXPECT_EQ(fs::path(file->TemporaryPath()).parent_path(), dir);
  // WriteLine adds a line feed and Write does not, which is why the text read back ends without
  // one.
  EXPECT_TRUE(file->WriteLine("first"));
  EXPECT_TRUE(file->Write("second"));
  EXPECT_EQ(ReadFile(target), "old\n");  // nothing shows under the name before the commit
  ASSERT_TRUE(file->Commit()) << file->Error();
  EXPECT_EQ(ReadFile(target), "first\nsecond");
  // The new file is a different one from the old, so the mode 0640 has to be carried over on
  // purpose.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(ScratchFolder, NewFileGetsTheUsualPermissions) {
  // A new file should get 0666 less the umask: 0666 without 027 is 0640. The umask belongs to the
  // whole process, so it is put back before anything else runs.
  const mode_t old = ::umask(027);
  EXPECT_TRUE(WriteLinesAtomically((dir / "new.txt").string(), 1, [](std::size_t) { return "x"; }).ok());
  ::umask(old);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ScratchFolder, AbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = dir / "out.txt";
  WriteFile(target, "old\n");
  {
    Result<AtomicFile> file = AtomicFile::Create(target.string());
    ASSERT_TRUE(file.ok()) << file.error().message;
    EXPECT_TRUE(file->WriteLine(std::string(3 << 20, 'x')));  // past the buffer, so on disk
    // Moving hands the temporary file over. At the end of the block both objects are destroyed,
    // and the one that owns the file must remove it while the emptied one does nothing.
    AtomicFile moved = std::move(*file);
    EXPECT_FALSE(file->Write("ignored"));  // the moved-from one owns nothing
    // The target and the temporary file, which is still there until the owner goes.
    EXPECT_EQ(Names().size(), 2u);
  }
  EXPECT_EQ(ReadFile(target), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

// A file size limit makes writes fail the way a full disk does.
TEST_F(ScratchFolder, FullDiskLeavesTheOldFileAndSaysSo) {
  const fs::path target = dir / "trace.txt";
  WriteFile(target, "old\n");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with "File too large", which the code under test can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so an ordinary user can raise it again afterwards. The lines
  // come to 1,000,000 times 28 bytes, about 28 MB against a limit of 1 MiB.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Result<Done> written = WriteLinesAtomically(target.string(), 1'000'000,
                                                    [](std::size_t) { return "a trace line of some length"; });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  // The limit and the signal are restored before this first assertion, since a failing ASSERT
  // leaves the test at once and later tests would inherit them.
  ASSERT_FALSE(written.ok());
  const std::string& error = written.error().message;
  EXPECT_NE(error.find("Cannot save \"" + target.string() + "\": writing failed: File too large"),
            std::string::npos)
      << error;
  EXPECT_EQ(ReadFile(target), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"trace.txt"});
}

TEST_F(ScratchFolder, FailuresBeforeAndAtTheRenameLeaveNothing) {
  // Gives the message of a failed Create, or a marker no expected text matches. A file that was
  // created after all goes away with the result when the lambda returns.
  const auto error = [](const std::string& path) {
    const Result<AtomicFile> file = AtomicFile::Create(path);
    return file ? std::string("(created)") : file.error().message;
  };
  EXPECT_NE(error((dir / "no" / "such" / "x.txt").string())
                .find("x.txt\": cannot create a file in its folder: No such file or directory"),
            std::string::npos)
      << error((dir / "no" / "such" / "x.txt").string());
  EXPECT_NE(error(dir.string()).find("it is a folder"), std::string::npos) << error(dir.string());
  EXPECT_FALSE(AtomicFile::Create("").ok());

  // The name turns into a folder while the file is written: the rename fails.
  const fs::path target = dir / "late.txt";
  Result<AtomicFile> file = AtomicFile::Create(target.string());
  ASSERT_TRUE(file.ok()) << file.error().message;
  EXPECT_TRUE(file->WriteLine("1"));
  // The folder is made not empty, and a file cannot be renamed over a folder, so the failure comes
  // only at the last step.
  fs::create_directories(target / "inside");
  EXPECT_FALSE(file->Commit());
  EXPECT_NE(file->Error().find("late.txt\": cannot replace it"), std::string::npos) << file->Error();
  EXPECT_FALSE(file->Commit());  // and stays failed
  // The file object is still alive here, so the temporary file was removed by the failed commit
  // and not by the destructor.
  EXPECT_EQ(Names(), std::vector<std::string>{"late.txt"});
  EXPECT_TRUE(fs::is_directory(target));
}

// A file its user may not write stays as it is, though the folder would
// let the save rename a new one over it.
TEST_F(ScratchFolder, ReadOnlyFileIsNotReplaced) {
  const fs::path file = dir / "x.txt";
  WriteFile(file, "old\n");
  const bool root = ::geteuid() == 0;
  if (root) {
    if (!SetImmutable(file, true)) GTEST_SKIP() << "root, and the file cannot be made immutable here";
  } else {
    // Only the file loses its write permission. The folder stays writable, so the rename would go
    // through, and the save has to look at the target itself to refuse.
    fs::permissions(file, fs::perms::owner_read);
  }
  const Result<Done> written = WriteLinesAtomically(file.string(), 1, [](std::size_t) { return "1"; });
  if (root) {
    EXPECT_TRUE(SetImmutable(file, false));
  }
  ASSERT_FALSE(written.ok());
  const std::string& error = written.error().message;
  EXPECT_NE(error.find("x.txt\": it is read-only: "), std::string::npos) << error;
  EXPECT_EQ(ReadFile(file), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ScratchFolder, NoPermissionToTheFolderIsReported) {
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  WriteFile(locked / "x.txt", "old\n");
  // Root is not held back by permission bits, so for root the folder is locked with the immutable
  // flag instead.
  const bool root = ::geteuid() == 0;
  if (root) {
    if (!SetImmutable(locked, true)) GTEST_SKIP() << "root, and the folder cannot be made immutable here";
  } else {
    // Read and search without write: the file inside can still be reached, but no new one can be
    // made next to it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const Result<Done> written = WriteLinesAtomically((locked / "x.txt").string(), 1, [](std::size_t) { return "1"; });
  if (root) {
    EXPECT_TRUE(SetImmutable(locked, false));
  }
  // The folder is unlocked before the assertions, so it can be read and removed even if one fails.
  // The immutable flag goes first, because the permissions of an immutable folder cannot be
  // changed.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(written.ok());
  const std::string& error = written.error().message;
  EXPECT_NE(error.find("x.txt\": cannot create a file in its folder: "), std::string::npos) << error;
  // The two kinds of lock fail with different system errors, EPERM for the immutable flag and
  // EACCES for missing permission.
  EXPECT_NE(error.find(root ? "Operation not permitted" : "Permission denied"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(locked / "x.txt"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(ScratchFolder, SymbolicLinkIsFollowedNotReplaced) {
  WriteFile(dir / "real.txt", "old\n");
  // A relative link is resolved from the folder the link lies in, not from the working directory.
  fs::create_symlink("real.txt", dir / "link.txt");
  const Result<Done> written =
      WriteLinesAtomically((dir / "link.txt").string(), 2, [](std::size_t i) { return i == 0 ? "1" : "2"; });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFile(dir / "real.txt"), "1\n2\n");

  // A link to a file not yet written, through a second link: the file is
  // made where the chain leads, and both links stay.
  fs::create_directories(dir / "sub");
  fs::create_symlink("sub/hop.txt", dir / "first.txt");
  // Being relative to "sub", this link leads to sub/new.txt. The chain is first.txt, sub/hop.txt,
  // sub/new.txt, and a save that resolved it from the first link's folder would make new.txt in
  // the wrong place.
  fs::create_symlink("new.txt", dir / "sub" / "hop.txt");
  // An empty string stands for success, so both outcomes can be checked from one value.
  const auto save = [](const fs::path& path) {
    const Result<Done> saved = WriteLinesAtomically(path.string(), 1, [](std::size_t) { return "3"; });
    return saved ? std::string() : saved.error().message;
  };
  EXPECT_EQ(save(dir / "first.txt"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "first.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "sub" / "hop.txt"));
  EXPECT_EQ(ReadFile(dir / "sub" / "new.txt"), "3\n");

  // Links in a ring, and a pipe: refused, and left as they were.
  fs::create_symlink("ring2", dir / "ring1");
  fs::create_symlink("ring1", dir / "ring2");
  // The system gives up on a ring with ELOOP, and the save passes that reason on instead of
  // following the links for ever.
  EXPECT_NE(save(dir / "ring1").find("cannot follow its symbolic link: Too many levels"), std::string::npos)
      << save(dir / "ring1");
  // A pipe must be refused before it is opened or renamed over: opening it to write can wait for a
  // reader, and a rename would put a plain file in its place.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir / "to-pipe");
  for (const char* name : {"pipe", "to-pipe"})
    EXPECT_NE(save(dir / name).find("it is not a file"), std::string::npos) << save(dir / name);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir / "ring1"));
}

TEST_F(ScratchFolder, StoppedWriteLeavesTheOldFile) {
  const fs::path target = dir / "trace.txt";
  WriteFile(target, "old\n");
  std::vector<std::size_t> asked;
  const Result<Done> stopped = WriteLinesAtomically(
      target.string(), 10 * kLinesBetweenAsks, [](std::size_t) { return "line"; },
      [&asked](std::size_t written, std::size_t count) {
        EXPECT_EQ(count, 10 * kLinesBetweenAsks);
        asked.push_back(written);
        // The third ask answers false and ends the save. The callback is given the lines written
        // so far and the total.
        return asked.size() < 3;
      });
  ASSERT_FALSE(stopped.ok());
  EXPECT_NE(stopped.error().message.find("trace.txt\": stopped before its end"), std::string::npos)
      << stopped.error().message;
  // Asks come after each full batch of lines, and none follows the refusal: three are recorded
  // although the text has ten batches.
  EXPECT_EQ(asked, (std::vector<std::size_t>{kLinesBetweenAsks, 2 * kLinesBetweenAsks, 3 * kLinesBetweenAsks}));
  EXPECT_EQ(ReadFile(target), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"trace.txt"});
}

TEST_F(ScratchFolder, StreamedLinesArriveByteForByte) {
  // Lines around and beyond the buffer's size, so every path through it runs.
  std::vector<std::string> lines;
  std::string expected;
  // The sizes sit around 1 MiB: with its line feed, the line of 1 MiB less one byte comes to
  // exactly 1 MiB and the next goes one over. The empty line adds only its line feed, and the
  // last, short one shows that small writes still work after a large one.
  for (std::size_t size : {0u, 1u, 1000u, (1u << 20) - 1, 1u << 20, 3u << 20, 5u}) {
    // Each line has its own letter, 'a' to 'g', so bytes that are lost, doubled or out of order
    // show up in the comparison.
    lines.push_back(std::string(size, static_cast<char>('a' + lines.size())));
    expected += lines.back() + "\n";
  }
  // The callback returns views instead of copies, so the strings have to stay alive and unmoved
  // until the save returns.
  const Result<Done> written = WriteLinesAtomically((dir / "lines.txt").string(), lines.size(),
                                                    [&](std::size_t i) { return std::string_view(lines[i]); });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(ReadFile(dir / "lines.txt"), expected);
}

}  // namespace
}  // namespace targetsum
