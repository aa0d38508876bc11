// Small text helpers shared by the search, the action and the front ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace targetsum {

/// Returns `text` without every leading and trailing character whose code
/// is 32 or less (blanks, tabs, CR, LF, NUL and the other control codes).
/// Bytes of 128 and above are kept, so Unicode spaces are not trimmed.
[[nodiscard]] std::string_view Trim(std::string_view text) noexcept;

/// Appends the decimal form of `value` to `out`.
void AppendDecimal(std::string& out, std::int64_t value);

/// Appends `text` to `out`, filled with blanks on its left to `width`
/// characters. A longer text is appended whole, never cut.
void AppendRightAligned(std::string& out, std::string_view text, std::size_t width);

/// Returns the decimal form of `value`.
[[nodiscard]] std::string Decimal(std::int64_t value);

/// Returns `bytes` as a short human figure such as "512 MB" or "3.2 GB".
[[nodiscard]] std::string HumanBytes(std::uint64_t bytes);

}  // namespace targetsum
