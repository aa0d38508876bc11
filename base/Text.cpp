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
  constexpr double kKB = 1024.0;
  constexpr double kMB = kKB * 1024.0;
  constexpr double kGB = kMB * 1024.0;
  const auto value = static_cast<double>(bytes);
  char buffer[48];
  // The unit is chosen after rounding, so that 2^30 - 1 bytes is 1.0 GB,
  // not 1024 MB.
  if (value >= kGB - kMB / 2)
    std::snprintf(buffer, sizeof buffer, "%.1f GB", value / kGB);
  else if (value >= kMB - kKB / 2)
    std::snprintf(buffer, sizeof buffer, "%.0f MB", value / kMB);
  else
    std::snprintf(buffer, sizeof buffer, "%.0f KB", value / kKB);
  return buffer;
}

namespace {

// Whether code point `code` shows as a blank or as nothing, so that a
// message echoing it would hide what is wrong: the no-break and other
// Unicode spaces, the zero-width and other format characters (joiners,
// direction marks, variation selectors, tags), the fillers that draw
// nothing, the soft hyphen, the byte order mark.
bool ShowsAsBlank(std::uint32_t code) {
  static constexpr std::uint32_t kRanges[][2] = {
      {0xA0, 0xA0},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},     {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
  for (const auto& [first, last] : kRanges)
    if (code >= first && code <= last) return true;
  return false;
}

// The code point of the UTF-8 sequence of two to four bytes at `text[i]`
// and its length, or 0 where there is none.
std::size_t SequenceAt(std::string_view text, std::size_t i, std::uint32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const auto continues = [&](std::size_t k) { return i + k < text.size() && (byte(k) & 0xC0) == 0x80; };
  if ((byte(0) & 0xE0) == 0xC0 && continues(1)) {
    code = (std::uint32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    return 2;
  }
  if ((byte(0) & 0xF0) == 0xE0 && continues(1) && continues(2)) {
    code = (std::uint32_t{byte(0)} & 0x0F) << 12 | (std::uint32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    return code >= 0x800 ? 3 : 0;  // an overlong form names no character
  }
  if ((byte(0) & 0xF8) == 0xF0 && continues(1) && continues(2) && continues(3)) {
    code = (std::uint32_t{byte(0)} & 0x07) << 18 | (std::uint32_t{byte(1)} & 0x3F) << 12 |
           (std::uint32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    return code >= 0x10000 && code <= 0x10FFFF ? 4 : 0;
  }
  return 0;
}

// Appends `text` to `out` with its control characters, and the characters
// that show as blank or nothing, written out.
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0;
    const std::size_t length = c >= 0xC2 ? SequenceAt(text, i, code) : 0;
    if (length != 0 && ShowsAsBlank(code)) {
      // \uXXXX, or \U00XXXXXX past the first 65,536 code points.
      out += code > 0xFFFF ? "\\U" : "\\u";
      for (int shift = code > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
      i += length - 1;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out.push_back(kHex[code >> 4]);
      out.push_back(kHex[code & 0xF]);
    } else if (length != 0) {
      out.append(text.substr(i, length));
      i += length - 1;
    } else if (c >= 0x80) {
      // A byte outside any UTF-8 sequence (from a Latin-1 file name, say)
      // is written out too: raw, 0x80 to 0x9f are the C1 controls of an
      // eight-bit terminal (0x9b is its CSI).
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

std::string Shown(std::string_view text) {
  // A character is a UTF-8 sequence, or any byte outside one (a stray
  // continuation byte counts alone); the cut falls before the start of
  // character 61, so no sequence is split.
  std::size_t characters = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (characters++ == kShownCharacters) {
      cut = i;
      break;
    }
    std::uint32_t code = 0;
    const std::size_t length = static_cast<unsigned char>(text[i]) >= 0xC2 ? SequenceAt(text, i, code) : 0;
    if (length > 1) i += length - 1;
  }
  std::string out;
  AppendEscaped(out, text.substr(0, cut));
  if (cut < text.size()) out += "\xE2\x80\xA6";  // …
  return out;
}

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  AppendEscaped(out, name);
  out.push_back('"');
  return out;
}

}  // namespace targetsum
