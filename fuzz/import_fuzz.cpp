// The file and paste import on random bytes: decoding, the delimiter, the
// column guess and its memory, and the column taken. No crash, and the
// lines taken are the chosen column's cells, one per record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "action/ColumnMemory.h"
#include "action/TextImport.h"

namespace {

using namespace targetsum;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "import fuzz: %s\n", what);
  std::abort();
}

std::size_t Count(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// Checks one table read under `delimiter` and the choice made for it.
void CheckTable(std::string_view text, char delimiter, ColumnMemory& memory) {
  const TablePreview preview = PreviewTable(text, delimiter, 20);
  if (preview.rows.size() > 20 || preview.rows.size() > preview.records) Fail("preview larger than the table");
  const std::optional<ColumnChoice> known = memory.Known(preview);
  const ColumnChoice choice = known ? *known : memory.Suggest(preview);
  if (!known && preview.columns > 0 && choice.column >= preview.columns) Fail("suggested a column the table lacks");
  if (!known && choice.skipHeader != preview.FirstRowIsHeader(choice.column)) Fail("header guess disagrees");
  memory.Remember(preview, choice);
  if (memory.Known(preview) != choice) Fail("a remembered choice is not known again");
  if (LayoutKey(preview) != LayoutKey(PreviewTable(text, delimiter, 20))) Fail("layout key not stable");

  const std::string column = ExtractColumn(text, delimiter, choice);
  const std::size_t taken = preview.records - (choice.skipHeader && preview.records > 0 ? 1 : 0);
  if (taken == 0 ? !column.empty() : Count(column, '\n') != taken - 1) Fail("not one line per record");
  // The first lines are the cells the preview shows, a line end in a cell made a blank.
  std::size_t at = 0;
  for (std::size_t row = choice.skipHeader ? 1 : 0; row < preview.rows.size(); ++row) {
    std::string cell(CellOf(preview.rows[row], choice.column));
    std::replace(cell.begin(), cell.end(), '\n', ' ');
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
    // A deliberate misreading, built only to prove that a finding fails CI.
    if (delimiter == ';' && preview.columns >= 4) cell += 'x';
#endif
    const std::size_t end = std::min(column.find('\n', at), column.size());
    if (std::string_view(column).substr(at, end - at) != cell) Fail("a line is not its record's cell");
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const Result<DecodedText> decoded = DecodeText(input, "fuzz.csv");
  if (!decoded) {
    if (input.find('\0') == std::string_view::npos) Fail("refused text without a NUL byte");
    return 0;
  }
  const std::string& text = decoded->text;
  if (!IsValidUtf8(text) || text.find('\r') != std::string::npos) Fail("decoded text not UTF-8 with LF ends");

  ColumnMemory memory;
  if (const std::optional<char> delimiter = DetectDelimiter(text)) {
    CheckTable(text, *delimiter, memory);
    CheckTable(text, *delimiter, memory);  // the second time from memory
  }
  // Every delimiter, table or not, gives one line per record.
  for (const char delimiter : {'\t', ',', ';'}) CheckTable(text, delimiter, memory);
  return 0;
}
