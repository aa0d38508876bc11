// The dialog that shows the first rows of a table and asks which column
// holds the numbers.
#pragma once

#include <QDialog>

#include "action/TextImport.h"

class QCheckBox;
class QComboBox;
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
  void ShowColumn(int column);

  const TablePreview& preview_;
  QComboBox* columns_ = nullptr;
  QCheckBox* header_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace targetsum
