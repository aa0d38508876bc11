/*
 * Turns the bytes of a file, a descriptor or a paste into UTF-8 text with LF line ends, and picks
 * one column out of such text. A file goes from ReadTextFile() through ReadTextFrom() to Decode(),
 * which refuses or chooses the encoding. The inner steps return a bare reason, and the function
 * that knows the name wraps it once with CannotRead(). The table functions each run their own
 * TableReader over the text from its start, so they share no state and can be called in any order.
 */
#include "action/TextImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Why a text was refused, in words that follow "cannot read FILE: ".
std::string TooLarge(std::uint64_t bytes) {
  const std::string limit = HumanBytes(kMaxImportBytes);
  // Just past the limit both round alike: then the bytes tell them apart.
  if (HumanBytes(bytes) == limit)
    return "it has " + Decimal(static_cast<std::int64_t>(bytes)) + " bytes, more than the " +
           Decimal(static_cast<std::int64_t>(kMaxImportBytes)) + " bytes (" + limit + ") a data file may have";
  return "it has " + HumanBytes(bytes) + ", larger than the " + limit + " a data file may have";
}

// Gives no size, because a stream is stopped at the limit before its full length is known.
std::string StreamTooLarge() {
  return "it holds more than the " + HumanBytes(kMaxImportBytes) + " a data file may have";
}

std::string HoldsNul(std::size_t at) {
  // Offsets count from 0 but the message counts from 1, so a NUL at the very start is "at byte 1".
  return "it holds a NUL byte (at byte " + Decimal(static_cast<std::int64_t>(at) + 1) +
         "), so it is not a text file in UTF-8 or Latin-1";
}

// The window's wording of a refusal of the file called `name`.
Error CannotRead(std::string_view name, std::string_view why) {
  std::string text = "Cannot open " + Quoted(name) + ": ";
  text.append(why);
  text.append(". The lines were left as they were.");
  return Error{std::move(text)};
}

// Appends `bytes` to `out` with CR LF and lone CR made LF.
void AppendWithLf(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r') {
      out.push_back(c);
    } else {
      out.push_back('\n');
      // Steps over the LF of a CR LF pair, which would otherwise give two line ends. A CR that is
      // the last byte still becomes one LF.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
  }
}

void AppendLatin1AsUtf8(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c == '\r') {
        out.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      } else {
        out.push_back(static_cast<char>(c));
      }
    } else {
      // Codes up to 0xFF need at most two UTF-8 bytes. For 0xE9 the top two bits give 0xC3 and the
      // low six give 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// An empty line reads as one empty field, while a record of bare delimiters has several fields and
// so is not blank.
bool IsBlank(const std::vector<std::string>& fields) {
  return fields.size() == 1 && Trim(fields[0]).empty();
}

}  // namespace

bool IsDecimalAmount(std::string_view cell) {
  std::string_view text = Trim(cell);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  // The length test refuses a lone "." (also what is left of "-."), whose two empty parts would
  // both pass as digits.
  if (point == std::string_view::npos || text.size() < 2) return false;
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // An empty part passes, which admits ".5" and "7.". In "1.2.3" the second part is "2.3", and its
  // point fails the digit test.
  return digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

// A whole number must fit 32 bits: 3000000000 does not convert and has no point, so it is no
// number here. Hexadecimal forms that ConvertInteger() takes, such as "x1", do count.
bool IsNumber(std::string_view cell) { return ConvertInteger(Trim(cell)).has_value() || IsDecimalAmount(cell); }

bool IsValidUtf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    // The high bits of the first byte give the length, and the rest start the code. `lowest` is
    // the smallest code that needs this length.
    if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07, lowest = 0x10000;
    } else {
      return false;  // a continuation byte where a character starts, or 0xF8..0xFF
    }
    // Must come before the loop, which would otherwise read past the end when the last character
    // is cut short.
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Refuses longer forms than needed: C0 AF decodes to 0x2F, below the 0x80 a two-byte form must
    // reach.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += length;
  }
  return true;
}

