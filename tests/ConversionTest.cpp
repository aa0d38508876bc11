#include <gtest/gtest.h>

#include <optional>

#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum {
namespace {

struct ConversionCase {
  const char* name;
  std::string_view text;
  std::optional<std::int32_t> value;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsOrFails) {
  EXPECT_EQ(ConvertInteger(GetParam().text), GetParam().value) << "text: [" << GetParam().text << "]";
}

constexpr std::int32_t kMin = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    testing::Values(
        ConversionCase{"PlusSign", "+7", 7}, ConversionCase{"MinusZero", "-0", 0},
        ConversionCase{"LeadingZeros", "007", 7}, ConversionCase{"DollarHex", "$1F", 31},
        ConversionCase{"LowerXHex", "x1F", 31}, ConversionCase{"ZeroXHex", "0X1f", 31},
        ConversionCase{"UpperXHex", "X10", 16}, ConversionCase{"NegativeHex", "-$10", -16},
        ConversionCase{"AllOnesHex", "$FFFFFFFF", -1}, ConversionCase{"SignBitHex", "$80000000", kMin},
        ConversionCase{"HexLeadingZerosFree", "$000000000000001", 1},
        ConversionCase{"HexOver32Bits", "$100000000", std::nullopt},
        ConversionCase{"MaxDecimal", "2147483647", 2147483647},
        ConversionCase{"MinDecimal", "-2147483648", kMin},
        ConversionCase{"DecimalOverflow", "2147483648", std::nullopt},
        ConversionCase{"NegativeOverflow", "-2147483649", std::nullopt},
        ConversionCase{"LongLeadingZeros", "000000000000000000042", 42},
        ConversionCase{"LeadingBlanksSkipped", "  12", 12},
        ConversionCase{"LeadingTabRejected", "\t12", std::nullopt},
        ConversionCase{"LoneDollar", "$", std::nullopt}, ConversionCase{"LoneZeroX", "0x", std::nullopt},
        ConversionCase{"LoneMinus", "-", std::nullopt}, ConversionCase{"LonePlus", "+", std::nullopt},
        ConversionCase{"DoubleSign", "--1", std::nullopt}, ConversionCase{"InnerBlank", "1 2", std::nullopt},
        ConversionCase{"Point", "1.0", std::nullopt}, ConversionCase{"TrailingBlank", "12 ", std::nullopt},
        ConversionCase{"Empty", "", std::nullopt}, ConversionCase{"Blanks", "   ", std::nullopt},
        ConversionCase{"Letters", "abc", std::nullopt}, ConversionCase{"HexBadDigit", "$1G", std::nullopt},
        ConversionCase{"SignAfterPrefix", "$-1", std::nullopt},
        ConversionCase{"BlankAfterSign", "- 1", std::nullopt}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(TrimTest, RemovesControlCodesAndBlanksOnlyAtTheEnds) {
  EXPECT_EQ(Trim("  12  "), "12");
  EXPECT_EQ(Trim("\t\r\n 1 2\x01\x1f"), "1 2");
  EXPECT_EQ(Trim(std::string_view("\0 7\0", 4)), "7");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim("\xC2\xA0" "5"), "\xC2\xA0" "5");  // a no-break space is not trimmed
}

TEST(RightAlignTest, FillsOnTheLeftButNeverCuts) {
  std::string out;
  AppendRightAligned(out, "Seq", 5);
  out += '|';
  AppendRightAligned(out, "123456", 5);
  EXPECT_EQ(out, "  Seq|123456");
}

// A message's echo of outside text is cut after 60 characters, bytes that
// are no UTF-8 each counting as one, so no text is echoed at any length.
TEST(ShownTest, CutsAfterSixtyCharactersWhateverTheBytes) {
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_EQ(Shown(std::string(60, 'a')), std::string(60, 'a'));
  EXPECT_EQ(Shown(std::string(61, 'a')), std::string(60, 'a') + ellipsis);
  std::string strays;
  for (int i = 0; i < 60; ++i) strays += "\\x80";
  EXPECT_EQ(Shown(std::string(200, '\x80')), strays + ellipsis);
  // Bytes that lead no valid sequence count alone too.
  std::string overlong;
  std::string overlongShown;
  for (int i = 0; i < 70; ++i) overlong += "\xC0\x80";
  for (int i = 0; i < 30; ++i) overlongShown += "\\xc0\\x80";
  EXPECT_EQ(Shown(overlong), overlongShown + ellipsis);
  std::string accents;
  for (int i = 0; i < 61; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(Shown(accents), accents.substr(0, 120) + ellipsis);
}

// Outside text reaches a terminal only as printable UTF-8: a byte that is
// no part of a UTF-8 sequence is written out, as raw 0x9b is an eight-bit
// terminal's CSI; valid characters stay as they are.
TEST(EscapedTest, WritesOutBytesThatAreNoUtf8) {
  const struct {
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"\x9b" "2J", "\\x9b2J"},                   // eight-bit CSI
      {"caf\xE9.txt", "caf\\xe9.txt"},            // a Latin-1 name
      {"\xC3", "\\xc3"},                          // a sequence cut short
      {"\xC0\xAF", "\\xc0\\xaf"},                // an overlong form
      {"\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},  // past U+10FFFF
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x9B", "\\u009b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.text), c.escaped) << testing::PrintToString(std::string(c.text));
}

}  // namespace
}  // namespace targetsum
