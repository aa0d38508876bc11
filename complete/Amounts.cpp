#include "complete/Amounts.h"

#include <algorithm>

#include "base/IntegerConversion.h"
#include "complete/CompleteSearch.h"
#include "base/Text.h"

namespace targetsum {
namespace {

constexpr std::int64_t kPowers[19] = {1,
                                      10,
                                      100,
                                      1000,
                                      10000,
                                      100000,
                                      1000000,
                                      10000000,
                                      100000000,
                                      1000000000,
                                      10000000000,
                                      100000000000,
                                      1000000000000,
                                      10000000000000,
                                      100000000000000,
                                      1000000000000000,
                                      10000000000000000,
                                      100000000000000000,
                                      1000000000000000000};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole parts up to this, times 10^6, stay below 2^62.
constexpr std::int64_t kMaxWhole = 999999999999;

// Sign, whole digits, and a point with fraction digits unless `pointless`.
std::optional<Amount> ParseDecimal(std::string_view text, bool pointless) noexcept {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::int64_t whole = 0;
  std::size_t wholeDigits = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++wholeDigits) {
    whole = whole * 10 + (text[pos] - '0');
    if (whole > kMaxWhole) return std::nullopt;
  }
  if (pointless) {
    if (pos != text.size() || wholeDigits == 0) return std::nullopt;
    return Amount{negative ? -whole : whole, 0};
  }
  if (pos == text.size() || text[pos] != '.') return std::nullopt;
  ++pos;
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    // Past the most allowed digits only the count matters: the caller rejects it.
    if (++fractionDigits <= kMaxFractionDigits) fraction = fraction * 10 + (text[pos] - '0');
  }
  if (pos != text.size() || (wholeDigits == 0 && fractionDigits == 0)) return std::nullopt;
  if (fractionDigits > kMaxFractionDigits) return Amount{0, fractionDigits};
  const std::int64_t units = whole * kPowers[fractionDigits] + fraction;
  return Amount{negative ? -units : units, fractionDigits};
}

}  // namespace

std::optional<Amount> ParseAmount(std::string_view text) noexcept {
  if (text.find('.') == std::string_view::npos) {
    if (!text.empty() && text.front() == ' ') return std::nullopt;  // trimmed texts only
    if (const std::optional<std::int32_t> value = ConvertInteger(text)) return Amount{*value, 0};
    return ParseDecimal(text, true);  // a whole number past 32 bits
  }
  return ParseDecimal(text, false);
}

Result<AmountSet> ReadAmounts(const std::vector<std::string>& lines, std::string_view targetText,
                              std::string_view toleranceText) {
  // "Line 3: 1.1234567" or "Target 0.0000001", then what is wrong with it.
  auto tooManyDigits = [](const std::string& what) {
    return what + " has more than " + Decimal(kMaxFractionDigits) + " decimal places";
  };
  AmountSet set;
  std::vector<Amount> raw;
  int scale = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = Trim(lines[i]);
    if (trimmed.empty()) continue;
    const int line = static_cast<int>(i + 1);
    const std::string where = "Line " + Decimal(line) + ": " + std::string(trimmed);
    const std::optional<Amount> amount = ParseAmount(trimmed);
    if (!amount) return Error{where + " is not a valid amount", line};
    if (amount->fractionDigits > kMaxFractionDigits) return Error{tooManyDigits(where), line};
    scale = std::max(scale, amount->fractionDigits);
    raw.push_back(*amount);
    set.seqs.push_back(line);
    set.texts.emplace_back(trimmed);
  }
  if (raw.empty()) return Error{"No data found", 0};

  const std::string_view target = Trim(targetText);
  if (target.empty()) return Error{"No target found", 0};
  const std::optional<Amount> targetAmount = ParseAmount(target);
  const std::string targetWhere = "Target " + std::string(target);
  if (!targetAmount) return Error{targetWhere + " is not a valid amount", 0};
  if (targetAmount->fractionDigits > kMaxFractionDigits) return Error{tooManyDigits(targetWhere), 0};
  scale = std::max(scale, targetAmount->fractionDigits);

  Amount toleranceAmount;
  const std::string_view tolerance = Trim(toleranceText);
  if (!tolerance.empty()) {
    const std::optional<Amount> parsed = ParseAmount(tolerance);
    const std::string toleranceWhere = "Tolerance " + std::string(tolerance);
    if (!parsed) return Error{toleranceWhere + " is not a valid amount", 0};
    if (parsed->fractionDigits > kMaxFractionDigits) return Error{tooManyDigits(toleranceWhere), 0};
    if (parsed->units < 0) return Error{toleranceWhere + " is negative", 0};
    toleranceAmount = *parsed;
    scale = std::max(scale, toleranceAmount.fractionDigits);
  }

  // Each scaled magnitude is below 10^18 < 2^62, so scaling cannot overflow.
  auto scaled = [scale](const Amount& amount) { return amount.units * kPowers[scale - amount.fractionDigits]; };
  set.values.reserve(raw.size());
  for (const Amount& amount : raw) set.values.push_back(scaled(amount));
  set.target = scaled(*targetAmount);
  set.tolerance = scaled(toleranceAmount);
  if (!AddsUpExactly(set.values, set.target, set.tolerance))
    return Error{"The amounts are too large to add up exactly", 0};
  set.scale = scale;
  return set;
}

std::string FormatAmount(std::int64_t units, int scale) {
  std::string out;
  if (scale <= 0) {
    AppendDecimal(out, units);
    return out;
  }
  const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  const auto power = static_cast<std::uint64_t>(kPowers[scale]);
  if (units < 0) out += '-';
  AppendDecimal(out, static_cast<std::int64_t>(magnitude / power));
  out += '.';
  const std::string fraction = Decimal(static_cast<std::int64_t>(magnitude % power));
  out.append(static_cast<std::size_t>(scale) - fraction.size(), '0');
  out += fraction;
  return out;
}

}  // namespace targetsum
