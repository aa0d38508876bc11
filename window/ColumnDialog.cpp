/*
 * Fills a combo box, a header tick box and a read-only table from a TablePreview, and returns the
 * user's setting as a ColumnChoice. The combo box holds the chosen column: a click on a cell or
 * column title only sets its index, and that change selects the table's column and sets the tick
 * box anew. A changed tick refreshes the counts below the table. The preview is kept by reference,
 * so it must outlive the dialog.
 */
#include "window/ColumnDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "action/ColumnMemory.h"
#include "base/Text.h"
#include "window/QtControls.h"

namespace targetsum {

ColumnDialog::ColumnDialog(const TablePreview& preview, const ColumnChoice& suggested, QWidget* parent)
    : QDialog(parent), preview_(preview) {
  setObjectName(QStringLiteral("ColumnDialog"));
  setWindowTitle(kProgramName);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Which column holds the numbers?")));

  columns_ = new QComboBox;
  columns_->setObjectName(QStringLiteral("ColumnBox"));
  // Decides only whether names are added to the combo box, not the tick box: with a header, a
  // first cell "Amount" gives "Column 2 (Amount)", while a blank one leaves "Column 2".
  const bool header = HasHeader(preview);
  for (std::size_t column = 0; column < preview.columns; ++column) {
    QString name = tr("Column %1").arg(column + 1);
    const std::string_view first = preview.rows.empty() ? std::string_view() : CellOf(preview.rows.front(), column);
    if (header && !Trim(first).empty()) name += QStringLiteral(" (%1)").arg(ToQString(Trim(first)));
    columns_->addItem(name);
  }
  layout->addWidget(columns_);

  header_ = new QCheckBox(tr("The first row names the columns: leave it out"));
  header_->setObjectName(QStringLiteral("HeaderBox"));
  layout->addWidget(header_);

  table_ = new QTableWidget(static_cast<int>(preview.rows.size()), static_cast<int>(preview.columns));
  table_->setObjectName(QStringLiteral("PreviewTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectColumns);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (std::size_t row = 0; row < preview.rows.size(); ++row)
    for (std::size_t column = 0; column < preview.rows[row].size(); ++column)
      table_->setItem(static_cast<int>(row), static_cast<int>(column),
                      new QTableWidgetItem(ToQString(preview.rows[row][column])));
  table_->resizeColumnsToContents();
  FitTable();
  layout->addWidget(table_);

  counts_ = new QLabel;
  counts_->setObjectName(QStringLiteral("ShownRecords"));
  layout->addWidget(counts_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // A suggested column outside the preview falls back to the first: 5 of 3 columns gives 0.
  const int start = suggested.column < preview.columns ? static_cast<int>(suggested.column) : 0;
  columns_->setCurrentIndex(start);
  table_->selectColumn(start);
  // Set before the signals are connected: ShowColumn would replace the suggested tick with its own
  // finding for the column. Hence the column is selected and the counts are shown by direct calls
  // here.
  header_->setChecked(suggested.skipHeader);
  ShowCounts();
  connect(header_, &QCheckBox::toggled, this, &ColumnDialog::ShowCounts);
  connect(columns_, &QComboBox::currentIndexChanged, this, &ColumnDialog::ShowColumn);
  connect(table_, &QTableWidget::cellClicked, this, [this](int, int column) { columns_->setCurrentIndex(column); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { columns_->setCurrentIndex(column); });
}

// Room for every column of the rows shown and for ten of them, within most
// of the screen: at its own size the table showed four rows of two or
// three columns, and scrolled the first out of sight to reach the amounts.
void ColumnDialog::FitTable() {
  constexpr int kRowsInSight = 10;
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const QSize most = screen != nullptr ? screen->availableGeometry().size() * 3 / 4 : QSize(800, 600);
  const int frame = 2 * table_->frameWidth();
  const int bar = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
  // Uses the column widths as they stand, so the columns must be fitted to their contents first.
  const int width = table_->verticalHeader()->sizeHint().width() + table_->horizontalHeader()->length() + frame + bar;
  int rows = 0;
  for (int row = 0; row < std::min(table_->rowCount(), kRowsInSight); ++row) rows += table_->rowHeight(row);
  const int height = table_->horizontalHeader()->sizeHint().height() + rows + frame + bar;
  // Width may reach three quarters of the screen, height half of that: 1080 pixels give 810, then
  // 405.
  table_->setMinimumSize(std::min(width, most.width()), std::min(height, most.height() / 2));
}

void ColumnDialog::ShowColumn(int column) {
  // The combo box reports -1 when it has no current item, which the cast below would turn into a
  // huge column.
  if (column < 0) return;
  table_->selectColumn(column);
  header_->setChecked(preview_.FirstRowIsHeader(static_cast<std::size_t>(column)));
}

void ColumnDialog::ShowCounts() {
  // Without rows nothing is subtracted, so the count cannot wrap below zero. With 20 rows of 500
  // records and the box ticked, 19 of 499 are shown.
  const std::size_t header = header_->isChecked() && !preview_.rows.empty() ? 1 : 0;
  const std::size_t shown = preview_.rows.size() - header;
  const std::size_t records = preview_.records - header;
  counts_->setText(shown < records ? tr("The first %1 of %2 records are shown.").arg(shown).arg(records)
                                   : tr("All %1 records are shown.").arg(records));
}

ColumnChoice ColumnDialog::Choice() const {
  // An empty combo box has index -1, which becomes column 0.
  return ColumnChoice{static_cast<std::size_t>(std::max(0, columns_->currentIndex())), header_->isChecked()};
}

}  // namespace targetsum
