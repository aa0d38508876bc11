// Reading data lines from files and spreadsheet text: decoding, line ends,
// and picking one column out of CSV or TSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace targetsum {

/// The largest file taken as data, 100 MB: far more numbers than anyone
/// types, small enough that reading it cannot run the machine dry.
inline constexpr std::uint64_t kMaxImportBytes = std::uint64_t{100} << 20;

/// How a file's bytes were read.
enum class TextEncoding {
  kUtf8,         // valid UTF-8 without a byte order mark
  kUtf8WithBom,  // valid UTF-8 after a byte order mark, which is dropped
  kLatin1,       // not valid UTF-8, so every byte is one Latin-1 character
};

/// A file's text as UTF-8 with every line end (CR LF, CR or LF) made LF.
struct DecodedText {
  std::string text;
  TextEncoding encoding = TextEncoding::kUtf8;
};

/// Decodes `bytes`, the contents of the file called `name`. Fails with a
/// message naming the file when the bytes are more than kMaxImportBytes or
/// hold a NUL byte (a binary or UTF-16 file).
[[nodiscard]] Result<DecodedText> DecodeText(std::string_view bytes, std::string_view name);

/// Reads and decodes the file at `path`. Fails with a message naming the
/// file when it cannot be read, is a folder, a pipe or a device (which
/// could keep a reader waiting for ever), is larger than kMaxImportBytes
/// or holds a NUL byte. The file is only read.
[[nodiscard]] Result<DecodedText> ReadTextFile(const std::string& path);

/// Reads all of the open descriptor `fd` (a file, a pipe, a device) and
/// decodes it, as ReadTextFile does; `fd` stays open. A refusal's message
/// is the reason alone, to follow the caller's own words, such as "it is a
/// folder" or "it holds a NUL byte (at byte 1), so it is not a text file in
/// UTF-8 or Latin-1"; a stream is refused at its first NUL byte or as soon
/// as it passes kMaxImportBytes, so an endless one is never held.
[[nodiscard]] Result<DecodedText> ReadTextFrom(int fd);

/// Makes the Unicode line and paragraph separators (U+2028, U+2029) in
/// the UTF-8 `text` line feeds: they break lines in Qt's own text areas
/// too, so "5\u2028 6" is two lines.
void BreakAtLineSeparators(std::string& text);

/// Outside UTF-8 text (a paste, a drop) with every line end made LF: CR
/// LF, a lone CR, and the separators above.
[[nodiscard]] std::string LineFeedText(std::string_view text);

/// True when `bytes` is well-formed UTF-8: shortest forms only, no
/// surrogates, nothing above U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view bytes) noexcept;

/// Splits `text` (LF line ends) into its records under `delimiter`, the
/// CSV way: a field that starts with a double quote runs to the next lone
/// quote, may hold delimiters and line ends, and has "" for one quote.
/// Text after a closing quote belongs to the same field; an unclosed quote
/// runs to the end. A final line end adds no empty record.
class TableReader {
 public:
  TableReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  /// Reads the next record into `fields` (replacing what it held); returns
  /// false, with `fields` emptied, when there is none left.
  [[nodiscard]] bool Next(std::vector<std::string>& fields);

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  char delimiter_;
};

/// True when `cell`, trimmed, is an amount with a decimal point as the
/// complete search reads one: a sign or none, then digits with a point
/// among them and a digit on at least one side (12.50, -3.2, .5, 7.).
[[nodiscard]] bool IsDecimalAmount(std::string_view cell);

/// True when `cell`, trimmed, is a whole number as Do It reads one, or a
/// decimal amount as the complete search reads one: either makes a column
/// of amounts, and a header above it.
[[nodiscard]] bool IsNumber(std::string_view cell);

/// The cell of `row` in `column`; empty when the row is too short for it.
[[nodiscard]] inline std::string_view CellOf(const std::vector<std::string>& row, std::size_t column) {
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

/// The delimiter under which `text` reads as a table of two or more
/// columns: every non-blank record among the first few dozen has at least
/// two fields. Tab is tried first, then comma, then semicolon; one giving
/// the same field count on every sampled record beats one that does not.
/// Returns nullopt for a plain list of lines.
[[nodiscard]] std::optional<char> DetectDelimiter(std::string_view text);

/// The first records of a table, for showing before a column is chosen.
struct TablePreview {
  char delimiter = ',';
  std::vector<std::vector<std::string>> rows;  // at most the rows asked for
  std::size_t columns = 0;                     // the most fields in any row shown
  std::size_t records = 0;                     // records in the whole text

  /// Whether the first row names the columns rather than holding data:
  /// its cell in `column` is not a number while the next row's is.
  [[nodiscard]] bool FirstRowIsHeader(std::size_t column) const;
};

/// Reads the first `maxRows` records of `text` under `delimiter`, and counts all.
[[nodiscard]] TablePreview PreviewTable(std::string_view text, char delimiter, std::size_t maxRows);

/// Which column of a table holds the numbers.
struct ColumnChoice {
  std::size_t column = 0;  // 0-based
  bool skipHeader = false;
  friend bool operator==(const ColumnChoice&, const ColumnChoice&) = default;
};

/// The cells of `choice.column`, one line each and joined by LF, without
/// the first record when `choice.skipHeader`. A record too short for the
/// column gives an empty line, so the lines keep the records' order.
[[nodiscard]] std::string ExtractColumn(std::string_view text, char delimiter, const ColumnChoice& choice);

}  // namespace targetsum
