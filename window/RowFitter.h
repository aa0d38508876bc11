// Rows of a table as tall as their wrapped text, sized only while in sight.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTableView;

namespace targetsum {

/// Keeps the rows in sight of `table` as tall as their text, wrapped at
/// the width of its column, so that a long cell (a combination of many
/// records) reads whole. The rows are fitted again, once the events in
/// hand are handled, whenever the rows in sight, the columns' widths, the
/// viewport's size or the table's rows change. A row out of sight keeps
/// the height it had until it comes into sight: fitting all of them would
/// cost seconds at 100,000 rows at each step of a window resize, while
/// the rows in sight take well under a millisecond. A failure is handed to
/// `report`. Lives as a child of `table`.
class RowFitter final : public QObject {
 public:
  RowFitter(QTableView& table, std::function<void(const QString&)> report);

  /// Fits the rows in sight now.
  void Fit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();

  QTableView& table_;
  std::function<void(const QString&)> report_;
  QObject* viewport_ = nullptr;  // the table's, whose resizes are watched
  QTimer timer_;
  bool keepEnd_ = false;
};

}  // namespace targetsum
