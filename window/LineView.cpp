#include "window/LineView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "base/Text.h"

namespace targetsum {
namespace {

constexpr int kLeftMargin = 2;

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_';
}

}  // namespace

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
}

int LineView::LineHeight() const { return std::max(1, fontMetrics().height()); }
int LineView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }
int LineView::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

int LineView::LineLength(int line) const {
  return static_cast<int>(std::min<std::size_t>(lines_.View(line).size(), INT_MAX));
}

LineView::Position LineView::Clamped(Position position) const {
  if (lines_.Count() == 0) return Position{};
  position.line = std::clamp(position.line, 0, lines_.Count() - 1);
  position.column = std::clamp(position.column, 0, LineLength(position.line));
  return position;
}

void LineView::Refresh() {
  if (lines_.Clears() != seenClears_) {
    // What was selected is gone with the old lines.
    seenClears_ = lines_.Clears();
    anchor_ = cursor_ = Position{};
    selecting_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  } else {
    anchor_ = Clamped(anchor_);
    cursor_ = Clamped(cursor_);
  }
  UpdateScrollBars();
  viewport()->update();
}

// The vertical bar counts lines and the horizontal one columns, so neither
// runs out of range before the longest line's end.
void LineView::UpdateScrollBars() {
  const int visibleLines = VisibleLines();
  verticalScrollBar()->setPageStep(visibleLines);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setRange(0, std::max(0, lines_.Count() - visibleLines));
  const int visibleColumns = std::max(1, (viewport()->width() - kLeftMargin) / CharWidth());
  const auto longest = static_cast<int>(std::min<std::size_t>(lines_.LongestLine(), INT_MAX - 1));
  horizontalScrollBar()->setPageStep(visibleColumns);
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, std::max(0, longest + 1 - visibleColumns));
}

void LineView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LineView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Refresh();
}

void LineView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LineView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void LineView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const int lineHeight = LineHeight();
  const int charWidth = CharWidth();
  const int first = verticalScrollBar()->value();
  const int visible = viewport()->height() / lineHeight + 2;
  const int last = std::min(lines_.Count(), first + visible);
  const int firstColumn = horizontalScrollBar()->value();
  const int columns = viewport()->width() / charWidth + 2;
  // Column c is drawn at x(c); only columns from firstColumn on are in sight.
  const auto x = [&](int column) {
    const long long offset = static_cast<long long>(column) - firstColumn;
    return kLeftMargin + static_cast<int>(std::clamp<long long>(offset, -1, columns + 1) * charWidth);
  };
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const QPalette& colors = palette();
  for (int line = first; line < last; ++line) {
    const int y = (line - first) * lineHeight;
    const std::string_view text = lines_.View(line);
    const int length = LineLength(line);
    if (from != to && line >= from.line && line <= to.line) {
      const int start = line == from.line ? from.column : 0;
      const int end = line == to.line ? to.column : (length == INT_MAX ? length : length + 1);
      painter.fillRect(x(start), y, std::max(0, x(end) - x(start)), lineHeight, colors.highlight());
    }
    if (length > firstColumn) {
      const std::string_view shown =
          text.substr(static_cast<std::size_t>(firstColumn), static_cast<std::size_t>(columns));
      painter.setPen(colors.color(QPalette::Text));
      painter.drawText(QPoint(kLeftMargin, y + fontMetrics().ascent()),
                       QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
    }
    if (hasFocus() && line == cursor_.line) painter.fillRect(x(cursor_.column), y, 1, lineHeight, colors.text());
  }
}

LineView::Position LineView::PositionAt(const QPoint& point) const {
  Position position;
  if (lines_.Count() == 0) return position;
  const int line = verticalScrollBar()->value() + std::max(0, point.y()) / LineHeight();
  position.line = std::min(line, lines_.Count() - 1);
  const int offset = std::max(0, (point.x() - kLeftMargin + CharWidth() / 2) / CharWidth());
  const long long column = static_cast<long long>(horizontalScrollBar()->value()) + offset;
  position.column = static_cast<int>(std::min<long long>(column, LineLength(position.line)));
  return position;
}

void LineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = PositionAt(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  cursor_ = PositionAt(event->position().toPoint());
  viewport()->update();
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lines_.Count() == 0) return;
  // The character under the pointer, not the gap nearest to it.
  const QPoint point = event->position().toPoint() - QPoint(CharWidth() / 2, 0);
  const Position at = PositionAt(point);
  const std::string_view text = lines_.View(at.line);
  if (text.empty()) return;
  const auto hit = static_cast<std::size_t>(std::min(at.column, LineLength(at.line) - 1));
  std::size_t begin = hit;
  std::size_t end = hit + 1;
  if (IsWordChar(text[hit])) {
    while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
    while (end < text.size() && IsWordChar(text[end])) ++end;
  }
  anchor_ = Position{at.line, static_cast<int>(begin)};
  cursor_ = Position{at.line, static_cast<int>(std::min<std::size_t>(end, INT_MAX))};
  selecting_ = false;
  viewport()->update();
}

