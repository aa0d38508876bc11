// The integer conversion against a small model written from its rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/IntegerConversion.h"

namespace {

// Reads the whole text with 128-bit arithmetic and checks the range last.
std::optional<std::int32_t> Model(std::string_view text) {
  // Blanks are skipped only here, before the sign; a later one reaches the digit loop and fails
  // the text.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int sign = 1;
  // The sign comes before the prefix: "-$10" gives -16, while "$-10" fails at the minus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  const std::string_view rest = text.substr(i);
  int base = 10;
  std::string_view digits = rest;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    digits = rest.substr(1);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    digits = rest.substr(2);
  }
  // A lone sign or prefix, such as "-" or "0x", fails here; "0" stays a decimal zero.
  if (digits.empty()) return std::nullopt;
  __int128 value = 0;
  bool tooBig = false;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    if (!tooBig) value = value * base + d;
    // Past 2^40 the value is out of range in either base, so it freezes and no length of digits
    // can overflow 128 bits.
    if (value > (static_cast<__int128>(1) << 40)) tooBig = true;
  }
  if (tooBig) return std::nullopt;
  // Hexadecimal is a 32-bit pattern: "$FFFFFFFF" gives -1, and a minus negates modulo 2^32, so
  // "-$FFFFFFFF" gives 1.
  if (base == 16) {
    if (value > 0xFFFFFFFFll) return std::nullopt;
    auto pattern = static_cast<std::uint32_t>(value);
    if (sign < 0) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  // The sign goes in before the range check, so "-2147483648" passes though "2147483648" does not.
  value *= sign;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::int32_t> got = targetsum::ConvertInteger(text);
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
  // A deliberate disagreement, built only to prove that a finding fails CI.
  if (text == "planted") got = 1;
#endif
  const std::optional<std::int32_t> expected = Model(text);
  // A failure and a converted 0 differ here, though both print 0.
  if (got != expected) {
    std::fprintf(stderr, "conversion disagrees: got %s%d, model %s%d\n", got ? "" : "failure ",
                 got.value_or(0), expected ? "" : "failure ", expected.value_or(0));
    std::abort();
  }
  return 0;
}
