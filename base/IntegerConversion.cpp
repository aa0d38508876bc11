/*
 * Reads a signed 32-bit integer, decimal or hexadecimal, and returns nullopt for anything else.
 * Leading spaces are skipped, but a trailing one fails as a bad digit, so callers trim first.
 * Decimal values out of range are refused, while hexadecimal ones may use all 32 bits and so come
 * out negative.
 */
#include "base/IntegerConversion.h"

namespace targetsum {
namespace {

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ConvertInteger(std::string_view text) noexcept {
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size && text[pos] == ' ') ++pos;

  bool negative = false;
  if (pos < size && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }

  bool hex = false;
  if (pos < size && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    pos += 1;
  } else if (pos + 1 < size && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  if (pos == size) return std::nullopt;  // empty, lone sign or lone prefix

  if (hex) {
    std::uint32_t value = 0;
    for (; pos < size; ++pos) {
      const int digit = HexDigit(text[pos]);
      // Tested before the shift, which would push bits out of a value above 28 bits. Leading zeros
      // cost nothing, and $FFFFFFFF gives -1.
      if (digit < 0 || value > 0x0FFFFFFFu) return std::nullopt;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }

  // Gather the magnitude in 64 bits; ten digits past any leading zeros
  // cannot overflow it, and anything longer is out of range anyway.
  std::uint64_t magnitude = 0;
  // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not.
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  for (; pos < size; ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  // Negated in 64 bits, because 2147483648 does not fit a positive 32-bit integer.
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(value);
}

}  // namespace targetsum
