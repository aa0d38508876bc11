#include "window/RowFitter.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <utility>

#include "window/EventGuard.h"

namespace targetsum {

RowFitter::RowFitter(QTableView& table, std::function<void(const QString&)> report)
    : QObject(&table), table_(table), report_(std::move(report)) {
  table_.setWordWrap(true);
  // One fit for a burst of changes: a window resize moves every column.
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, [this] {
    RunGuarded([this] { Fit(); }, report_,
               {QStringLiteral("Out of memory: some rows could not be fitted to their text."),
                QStringLiteral("Unexpected failure: some rows could not be fitted to their text.")});
  });
  connect(table_.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowFitter::Schedule);
  connect(table_.horizontalScrollBar(), &QScrollBar::valueChanged, this, &RowFitter::Schedule);
  connect(table_.horizontalHeader(), &QHeaderView::sectionResized, this, &RowFitter::Schedule);
  // A table widget keeps its model; a row count, a cell's text or a sort
  // changes the rows in sight.
  QAbstractItemModel* model = table_.model();
  connect(model, &QAbstractItemModel::rowsInserted, this, &RowFitter::Schedule);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &RowFitter::Schedule);
  connect(model, &QAbstractItemModel::dataChanged, this, &RowFitter::Schedule);
  connect(model, &QAbstractItemModel::layoutChanged, this, &RowFitter::Schedule);
  connect(model, &QAbstractItemModel::modelReset, this, &RowFitter::Schedule);
  viewport_ = table_.viewport();
  viewport_->installEventFilter(this);
}

void RowFitter::Schedule() {
  // Filling a table changes every cell: the fit waits for the last.
  if (!timer_.isActive()) timer_.start();
}

void RowFitter::Fit() {
  QScrollBar& bar = *table_.verticalScrollBar();
  const int height = table_.viewport()->height();
  const int rows = table_.model()->rowCount(table_.rootIndex());
  // The rows grown at the end of the table pushed the last of them out of
  // sight; the table has since taken in their heights, so the end is
  // scrolled to again.
  if (keepEnd_) {
    keepEnd_ = false;
    bar.setValue(bar.maximum());
  }
  const auto fit = [this](int row) {
    const int before = table_.rowHeight(row);
    table_.resizeRowToContents(row);
    return table_.rowHeight(row) != before;
  };
  if (bar.maximum() > 0 && bar.value() == bar.maximum()) {
    // At the end (Ctrl+End): the last rows stay in sight as they grow.
    bool grew = false;
    for (int row = rows - 1, filled = 0; row >= 0 && filled < height; --row) {
      if (table_.isRowHidden(row)) continue;
      grew = fit(row) || grew;
      filled += table_.rowHeight(row);
    }
    if (grew) {
      keepEnd_ = true;
      Schedule();
    }
    return;
  }
  // From the top row down: rows above it are not touched, so it stays
  // where it is; each fitted row moves the next, so the bottom is read anew.
  const QModelIndex current = table_.currentIndex();
  int row = std::max(0, table_.rowAt(0));
  const int top = row;
  for (; row < rows; ++row) {
    if (table_.isRowHidden(row)) continue;
    (void)fit(row);
    if (table_.rowViewportPosition(row) + table_.rowHeight(row) >= height) break;
  }
  // The current row, moved to with the keys, stays whole in sight.
  if (current.isValid() && current.row() > top && current.row() <= row &&
      table_.rowViewportPosition(current.row()) + table_.rowHeight(current.row()) > height)
    table_.scrollTo(current);
}

bool RowFitter::eventFilter(QObject* watched, QEvent* event) {
  // (The type first, and the viewport as it was kept: while the table is
  // destroyed its viewport still sends events, and the table is no longer
  // a scroll area to ask.)
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == viewport_) Schedule();
  return QObject::eventFilter(watched, event);
}

}  // namespace targetsum
