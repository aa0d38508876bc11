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

/// Returns `text` with every control character written out, so that outside
/// bytes cannot move a terminal's cursor or hide in a message: C0 codes and
/// DEL as \xHH (a tab is \x09), UTF-8 C1 codes as \u0080 to \u009f, and
/// the characters that show as a blank or as nothing (the no-break and other
/// Unicode spaces, the zero-width and other format characters, variation
/// selectors, tags, fillers, the soft hyphen, the byte order mark) as
/// \u00a0 and the like, or \U000e0031 past U+FFFF, and each byte that is
/// no part of a UTF-8 sequence as \xHH. All else is kept byte for byte, so
/// printable text comes back unchanged.
[[nodiscard]] std::string Escaped(std::string_view text);

/// What both searches' input checks say when the records or the target
/// area holds nothing but blanks.
inline constexpr std::string_view kNoDataFound = "No data found";
inline constexpr std::string_view kNoTargetFound = "No target found";

/// The most characters of an outside text that a message echoes.
inline constexpr std::size_t kShownCharacters = 60;

/// Returns `text` as a message echoes it: Escaped, and cut after its first
/// kShownCharacters characters (UTF-8 sequences counted as one, never
/// split) with "…" added. Printable text of up to 60 characters comes back
/// unchanged, so the short messages read as they always did.
[[nodiscard]] std::string Shown(std::string_view text);

/// Returns `name` Escaped and in double quotes, for naming a file in a message.
[[nodiscard]] std::string Quoted(std::string_view name);

}  // namespace targetsum
