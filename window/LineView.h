// A read-only text area that shows a LineStore and lays out only the lines
// in sight, so that millions of lines show and scroll at once.
#pragma once

#include <QAbstractScrollArea>

#include "search/LineStore.h"

namespace targetsum {

class LineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LineView(QWidget* parent = nullptr);

  /// The lines shown. The view reads them; call Refresh() after changing them.
  [[nodiscard]] LineStore& Lines() { return lines_; }
  [[nodiscard]] const LineStore& Lines() const { return lines_; }

  /// Updates the scroll ranges and repaints after the lines changed.
  void Refresh();

  /// The selected text, lines joined by LF; empty when nothing is selected.
  [[nodiscard]] QString SelectedText() const;
  void SelectAll();
  void CopySelection() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Position {
    int line = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  [[nodiscard]] Position PositionAt(const QPoint& point) const;
  [[nodiscard]] int LineHeight() const;
  [[nodiscard]] int CharWidth() const;
  void UpdateScrollBars();

  LineStore lines_;
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
};

}  // namespace targetsum
