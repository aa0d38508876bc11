#include "action/ColumnMemory.h"

#include <utility>

#include "base/Text.h"

namespace targetsum {

bool HasHeader(const TablePreview& preview) {
  for (std::size_t column = 0; column < preview.columns; ++column)
    if (preview.FirstRowIsHeader(column)) return true;
  return false;
}

std::string LayoutKey(const TablePreview& preview) {
  std::string key(1, preview.delimiter);
  key += Decimal(static_cast<std::int64_t>(preview.columns));
  if (HasHeader(preview)) {
    for (const std::string& cell : preview.rows.front()) {
      key.push_back('\x1f');
      key += cell;
    }
  }
  return key;
}

namespace {

// The shown cells of `column` that are numbers, and of those the decimal amounts.
std::pair<std::size_t, std::size_t> NumberCounts(const TablePreview& preview, std::size_t column) {
  std::pair<std::size_t, std::size_t> counts{0, 0};
  for (const auto& row : preview.rows) {
    counts.first += IsNumber(CellOf(row, column)) ? 1 : 0;
    counts.second += IsDecimalAmount(CellOf(row, column)) ? 1 : 0;
  }
  return counts;
}

}  // namespace

std::size_t MostlyNumbers(const TablePreview& preview) {
  std::size_t best = 0;
  std::pair<std::size_t, std::size_t> bestCounts{0, 0};
  for (std::size_t column = 0; column < preview.columns; ++column) {
    const std::pair<std::size_t, std::size_t> counts = NumberCounts(preview, column);
    if (counts > bestCounts) best = column, bestCounts = counts;
  }
  return best;
}

std::optional<ColumnChoice> ColumnMemory::Known(const TablePreview& preview) const {
  if (const auto known = byLayout_.find(LayoutKey(preview)); known != byLayout_.end()) return known->second;
  return std::nullopt;
}

ColumnChoice ColumnMemory::Suggest(const TablePreview& preview) const {
  ColumnChoice suggested;
  // (A last column holding no number here belongs to another layout: the
  // currency beside a tab export's amounts, where a semicolon export had
  // its amounts.)
  const bool lastFits = last_ && last_->column < preview.columns && NumberCounts(preview, last_->column).first > 0;
  suggested.column = lastFits ? last_->column : MostlyNumbers(preview);
  suggested.skipHeader = preview.FirstRowIsHeader(suggested.column);
  return suggested;
}

void ColumnMemory::Remember(const TablePreview& preview, const ColumnChoice& choice) {
  byLayout_[LayoutKey(preview)] = choice;
  last_ = choice;
}

}  // namespace targetsum
