// A read-only text area that shows a LineStore and lays out only the lines
// in sight, so that millions of lines show and scroll at once.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>

#include "window/LineStore.h"

namespace targetsum {

/// Shows its lines with a keyboard caret and a selection, as a read-only
/// text area does: arrows, Home, End, Page Up and Down, Ctrl+Home and
/// Ctrl+End move, Shift with them selects, a double click selects a word,
/// Ctrl+A selects all and Ctrl+C copies. Scrolls horizontally by columns,
/// so the end of every line can be reached.
class LineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LineView(QWidget* parent = nullptr);

  /// The lines shown. The view reads them; call Refresh() after changing them.
  [[nodiscard]] LineStore& Lines() { return lines_; }
  [[nodiscard]] const LineStore& Lines() const { return lines_; }

  /// Updates the scroll ranges and repaints after the lines changed. After
  /// a Clear() of the lines it also drops the selection and the caret and
  /// scrolls back to the top.
  void Refresh();

  /// The selected text, lines joined by LF; empty when nothing is selected.
  [[nodiscard]] QString SelectedText() const;
  /// True when some text is selected.
  [[nodiscard]] bool HasSelection() const;
  void SelectAll();
  /// Puts the selection on the clipboard. A selection of more than the
  /// copy limit is refused through the message handler and the clipboard
  /// keeps what it had: a trace can be far larger than any clipboard.
  void CopySelection() const;

  /// The most bytes of text a copy takes (256 MB unless set; tests lower it).
  static constexpr std::uint64_t kCopyLimit = std::uint64_t{256} << 20;
  void SetCopyLimit(std::uint64_t bytes) { copyLimit_ = bytes; }
  /// Where a refused copy is explained.
  void SetMessageHandler(std::function<void(const QString&)> handler) { showMessage_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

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
  [[nodiscard]] int LineLength(int line) const;
  [[nodiscard]] int VisibleLines() const;
  [[nodiscard]] Position Clamped(Position position) const;
  // Moves the caret for a navigation key; false when `event` is none.
  bool MoveCaret(const QKeyEvent* event);
  void EnsureCaretVisible();
  void UpdateScrollBars();

  // The bytes of the selection as text, counting stops once past `limit`.
  [[nodiscard]] std::uint64_t SelectedBytes(std::uint64_t limit) const;

  LineStore lines_;
  std::uint64_t copyLimit_ = kCopyLimit;
  std::function<void(const QString&)> showMessage_;
  std::uint64_t seenClears_ = 0;
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
};

}  // namespace targetsum