QString LineView::SelectedText() const {
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  if (from == to || lines_.Count() == 0) return {};
  std::string text;
  for (int line = from.line; line <= to.line && line < lines_.Count(); ++line) {
    const std::string_view whole = lines_.View(line);
    const auto start = static_cast<std::size_t>(line == from.line ? from.column : 0);
    const std::size_t end = line == to.line ? static_cast<std::size_t>(to.column) : whole.size();
    if (start < end && start < whole.size()) text.append(whole.substr(start, end - start));
    if (line != to.line) text.push_back('\n');
  }
  return QString::fromStdString(text);
}

void LineView::SelectAll() {
  anchor_ = Position{};
  cursor_ = lines_.Count() == 0 ? Position{} : Position{lines_.Count() - 1, LineLength(lines_.Count() - 1)};
  viewport()->update();
}

bool LineView::HasSelection() const { return anchor_ != cursor_ && lines_.Count() != 0; }

std::uint64_t LineView::SelectedBytes(std::uint64_t limit) const {
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  std::uint64_t bytes = 0;
  for (int line = from.line; line <= to.line && line < lines_.Count() && bytes <= limit; ++line) {
    const std::size_t whole = lines_.View(line).size();
    const auto start = static_cast<std::size_t>(line == from.line ? from.column : 0);
    const std::size_t end = line == to.line ? std::min(whole, static_cast<std::size_t>(to.column)) : whole;
    if (start < end) bytes += end - start;
    if (line != to.line) ++bytes;
  }
  return bytes;
}

void LineView::CopySelection() const {
  if (!HasSelection()) return;
  if (SelectedBytes(copyLimit_) > copyLimit_) {
    if (showMessage_)
      showMessage_(tr("The selection is too large to copy: it holds more than %1 of text. "
                      "Save as\u2026 (Ctrl+S) writes the whole area to a file.")
                       .arg(QString::fromStdString(HumanBytes(copyLimit_))));
    return;
  }
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool LineView::MoveCaret(const QKeyEvent* event) {
  struct Move {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
  };
  static constexpr Move kMoves[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
  };
  const Move* found = nullptr;
  bool select = false;
  for (const Move& move : kMoves) {
    if (event->matches(move.move)) found = &move;
    else if (event->matches(move.select)) found = &move, select = true;
    if (found != nullptr) break;
  }
  if (found == nullptr) return false;
  if (lines_.Count() == 0) return true;

  Position caret = cursor_;
  switch (found->move) {
    case QKeySequence::MoveToNextChar:
      if (caret.column < LineLength(caret.line)) ++caret.column;
      else if (caret.line + 1 < lines_.Count()) caret = Position{caret.line + 1, 0};
      break;
    case QKeySequence::MoveToPreviousChar:
      if (caret.column > 0) --caret.column;
      else if (caret.line > 0) caret = Position{caret.line - 1, LineLength(caret.line - 1)};
      break;
    case QKeySequence::MoveToNextLine: ++caret.line; break;
    case QKeySequence::MoveToPreviousLine: --caret.line; break;
    case QKeySequence::MoveToNextPage: caret.line += VisibleLines(); break;
    case QKeySequence::MoveToPreviousPage: caret.line -= VisibleLines(); break;
    case QKeySequence::MoveToStartOfLine: caret.column = 0; break;
    case QKeySequence::MoveToEndOfLine: caret.column = INT_MAX; break;
    case QKeySequence::MoveToStartOfDocument: caret = Position{}; break;
    case QKeySequence::MoveToEndOfDocument: caret = Position{lines_.Count() - 1, INT_MAX}; break;
    default: break;
  }
  cursor_ = Clamped(caret);
  if (!select) anchor_ = cursor_;
  EnsureCaretVisible();
  return true;
}

void LineView::EnsureCaretVisible() {
  QScrollBar* vertical = verticalScrollBar();
  if (cursor_.line < vertical->value()) vertical->setValue(cursor_.line);
  else if (cursor_.line >= vertical->value() + VisibleLines()) vertical->setValue(cursor_.line - VisibleLines() + 1);
  QScrollBar* horizontal = horizontalScrollBar();
  const int columns = horizontal->pageStep();
  if (cursor_.column < horizontal->value()) horizontal->setValue(cursor_.column);
  else if (cursor_.column >= horizontal->value() + columns) horizontal->setValue(cursor_.column - columns + 1);
  viewport()->update();
}

void LineView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (!MoveCaret(event)) {
    // Typing changes nothing here.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, &LineView::CopySelection);
  copy->setEnabled(HasSelection());
  menu.addAction(tr("Select &All"), this, &LineView::SelectAll);
  // Actions the window added to the view, such as Save as.
  if (!actions().isEmpty()) {
    menu.addSeparator();
    menu.addActions(actions());
  }
  menu.exec(event->globalPos());
}

}  // namespace targetsum
