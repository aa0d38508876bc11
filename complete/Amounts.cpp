#include "complete/Amounts.h"

#include <algorithm>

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

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whole parts up to this, times 10^6, stay below 2^62.
constexpr std::int64_t kMaxWhole = 999999999999;

// An amount as read, or why not: the text is no amount, or it is one with
// a whole part past kMaxWhole.
struct Parsed {
  enum Status { kAmount, kNotAmount, kTooLarge };
  Status status = kNotAmount;
  Amount amount;
};

// A sign, then $, x, X, 0x or 0X and hex digits, read as the unsigned
// value they spell: "$FFFFFFFF" is 4294967295, "-$A" is -10. Returns kNotAmount
// for a text without that prefix too.
Parsed ParseHex(std::string_view text, std::size_t pos, bool negative) {
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    pos += 1;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    pos += 2;
  } else {
    return {};
  }
  if (pos == text.size()) return {};
  std::int64_t value = 0;
  bool tooLarge = false;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigit(text[pos]);
    if (digit < 0) return {};
    if (!tooLarge) value = value * 16 + digit;  // below 16 * 10^12 + 16: no overflow
    tooLarge = tooLarge || value > kMaxWhole;
  }
  if (tooLarge) return {Parsed::kTooLarge, {}};
  return {Parsed::kAmount, Amount{negative ? -value : value, 0}};
}

// A sign, whole digits, and optionally a point with fraction digits, with
// digits on at least one side; or a hexadecimal whole number.
Parsed Parse(std::string_view text) noexcept {
  if (!text.empty() && text.front() == ' ') return {};  // trimmed texts only
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (const Parsed hex = ParseHex(text, pos, negative); hex.status != Parsed::kNotAmount) return hex;
  std::int64_t whole = 0;
  std::size_t wholeDigits = 0;
  bool tooLarge = false;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++wholeDigits) {
    if (!tooLarge) whole = whole * 10 + (text[pos] - '0');
    tooLarge = tooLarge || whole > kMaxWhole;
  }
  const bool point = pos < text.size() && text[pos] == '.';
  if (point) ++pos;
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    // Past the most allowed digits only the count matters: the caller rejects it.
    if (++fractionDigits <= kMaxFractionDigits) fraction = fraction * 10 + (text[pos] - '0');
  }
  if (pos != text.size() || (wholeDigits == 0 && fractionDigits == 0)) return {};
  if (tooLarge) return {Parsed::kTooLarge, {}};
  if (fractionDigits > kMaxFractionDigits) return {Parsed::kAmount, Amount{0, fractionDigits}};
  const std::int64_t units = whole * kPowers[fractionDigits] + fraction;
  return {Parsed::kAmount, Amount{negative ? -units : units, fractionDigits}};
}

// How ReadLines names what it read in its messages: the records, or the
// many targets of an assignment, whose problems read "Targets line 3: ...".
struct Wording {
  std::string_view line;     // before a line's number: "Line 3: x"
  std::string_view noLines;  // when every line is blank
  std::string_view other;    // before a problem with no line (target, tolerance)
};

constexpr Wording kRecordWording{"Line ", kNoDataFound, ""};
constexpr Wording kTargetWording{"Targets line ", "No targets found", "Targets: "};

