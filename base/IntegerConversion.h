// Conversion of a record's or a target's text to its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace targetsum {

/// Converts `text` to a signed 32-bit integer, or returns nullopt.
///
/// Leading blanks (code 32 only) are skipped, one sign (- or +) may follow,
/// then either a hexadecimal number after $, x, X, 0x or 0X (at most 32 bits
/// of value, read as a signed pattern, so $FFFFFFFF is -1) or a decimal
/// number in -2147483648..2147483647. Nothing may follow the digits.
[[nodiscard]] std::optional<std::int32_t> ConvertInteger(std::string_view text) noexcept;

}  // namespace targetsum
