// The complete search's amount reader on random data, target and tolerance
// text: no crash, and what it reads is what the lines say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "complete/Amounts.h"

namespace {

using namespace targetsum;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "amounts fuzz: %s\n", what);
  std::abort();
}

std::int64_t Power(int digits) {
  std::int64_t power = 1;
  while (digits-- > 0) power *= 10;
  return power;
}

// `text`, read alone, in units of 10^-scale; false when it is no amount or
// has more fraction digits than `scale`.
bool Scaled(std::string_view text, int scale, std::int64_t& units) {
  const std::optional<Amount> amount = ParseAmount(Trim(text));
  if (!amount || amount->fractionDigits > scale) return false;
  units = amount->units * Power(scale - amount->fractionDigits);
  return true;
}

void CheckParse(std::string_view text) {
  const std::optional<Amount> amount = ParseAmount(text);
  if (!amount || amount->fractionDigits > kMaxFractionDigits) return;
  // Hexadecimal spells an unsigned value: it never wraps to a negative one.
  const bool hex = !text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X' ||
                                     (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')));
  if (hex && amount->units < 0) Fail("a hexadecimal amount read as negative");
  // What an amount is written as reads back as the same amount.
  const std::optional<Amount> again = ParseAmount(FormatAmount(amount->units, amount->fractionDigits));
  if (!again || again->units != amount->units || again->fractionDigits != amount->fractionDigits)
    Fail("a formatted amount does not read back as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // The first line is the target, the second the tolerance, the rest data.
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    parts.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string target = parts[0];
  const std::string tolerance = parts.size() > 1 ? parts[1] : std::string();
  const std::vector<std::string> lines(parts.begin() + std::min<std::size_t>(2, parts.size()), parts.end());
  for (const std::string& line : lines) CheckParse(Trim(line));
  CheckParse(Trim(target));

  Result<AmountSet> reading = ReadAmounts(lines, target, tolerance);
  if (!reading) {
    const Error& error = reading.error();
    if (error.message.empty()) Fail("refused without a message");
    if (error.line < 0 || static_cast<std::size_t>(error.line) > lines.size())
      Fail("the refusal names a line that does not exist");
    if (error.line > 0 && Trim(lines[static_cast<std::size_t>(error.line - 1)]).empty())
      Fail("the refusal names a blank line");
    return 0;
  }
  AmountSet& set = *reading;
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
  // A deliberate misreading, built only to prove that a finding fails CI.
  if (set.scale == 3) set.values.back() += 1;
#endif
  if (set.scale < 0 || set.scale > kMaxFractionDigits) Fail("scale out of range");
  if (set.values.size() != set.seqs.size() || set.values.size() != set.texts.size()) Fail("sizes differ");
  std::size_t nonBlank = 0;
  for (const std::string& line : lines) nonBlank += Trim(line).empty() ? 0 : 1;
  if (set.values.size() != nonBlank || nonBlank == 0) Fail("not one value per non-blank line");
  __int128 magnitudes = 0;
  for (std::size_t i = 0; i < set.values.size(); ++i) {
    const int seq = set.seqs[i];
    if (seq < 1 || static_cast<std::size_t>(seq) > lines.size() || (i > 0 && seq <= set.seqs[i - 1]))
      Fail("seqs out of order or range");
    const std::string_view line = Trim(lines[static_cast<std::size_t>(seq - 1)]);
    if (set.texts[i] != line) Fail("text is not the trimmed line");
    std::int64_t units = 0;
    if (!Scaled(line, set.scale, units) || units != set.values[i]) Fail("value is not what the line says");
    magnitudes += set.values[i] < 0 ? -static_cast<__int128>(set.values[i]) : set.values[i];
  }
  std::int64_t units = 0;
  if (!Scaled(target, set.scale, units) || units != set.target) Fail("target is not what its text says");
  if (Trim(tolerance).empty() ? set.tolerance != 0 : (!Scaled(tolerance, set.scale, units) || units != set.tolerance))
    Fail("tolerance is not what its text says");
  if (set.tolerance < 0) Fail("negative tolerance taken");
  magnitudes += (set.target < 0 ? -static_cast<__int128>(set.target) : set.target) + set.tolerance;
  if (magnitudes > (static_cast<__int128>(1) << 62)) Fail("amounts taken that cannot be added up exactly");
  return 0;
}
