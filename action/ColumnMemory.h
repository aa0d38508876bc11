// Which column of a table to take: the guess for a table not met before,
// and the choices remembered per layout while the program runs.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "action/TextImport.h"

namespace targetsum {

/// True when some column's first row names it (TablePreview::FirstRowIsHeader).
[[nodiscard]] bool HasHeader(const TablePreview& preview);

/// The key under which a table's choice is remembered. Tables with the
/// same delimiter, width and (where there is one) header row count as one
/// layout: the column chosen for one fits the others.
[[nodiscard]] std::string LayoutKey(const TablePreview& preview);

/// The column most of whose shown cells are numbers; of those alike, the
/// one with the most decimal amounts (invoice numbers beside their
/// amounts: the amounts); the first on a full tie or when none holds a
/// number.
[[nodiscard]] std::size_t MostlyNumbers(const TablePreview& preview);

/// The column taken from each layout met so far, and the last one chosen.
class ColumnMemory {
 public:
  /// The choice made before for the layout of `preview`; nullopt for a
  /// layout not met yet, which must be asked about.
  [[nodiscard]] std::optional<ColumnChoice> Known(const TablePreview& preview) const;

  /// What to offer for a layout not met yet: the last column chosen when
  /// the table has it and it holds a number there, else the column of
  /// numbers; the header is left out when that column's first row names it.
  [[nodiscard]] ColumnChoice Suggest(const TablePreview& preview) const;

  /// Remembers `choice` for the layout of `preview` and as the last choice.
  void Remember(const TablePreview& preview, const ColumnChoice& choice);

 private:
  std::map<std::string, ColumnChoice> byLayout_;
  std::optional<ColumnChoice> last_;
};

}  // namespace targetsum
