// Amounts as the complete search reads them: whole numbers in the forms the
// Do It checks accept, and decimals with a point, credit notes included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace targetsum {

/// Most fraction digits an amount may have.
inline constexpr int kMaxFractionDigits = 6;

/// One amount as written: its value is `units` / 10^`fractionDigits`.
struct Amount {
  std::int64_t units = 0;
  int fractionDigits = 0;
};

/// Reads one trimmed amount, or returns nullopt.
///
/// Accepts an optional sign, then either hexadecimal digits after $, x, X,
/// 0x or 0X, read as the unsigned value they spell (`$FFFFFFFF` is
/// 4294967295, never -1), or decimals: digits, and optionally a point and
/// digits, with digits on at least one side (`12.50`, `.5`, `-3.2`, `7.`,
/// `4000000000`). The whole part is at most 999999999999, so that totals of
/// large amounts can be written as targets.
/// More than kMaxFractionDigits fraction digits give an Amount with that
/// many digits and units 0, for the caller to reject with the line named.
[[nodiscard]] std::optional<Amount> ParseAmount(std::string_view text) noexcept;

/// The records, the target and the tolerance of one complete search, all
/// scaled to whole units of 10^-scale.
struct AmountSet {
  std::vector<std::int64_t> values;  // one per non-blank data line, in order
  std::vector<int> seqs;             // the 1-based line number of each value
  std::vector<std::string> texts;    // each value's line, trimmed
  std::int64_t target = 0;
  std::int64_t tolerance = 0;
  int scale = 0;                     // fraction digits of the scaled units
};

/// Reads data lines, a target and a tolerance (empty text: none) without
/// changing them.
///
/// Blank lines are skipped but keep their place in the line numbering, so
/// a record's Seq is its line number (which equals Do It's Seq once blank
/// lines are gone). Each line and the target are trimmed as Do It trims
/// them. Everything is scaled by the most fraction digits present. The
/// first problem found, top to bottom and then target and tolerance, is
/// reported with the line number and text (the Error's `line` is the
/// 1-based line, 0 for the target or tolerance): not an amount, more than
/// kMaxFractionDigits fraction digits, a whole part past 999,999,999,999
/// (the message names the limit), no data, no target, a negative
/// tolerance, or amounts too large to add up exactly in 62 bits (the
/// message names the limit at the scale and the line that set the scale).
[[nodiscard]] Result<AmountSet> ReadAmounts(const std::vector<std::string>& lines, std::string_view targetText,
                                           std::string_view toleranceText = {});

/// The records and the many targets of an assignment, all scaled alike.
struct TargetSet {
  AmountSet records;                 // its target is 0; its tolerance the one given
  std::vector<std::int64_t> targets; // one per non-blank line of the targets
  std::vector<int> seqs;             // each target's 1-based line number
  std::vector<std::string> texts;    // each target's line, trimmed
};

/// Reads records and targets (one amount a line each) as ReadAmounts reads
/// records, scaled by the most fraction digits of either. A problem with a
/// target line is reported as "Targets line 3: ..." (the Error's `line`
/// is that line), no target line at all as "No targets found"; the sum
/// check takes the largest target. A problem with the records is reported
/// as ReadAmounts reports it.
[[nodiscard]] Result<TargetSet> ReadTargets(const std::vector<std::string>& recordLines,
                                            const std::vector<std::string>& targetLines,
                                            std::string_view toleranceText = {});

/// Writes `units` of 10^-scale as a decimal with exactly `scale` fraction
/// digits: FormatAmount(-320, 2) is "-3.20", FormatAmount(5, 0) is "5".
[[nodiscard]] std::string FormatAmount(std::int64_t units, int scale);

}  // namespace targetsum
