// A text area that shows a LineStore, a trace model or an editable text
// and lays out only the lines in sight, so that millions of lines show and
// scroll at once.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <functional>

#include "search/TraceModel.h"
#include "action/EditableLines.h"
#include "action/LineStore.h"

class QMenu;

namespace targetsum {

/// Shows its lines with a keyboard caret and a selection, as a read-only
/// text area does (or, made editable, as an editable one): arrows, Home, End, Page Up and Down, Ctrl+Home and
/// Ctrl+End move, Shift with them selects, a double click selects a word,
/// Ctrl+A selects all and Ctrl+C copies. Scrolls horizontally by columns,
/// so the end of every line can be reached.
class LineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  /// Pixels between the view's left edge and the first column of its lines.
  static constexpr int kLeftMargin = 2;

  explicit LineView(QWidget* parent = nullptr);

  /// The lines the view holds. The view reads them; call Refresh() after
  /// changing them. A Clear() of them also ends a trace shown by ShowTrace.
  [[nodiscard]] LineStore& Lines() { return lines_; }
  [[nodiscard]] const LineStore& Lines() const { return lines_; }

  /// Makes the view an editable text area over `EditableText()`, which it
  /// then shows instead of Lines(): typing, Backspace, Delete, Enter,
  /// Cut, Paste, Undo and Redo change it at the caret or the selection.
  /// Filling it costs what filling a line store costs, so a million lines
  /// show at once.
  void SetEditable(bool editable);
  [[nodiscard]] bool IsEditable() const { return editable_ != nullptr; }
  /// The edited text; requires IsEditable(). Call Refresh() after
  /// changing it other than through the view.
  [[nodiscard]] EditableLines& EditableText() { return *editable_; }
  [[nodiscard]] const EditableLines& EditableText() const { return *editable_; }
  /// Replaces the edited text by `text` (lines at LF), as one step of Undo,
  /// with the caret at the start.
  void ReplaceAll(std::string_view text);
  /// Replaces the edited text by `text` as ReplaceAll does, but as a fresh
  /// start: every step of Undo is forgotten.
  void LoadText(std::string_view text);
  /// Replaces the selection, or inserts at the caret, `text` (lines at LF),
  /// as one step of Undo, with the caret after it. Nothing when read-only.
  void InsertText(std::string_view text) { Insert(text, false); }
  /// While read-only, an editable view changes through none of its keys.
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  void Undo();
  void Redo();
  /// Inserts the clipboard's text as InsertText does.
  void Paste();
  /// Puts the caret, with nothing selected, at the place nearest `point`
  /// of the viewport.
  void SetCaretAt(const QPoint& point);
  /// The caret's rectangle in viewport coordinates.
  [[nodiscard]] QRect CaretRect() const;
  /// True when nothing follows the selection, or the caret, on its line.
  [[nodiscard]] bool AtLineEnd() const;
  /// The view's context menu, for the caller to own, extend and show; its
  /// entries are named as in Qt's text menus ("edit-paste", ...).
  [[nodiscard]] QMenu* CreateContextMenu();

  /// Shows the lines of `model` in place of the held ones, from the top
  /// with nothing selected; the model's lines render as they come into
  /// sight, so a trace of billions of lines shows at once.
  void ShowTrace(std::shared_ptr<const TraceModel> model);

  /// The lines shown, held or a trace's.
  [[nodiscard]] std::int64_t LineCount() const;
  /// Line `line` of those shown; may point into `scratch`.
  [[nodiscard]] std::string_view LineAt(std::int64_t line, std::string& scratch) const;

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
  /// Returns whether the selection is on the clipboard.
  bool CopySelection() const;
  /// Copies the selection and then deletes it (only the copy where the view
  /// is read-only or not editable); a selection whose copy is refused stays.
  void Cut();

  /// The most bytes of text a copy takes (256 MB unless set; tests lower it).
  static constexpr std::uint64_t kCopyLimit = std::uint64_t{256} << 20;
  void SetCopyLimit(std::uint64_t bytes) { copyLimit_ = bytes; }
  /// Where a refused copy is explained.
  void SetMessageHandler(std::function<void(const QString&)> handler) { showMessage_ = std::move(handler); }
  /// Where a failure of a key, a click, a drop, a menu entry or a paint of
  /// the view is reported (an allocation that failed, say), so that none
  /// unwinds through Qt; a paint's is reported once, after it. An edit
  /// that fails changes no line.
  void SetFailureHandler(std::function<void(const QString&)> handler) { showFailure_ = std::move(handler); }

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
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Position {
    std::int64_t line = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  [[nodiscard]] Position PositionAt(const QPoint& point) const;
  // Where column `column` of line `text` is drawn, when drawing starts at
  // column `first`; columns left of `first` are left of the margin.
  [[nodiscard]] int XOf(std::string_view text, int first, int column) const;
  // The column of `text` nearest to `x`, drawing from column `first`.
  [[nodiscard]] int ColumnAt(std::string_view text, int first, int x) const;
  // The first column drawn of `text`: the bar's column, or the start of the
  // character it falls in.
  [[nodiscard]] int FirstDrawn(std::string_view text) const;
  [[nodiscard]] int LineHeight() const;
  [[nodiscard]] int CharWidth() const;
  // Line `line` in a buffer of the view's, valid until the next call.
  [[nodiscard]] std::string_view Text(std::int64_t line) const;
  [[nodiscard]] int LineLength(std::int64_t line) const;
  // Scrolls so that `line` is the first in sight.
  void SetTop(std::int64_t line);
  void BarMoved(int value);
  // Back to the top, nothing selected.
  void ResetPlace();
  [[nodiscard]] int VisibleLines() const;
  [[nodiscard]] Position Clamped(Position position) const;
  // Moves the caret for a navigation key; false when `event` is none.
  bool MoveCaret(const QKeyEvent* event);
  void EnsureCaretVisible();
  void UpdateScrollBars();

  // The bytes of the selection as text, counting stops once past `limit`.
  [[nodiscard]] std::uint64_t SelectedBytes(std::uint64_t limit) const;

  // The most steps the vertical bar is given.
  static constexpr std::int64_t kBarRange = std::int64_t{1} << 30;

  // Runs an event's or a menu entry's work, handing a failure to the
  // failure handler.
  void Guarded(const std::function<void()>& work);
  void KeyPressed(QKeyEvent* event);
  // Draws the lines in sight (a trace's lines are made as they are read,
  // and may fail to allocate).
  void Paint();
  void Dropped(QDropEvent* event);
  void DoubleClicked(QMouseEvent* event);
  // A menu entry named `name` that runs `work`, guarded.
  QAction* AddGuardedAction(QMenu& menu, const QString& text, const QString& name, std::function<void()> work);

  // InsertText; `typing` joins the last typed step where it goes on.
  void Insert(std::string_view text, bool typing);
  // Edits of an editable view; false when there is nothing to change.
  bool EditKey(QKeyEvent* event);
  // After an edit: the caret at `caret`, nothing selected, in sight.
  void Edited(Position caret);

  LineStore lines_;
  std::unique_ptr<EditableLines> editable_;
  bool readOnly_ = false;
  std::shared_ptr<const TraceModel> model_;
  mutable std::string scratch_;
  std::int64_t top_ = 0;  // the first line in sight
  std::uint64_t copyLimit_ = kCopyLimit;
  std::function<void(const QString&)> showMessage_;
  std::function<void(const QString&)> showFailure_;
  std::uint64_t seenClears_ = 0;
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
  // A failed paint has been reported, and no paint has succeeded since.
  bool paintFailureReported_ = false;
};

}  // namespace targetsum
