// The dialog that shows the first rows of a table and asks which column
// holds the numbers.
#pragma once

#include <QDialog>

#include "action/TextImport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace targetsum {

/// Shows the first rows of a table and asks which column holds the numbers.
class ColumnDialog final : public QDialog {
  Q_OBJECT

 public:
  ColumnDialog(const TablePreview& preview, const ColumnChoice& suggested, QWidget* parent);

  /// The column and header setting shown now.
  [[nodiscard]] ColumnChoice Choice() const;

 private:
  // Sizes the table to show its rows whole.
  void FitTable();
  void ShowColumn(int column);
  // The records shown of all, the header row left out when it is ticked.
  void ShowCounts();

  const TablePreview& preview_;
  QComboBox* columns_ = nullptr;
  QCheckBox* header_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* counts_ = nullptr;
};

}  // namespace targetsum
