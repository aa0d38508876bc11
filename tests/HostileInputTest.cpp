/*
 * Runs the Do It action on awkward input, such as malformed UTF-8, invisible characters, control
 * codes and numbers at the edge of 32 bits, and checks the exact text the user gets. Each row of
 * the table becomes one test, which builds fake controls around the row's data, calls RunDoIt once
 * and compares either the single message or the summary. A separate test feeds a million lines and
 * looks at the cleaned data and the listing instead. Since the action is called as a whole,
 * trimming, parsing, message wording and search are checked together.
 */
#include <gtest/gtest.h>

#include "action/DoItAction.h"
#include "tests/ActionFakes.h"

namespace targetsum {
namespace {

using Lines = std::vector<std::string>;

// One row of the table. The result decides how the last member is read: for kRejected it is the
// only message, for anything else it is the summary and no message may appear.
struct HostileCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  // A line with a NUL byte needs a std::string with an explicit length, because a plain literal
  // would end at the first NUL.
  Lines data;
  // Kept as text, since the action parses it too: $100000000 needs 33 bits and is refused like a
  // bad record, but with a message that names the target and not the value.
  std::string target;
  DoItResult result;
  std::string shown;  // the message, or the summary when the checks pass
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileInputTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, EndsWithAClearAnswer) {
  const HostileCase& c = GetParam();
  VectorLineList data(c.data);
  testing_support::FakeField target(c.target);
  VectorLineList listing;
  testing_support::FakeCaption summary;
  testing_support::RecordingMessages messages;
  // The members are matched by position. The null one makes these runs show that the action works
  // without that control.
  DoItView view{data, target, listing, nullptr, summary, messages};
  CombinationSearch search;
  // Not fatal, so a wrong result still goes on to compare the text, which usually tells more.
  EXPECT_EQ(RunDoIt(view, search), c.result);
  if (c.result == DoItResult::kRejected) {
    // Fatal, because the next line reads the first message and would run past the end of an empty
    // list.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0], c.shown);
  } else {
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(summary.text(), c.shown);
  }
}

const std::string kMegabyteOfDigits(1 << 20, '9');
const std::string kMegabyteOfZerosThenSeven = std::string((1 << 20) - 1, '0') + "7";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputTest,
    testing::Values(
        HostileCase{"AccentedLetter", {"\xC3\xA9"}, "10", DoItResult::kRejected, "\xC3\xA9 is not a valid integer"},
        HostileCase{"ArabicIndicDigit", {"\xD9\xA3"}, "10", DoItResult::kRejected, "\xD9\xA3 is not a valid integer"},
        HostileCase{"FullWidthDigit", {"\xEF\xBC\x93"}, "10", DoItResult::kRejected,
                    "\xEF\xBC\x93 is not a valid integer"},
        // Not trimmed, and named in the message, where it would look like a blank.
        HostileCase{"NoBreakSpaceIsNotTrimmed", {"\xC2\xA0" "7"}, "10", DoItResult::kRejected,
                    "\\u00a07 is not a valid integer"},
        HostileCase{"EmSpaceIsNotTrimmed", {"7\xE2\x80\x83"}, "10", DoItResult::kRejected,
                    "7\\u2003 is not a valid integer"},
        HostileCase{"ZeroWidthSpaceAndByteOrderMarkNamed", {"7\xE2\x80\x8B" "1\xEF\xBB\xBF"}, "10",
                    DoItResult::kRejected, "7\\u200b1\\ufeff is not a valid integer"},
        HostileCase{"VisibleNeighboursKept", {"7\xC2\xA1\xE2\x80\x90"}, "10", DoItResult::kRejected,
                    "7\xC2\xA1\xE2\x80\x90 is not a valid integer"},
        HostileCase{"BidiIsolateNamed", {"7\xE2\x81\xA6" "1"}, "10", DoItResult::kRejected,
                    "7\\u20661 is not a valid integer"},
        // Other spaces and marks that draw nothing, four-byte ones among them.
        HostileCase{"ArabicMarkAndMongolianSeparatorNamed", {"7\xD8\x9C" "1\xE1\xA0\x8E"}, "10",
                    DoItResult::kRejected, "7\\u061c1\\u180e is not a valid integer"},
        HostileCase{"FillerAndVariationSelectorNamed", {"7\xE3\x85\xA4" "1\xEF\xB8\x8F"}, "10",
                    DoItResult::kRejected, "7\\u31641\\ufe0f is not a valid integer"},
        HostileCase{"TagCharacterNamed", {"12\xF3\xA0\x80\xB1"}, "10", DoItResult::kRejected,
                    "12\\U000e0031 is not a valid integer"},
        HostileCase{"VisibleFourByteCharacterKept", {"1\xF0\x9F\x98\x80"}, "10", DoItResult::kRejected,
                    "1\xF0\x9F\x98\x80 is not a valid integer"},
        // A tag cut short at the end is no character: its bytes are written out one by one.
        HostileCase{"CutTagNotNamed", {"1\xF3\xA0\x80"}, "10", DoItResult::kRejected,
                    "1\\xf3\\xa0\\x80 is not a valid integer"},
        // An overlong form of U+00A0 is no character: its bytes are written out one by one.
        HostileCase{"OverlongFormNotNamed", {"7\xE0\x82\xA0"}, "10", DoItResult::kRejected,
                    "7\\xe0\\x82\\xa0 is not a valid integer"},
        HostileCase{"NulBytesAtTheEndsAreTrimmed", {std::string("\0" "7\0", 3), std::string("\0", 1)}, "7",
                    DoItResult::kFound, "1(7)     7 = 7"},
        HostileCase{"NulInsideIsShownEscaped", {std::string("1\0" "2", 3)}, "10", DoItResult::kRejected,
                    "1\\x002 is not a valid integer"},
        HostileCase{"ControlCodesAndTabsTrimmed", {"\t\x01 3 \x1f\r", "\x7f"}, "3", DoItResult::kRejected,
                    "\\x7f is not a valid integer"},
        HostileCase{"TerminalEscapeShownEscaped", {"5\x1b[31mRED\tX"}, "3", DoItResult::kRejected,
                    "5\\x1b[31mRED\\x09X is not a valid integer"},
        HostileCase{"C1ControlShownEscaped", {"5\xC2\x9B" "2J"}, "3", DoItResult::kRejected,
                    "5\\u009b2J is not a valid integer"},
        HostileCase{"SixtyCharactersShownWhole", {std::string(59, '1') + "x"}, "3", DoItResult::kRejected,
                    std::string(59, '1') + "x is not a valid integer"},
        HostileCase{"SixtyOneCharactersCut", {"-" + std::string(60, '1')}, "3", DoItResult::kRejected,
                    "-" + std::string(59, '1') + "\xE2\x80\xA6 is not a valid integer"},
        // The 60th character is two bytes: it is kept whole, the rest cut.
        HostileCase{"CutNeverSplitsACharacter", {std::string(59, 'a') + "\xC3\xA9" + "bbb"}, "3",
                    DoItResult::kRejected, std::string(59, 'a') + "\xC3\xA9\xE2\x80\xA6 is not a valid integer"},
        HostileCase{"DecimalMaximum", {"2147483647"}, "3", DoItResult::kNotFound, "No combination found for 3"},
        HostileCase{"DecimalMinimum", {"-2147483648"}, "3", DoItResult::kRejected, "-2147483648 is a negative integer"},
        HostileCase{"DecimalOverflow", {"2147483648"}, "3", DoItResult::kRejected, "2147483648 is not a valid integer"},
        HostileCase{"HexMaximum", {"$7FFFFFFF"}, "3", DoItResult::kNotFound, "No combination found for 3"},
        HostileCase{"HexSignBit", {"$80000000"}, "3", DoItResult::kRejected, "$80000000 is a negative integer"},
        HostileCase{"HexOverflow", {"0x100000000"}, "3", DoItResult::kRejected, "0x100000000 is not a valid integer"},
        HostileCase{"LargestTarget", {"1", "2"}, "2147483647", DoItResult::kNotFound,
                    "No combination found for 2147483647"},
        HostileCase{"HexTargetOverflow", {"1"}, "$100000000", DoItResult::kRejected, "Target is not a valid integer"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Half the lines are blank and the others are padded, so trimming and the removal of blanks both
// run at full size. A step that took time proportional to the whole list for each removed line
// would make this test very slow.
TEST(HostileInputTest, AMillionLinesAreCheckedListedAndSearched) {
  VectorLineList data;
  // Even numbers give a padded 1 and odd ones an empty line, so 500000 records are left.
  for (int i = 0; i < 1000000; ++i) data.Add(i % 2 == 0 ? " 1 " : "");
  testing_support::FakeField target("3");
  VectorLineList listing;
  testing_support::FakeCaption summary;
  testing_support::RecordingMessages messages;
  DoItView view{data, target, listing, nullptr, summary, messages};
  CombinationSearch search;
  EXPECT_EQ(RunDoIt(view, search), DoItResult::kNotFound);
  // The action cleans the list it was given in place: blank lines are gone from it and the first
  // line has lost its spaces.
  EXPECT_EQ(data.Count(), 500000);
  EXPECT_EQ(data.Get(0), "1");
  // One line more than there are records. Record 500000 stands at index 500000, so the extra line
  // comes before it.
  EXPECT_EQ(listing.Count(), 500001);
  EXPECT_EQ(listing.Get(500000), "500000     1");
}

}  // namespace
}  // namespace targetsum