// What ReadAmounts does, in `wording`, with its check that the amounts add
// up exactly left to the caller where `checkTotal` is false (the many
// targets of an assignment, which are never added up together).
Result<AmountSet> ReadLines(const std::vector<std::string>& lines, std::string_view targetText,
                            std::string_view toleranceText, bool checkTotal, const Wording& wording) {
  // `what` is "Line 3: 1.1234567", "Target 7" or "Tolerance 0.5": the
  // first problem with it, or nothing.
  auto problem = [](const Parsed& parsed, const std::string& what) -> std::optional<std::string> {
    switch (parsed.status) {
      case Parsed::kNotAmount:
        return what + " is not a valid amount";
      case Parsed::kTooLarge:
        return what + " is too large: the limit is 999,999,999,999 before the decimal point";
      case Parsed::kAmount:
        break;
    }
    if (parsed.amount.fractionDigits > kMaxFractionDigits)
      return what + " has more than " + Decimal(kMaxFractionDigits) + " decimal places";
    return std::nullopt;
  };
  AmountSet set;
  std::vector<Amount> raw;
  int scale = 0;
  std::string scaleSource;  // the first text with `scale` fraction digits
  auto widen = [&](const Amount& amount, const std::string& what) {
    if (amount.fractionDigits <= scale) return;
    scale = amount.fractionDigits;
    scaleSource = what;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = Trim(lines[i]);
    if (trimmed.empty()) continue;
    const int line = static_cast<int>(i + 1);
    const std::string where = std::string(wording.line) + Decimal(line) + ": " + Shown(trimmed);
    const Parsed parsed = Parse(trimmed);
    if (std::optional<std::string> message = problem(parsed, where)) return Error{std::move(*message), line};
    widen(parsed.amount, where);
    raw.push_back(parsed.amount);
    set.seqs.push_back(line);
    set.texts.emplace_back(trimmed);
  }
  if (raw.empty()) return Error{std::string(wording.noLines), 0};

  const std::string other(wording.other);
  const std::string_view target = Trim(targetText);
  if (target.empty()) return Error{other + std::string(kNoTargetFound), 0};
  const Parsed targetAmount = Parse(target);
  const std::string targetWhere = other + "Target " + Shown(target);
  if (std::optional<std::string> message = problem(targetAmount, targetWhere)) return Error{std::move(*message), 0};
  widen(targetAmount.amount, targetWhere);

  Amount toleranceAmount;
  const std::string_view tolerance = Trim(toleranceText);
  if (!tolerance.empty()) {
    const Parsed parsed = Parse(tolerance);
    const std::string toleranceWhere = other + "Tolerance " + Shown(tolerance);
    if (std::optional<std::string> message = problem(parsed, toleranceWhere)) return Error{std::move(*message), 0};
    if (parsed.amount.units < 0) return Error{toleranceWhere + " is negative", 0};
    toleranceAmount = parsed.amount;
    widen(toleranceAmount, toleranceWhere);
  }

  // Each scaled magnitude is below 10^18 < 2^62, so scaling cannot overflow.
  auto scaled = [scale](const Amount& amount) { return amount.units * kPowers[scale - amount.fractionDigits]; };
  set.values.reserve(raw.size());
  for (const Amount& amount : raw) set.values.push_back(scaled(amount));
  set.target = scaled(targetAmount.amount);
  set.tolerance = scaled(toleranceAmount);
  if (checkTotal && !AddsUpExactly(set.values, set.target, set.tolerance)) {
    // The cause: the scale that multiplies every amount, and the largest.
    std::size_t largest = 0;
    for (std::size_t i = 0; i < set.values.size(); ++i)
      if ((set.values[i] < 0 ? -set.values[i] : set.values[i]) >
          (set.values[largest] < 0 ? -set.values[largest] : set.values[largest]))
        largest = i;
    std::string message = other + "The amounts are too large to add up exactly: ";
    if (scale > 0) message += "at " + Decimal(scale) + " decimal places (set by " + scaleSource + ") ";
    message += "the amounts, target and tolerance may add up to at most " + FormatAmount(kMagnitudeLimit, scale) +
               " in magnitude, and the largest amount is " + std::string(wording.line) +
               Decimal(set.seqs[largest]) + ": " + set.texts[largest];
    return Error{std::move(message), 0};
  }
  set.scale = scale;
  return set;
}

}  // namespace

std::optional<Amount> ParseAmount(std::string_view text) noexcept {
  const Parsed parsed = Parse(text);
  if (parsed.status != Parsed::kAmount) return std::nullopt;
  return parsed.amount;
}

Result<AmountSet> ReadAmounts(const std::vector<std::string>& lines, std::string_view targetText,
                              std::string_view toleranceText) {
  return ReadLines(lines, targetText, toleranceText, true, kRecordWording);
}

Result<TargetSet> ReadTargets(const std::vector<std::string>& recordLines, const std::vector<std::string>& targetLines,
                              std::string_view toleranceText) {
  Result<AmountSet> records = ReadAmounts(recordLines, "0", toleranceText);
  if (!records) return records.error();
  // Each target is added up with the records alone, below.
  Result<AmountSet> targets = ReadLines(targetLines, "0", toleranceText, false, kTargetWording);
  if (!targets) return targets.error();
  TargetSet set;
  set.records = std::move(records).value();
  AmountSet& r = set.records;
  AmountSet& t = targets.value();
  const int scale = std::max(r.scale, t.scale);
  for (std::int64_t& v : r.values) v *= kPowers[scale - r.scale];
  r.tolerance *= kPowers[scale - r.scale];
  for (std::int64_t& v : t.values) v *= kPowers[scale - t.scale];
  r.scale = scale;
  std::int64_t largest = 0;
  for (std::int64_t v : t.values) largest = std::max(largest, v < 0 ? -v : v);
  if (!AddsUpExactly(r.values, largest, r.tolerance))
    return Error{"The amounts are too large to add up exactly: at " + Decimal(scale) +
                     " decimal places the records, the largest target and the tolerance may add up to at most " +
                     FormatAmount(kMagnitudeLimit, scale) + " in magnitude",
                 0};
  set.targets = std::move(t.values);
  set.seqs = std::move(t.seqs);
  set.texts = std::move(t.texts);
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
