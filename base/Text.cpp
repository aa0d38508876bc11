#include "base/Text.h"

#include <charconv>
#include <cstdio>

namespace targetsum {

std::string_view Trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

void AppendDecimal(std::string& out, std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendRightAligned(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

std::string Decimal(std::int64_t value) {
  std::string out;
  AppendDecimal(out, value);
  return out;
}

std::string HumanBytes(std::uint64_t bytes) {
  constexpr double kMB = 1024.0 * 1024.0;
  constexpr double kGB = kMB * 1024.0;
  char buffer[48];
  // One rounding only, to the nearest shown unit.
  if (bytes >= static_cast<std::uint64_t>(kGB))
    std::snprintf(buffer, sizeof buffer, "%.1f GB", static_cast<double>(bytes) / kGB);
  else if (bytes >= static_cast<std::uint64_t>(kMB))
    std::snprintf(buffer, sizeof buffer, "%.0f MB", static_cast<double>(bytes) / kMB);
  else
    std::snprintf(buffer, sizeof buffer, "%.0f KB", static_cast<double>(bytes) / 1024.0);
  return buffer;
}

}  // namespace targetsum