namespace {

// DecodeText with the reason alone on failure.
Result<DecodedText> Decode(std::string_view bytes) {
  // Tested here as well as in ReadTextFrom(), because DecodeText() comes straight to this
  // function.
  if (bytes.size() > kMaxImportBytes) return Error{TooLarge(bytes.size())};
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) return Error{HoldsNul(nul)};
  DecodedText decoded;
  std::string_view body = bytes;
  if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
  if (IsValidUtf8(body)) {
    // The sizes differ only when a byte order mark was removed above.
    decoded.encoding = body.size() != bytes.size() ? TextEncoding::kUtf8WithBom : TextEncoding::kUtf8;
    decoded.text.reserve(body.size());
    AppendWithLf(decoded.text, body);
  } else {
    // Latin-1 reads every byte. A byte order mark still says where the
    // text starts, rather than becoming three odd letters on line one.
    decoded.encoding = TextEncoding::kLatin1;
    decoded.text.reserve(body.size() + body.size() / 8);
    AppendLatin1AsUtf8(decoded.text, body);
  }
  return decoded;
}

}  // namespace

Result<DecodedText> DecodeText(std::string_view bytes, std::string_view name) {
  Result<DecodedText> decoded = Decode(bytes);
  if (!decoded) return CannotRead(name, decoded.error().message);
  return decoded;
}

Result<DecodedText> ReadTextFrom(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Error{std::strerror(errno)};
  if (S_ISDIR(info.st_mode)) return Error{"it is a folder"};
  // Refuses a large regular file before any of it is read. Other kinds are held to the limit in
  // the loop below.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes)
    return Error{TooLarge(static_cast<std::uint64_t>(info.st_size))};
  std::string bytes;
  if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (got == 0) break;
    const auto size = static_cast<std::size_t>(got);
    // A binary stream such as /dev/zero is refused at its first NUL, and a
    // pipe or a file that grows while read is stopped at the limit.
    if (const void* nul = std::memchr(buffer, '\0', size))
      return Error{HoldsNul(bytes.size() + static_cast<std::size_t>(static_cast<const char*>(nul) - buffer))};
    // Tested before the append, so `bytes` never holds more than the limit.
    if (bytes.size() + size > kMaxImportBytes) return Error{StreamTooLarge()};
    bytes.append(buffer, size);
  }
  return Decode(bytes);
}

Result<DecodedText> ReadTextFile(const std::string& path) {
  // Not blocking: opening a named pipe would otherwise wait for a writer
  // that may never come. Only regular files are read, so no read waits.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CannotRead(path, std::strerror(errno));
  struct stat info {};
  // A folder, or a failed fstat, passes on to ReadTextFrom(), which has the reason for either.
  if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    ::close(fd);
    return CannotRead(path, "it is not a file (a pipe or a device, say)");
  }
  // Read as usual from here, in case a file system takes the flag at its word.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Result<DecodedText> read = ReadTextFrom(fd);
  ::close(fd);
  if (!read) return CannotRead(path, read.error().message);
  return read;
}

bool TableReader::Next(std::vector<std::string>& fields) {
  fields.clear();
  // A line end that closes the text leaves the position at its end, so "a" and LF give one record,
  // while an empty line in the middle still gives a record with one empty field.
  if (position_ >= text_.size()) return false;
  std::string field;
  bool quoted = false;     // inside a quoted part of the field
  bool fieldStart = true;  // nothing of the field read yet
  while (position_ < text_.size()) {
    const char c = text_[position_++];
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (position_ < text_.size() && text_[position_] == '"') {
        // The second quote of a pair is consumed with the first, so it cannot close the field:
        // "a""b" in quotes reads as a"b.
        field.push_back('"');
        ++position_;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\n') {
      fields.push_back(std::move(field));
      return true;
    }
    if (c == delimiter_) {
      fields.push_back(std::move(field));
      // A moved-from string has no promised content, so it is emptied before the next field.
      field.clear();
      fieldStart = true;
      continue;
    }
    // A quote opens a quoted part only as the first character of a field; in 5" pipe it is plain
    // text.
    if (c == '"' && fieldStart) {
      quoted = true;
    } else {
      field.push_back(c);
    }
    fieldStart = false;
  }
  // The text ended without a line feed. This adds the last field, empty after a closing delimiter
  // ("a," gives two), or what an unclosed quote gathered.
  fields.push_back(std::move(field));
  return true;
}

std::optional<char> DetectDelimiter(std::string_view text) {
  constexpr std::size_t kSample = 50;
  std::optional<char> fallback;
  for (const char delimiter : {'\t', ',', ';'}) {
    TableReader reader(text, delimiter);
    std::vector<std::string> fields;
    std::size_t sampled = 0;
    std::size_t firstCount = 0;
    bool everyRowSplits = true;
    bool sameCount = true;
    while (sampled < kSample && reader.Next(fields)) {
      if (IsBlank(fields)) continue;
      // One unsplit row rules the delimiter out, even as a fallback.
      if (fields.size() < 2) {
        everyRowSplits = false;
        break;
      }
      if (sampled == 0) firstCount = fields.size();
      sameCount = sameCount && fields.size() == firstCount;
      ++sampled;
    }
    if (sampled == 0 || !everyRowSplits) continue;
    // Returns at once, so an earlier delimiter with even rows wins. For the rows "a;b,c" and
    // "d;e,f,g", comma gives 2 and 3 fields and becomes the fallback; semicolon gives 2 and 2 and
    // is returned.
    if (sameCount) return delimiter;
    if (!fallback) fallback = delimiter;
  }
  return fallback;
}

bool TablePreview::FirstRowIsHeader(std::size_t column) const {
  if (rows.size() < 2) return false;
  const std::string_view first = CellOf(rows[0], column);
  // "Amount" above "12.50" is a header; "10" above "20" is not, nor is an empty or absent first
  // cell.
  return !Trim(first).empty() && !IsNumber(first) && IsNumber(CellOf(rows[1], column));
}

TablePreview PreviewTable(std::string_view text, char delimiter, std::size_t maxRows) {
  TablePreview preview;
  preview.delimiter = delimiter;
  TableReader reader(text, delimiter);
  std::vector<std::string> fields;
  while (reader.Next(fields)) {
    ++preview.records;
    // Rows past `maxRows` are still read for the count, but a wider one among them does not raise
    // `columns`.
    if (preview.rows.size() < maxRows) {
      preview.columns = std::max(preview.columns, fields.size());
      preview.rows.push_back(fields);
    }
  }
  return preview;
}

std::string ExtractColumn(std::string_view text, char delimiter, const ColumnChoice& choice) {
  std::string lines;
  TableReader reader(text, delimiter);
  std::vector<std::string> fields;
  bool first = true;
  bool skip = choice.skipHeader;
  while (reader.Next(fields)) {
    if (skip) {
      skip = false;
      continue;
    }
    // The separator goes in before the short-record test, so a skipped cell still takes its line:
    // column 1 of "a,1", "b", "c,3" gives "1", an empty line and "3".
    if (!first) lines.push_back('\n');
    first = false;
    if (choice.column >= fields.size()) continue;
    // A quoted cell may span lines; it stays one line so that the lines
    // keep step with the records.
    const std::size_t start = lines.size();
    lines.append(fields[choice.column]);
    // Starts at the new cell, since replacing from the beginning would also turn the separators
    // between records into spaces.
    std::replace(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end(), '\n', ' ');
  }
  return lines;
}

void BreakAtLineSeparators(std::string& text) {
  constexpr std::string_view kLine = "\xE2\x80\xA8";
  constexpr std::string_view kParagraph = "\xE2\x80\xA9";
  if (text.find(kLine) == std::string::npos && text.find(kParagraph) == std::string::npos) return;
  std::string broken;
  broken.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = std::string_view(text).substr(at);
    const bool separator = rest.starts_with(kLine) || rest.starts_with(kParagraph);
    broken.push_back(separator ? '\n' : text[at]);
    // Each separator is three bytes long: two are skipped here and one by the loop.
    if (separator) at += 2;
  }
  text = std::move(broken);
}

std::string LineFeedText(std::string_view text) {
  std::string lines;
  // Enough for both passes, as neither makes the text longer.
  lines.reserve(text.size());
  AppendWithLf(lines, text);
  BreakAtLineSeparators(lines);
  return lines;
}

}  // namespace targetsum
