#include "window/LineView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <climits>
#include <string>

#include "action/TextImport.h"
#include "base/Text.h"
#include "window/EventGuard.h"
#include "window/Wording.h"

namespace targetsum {
namespace {

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_';
}

// The columns are bytes; a step over a character skips its UTF-8
// continuation bytes, so that the caret never splits one.
int NextChar(std::string_view text, int column) {
  auto at = static_cast<std::size_t>(column) + 1;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return static_cast<int>(std::min(at, text.size()));
}

int PreviousChar(std::string_view text, int column) {
  auto at = static_cast<std::size_t>(column) - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return static_cast<int>(at);
}

// UTF-8 text as drawn: a tab is one blank wide, where at a tab stop's
// width it pushed what follows out of a narrow area.
QString Drawn(std::string_view text) {
  QString drawn = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  drawn.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return drawn;
}

// Outside text (a paste, a drop) as UTF-8 with LF line ends.
std::string OutsideText(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return targetsum::LineFeedText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A typed text: printable characters, no control ones.
bool IsTyped(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isPrint() && !c.isSurrogate()) return false;
  return true;
}

}  // namespace

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { BarMoved(value); });
}

int LineView::LineHeight() const { return std::max(1, fontMetrics().height()); }
int LineView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }
int LineView::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

std::int64_t LineView::LineCount() const {
  if (editable_ != nullptr) return editable_->LineCount();
  return model_ != nullptr ? model_->LineCount() : lines_.Count();
}

std::string_view LineView::LineAt(std::int64_t line, std::string& scratch) const {
  if (editable_ != nullptr) return editable_->Line(line);
  if (model_ == nullptr) return lines_.View(static_cast<int>(line));
  model_->Line(line, scratch);
  return scratch;
}

std::string_view LineView::Text(std::int64_t line) const { return LineAt(line, scratch_); }

int LineView::LineLength(std::int64_t line) const {
  return static_cast<int>(std::min<std::size_t>(Text(line).size(), INT_MAX));
}

void LineView::ShowTrace(std::shared_ptr<const TraceModel> model) {
  lines_.Clear();
  model_ = std::move(model);
  seenClears_ = lines_.Clears();
  ResetPlace();
  UpdateScrollBars();
  viewport()->update();
}

void LineView::ResetPlace() {
  anchor_ = cursor_ = Position{};
  selecting_ = false;
  SetTop(0);
  horizontalScrollBar()->setValue(0);
}

// The vertical bar holds lines one to one while they fit its range; past
// that one step of the bar is many lines, and top_ keeps the exact line.
// With 21 billion lines and a bar of 2^30 steps, step s shows line
// s * (maxTop / 2^30), and the keys still move by single lines.
void LineView::SetTop(std::int64_t line) {
  const std::int64_t maxTop = std::max<std::int64_t>(0, LineCount() - VisibleLines());
  top_ = std::clamp<std::int64_t>(line, 0, maxTop);
  const QSignalBlocker blocker(verticalScrollBar());
  verticalScrollBar()->setValue(maxTop <= kBarRange ? static_cast<int>(top_)
                                                    : static_cast<int>(static_cast<double>(top_) / static_cast<double>(maxTop) * kBarRange));
  viewport()->update();
}

void LineView::BarMoved(int value) {
  const std::int64_t maxTop = std::max<std::int64_t>(0, LineCount() - VisibleLines());
  top_ = maxTop <= kBarRange ? value
                             : static_cast<std::int64_t>(static_cast<double>(value) / kBarRange * static_cast<double>(maxTop));
  top_ = std::clamp<std::int64_t>(top_, 0, maxTop);
  viewport()->update();
}

LineView::Position LineView::Clamped(Position position) const {
  if (LineCount() == 0) return Position{};
  position.line = std::clamp<std::int64_t>(position.line, 0, LineCount() - 1);
  position.column = std::clamp(position.column, 0, LineLength(position.line));
  return position;
}

void LineView::Refresh() {
  if (lines_.Clears() != seenClears_) {
    // What was selected is gone with the old lines, and so is a trace.
    seenClears_ = lines_.Clears();
    model_.reset();
    ResetPlace();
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
  const std::int64_t maxTop = std::max<std::int64_t>(0, LineCount() - visibleLines);
  {
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::int64_t>(maxTop, kBarRange)));
  }
  SetTop(top_);
  const int visibleColumns = std::max(1, (viewport()->width() - kLeftMargin) / CharWidth());
  const std::size_t longestLine = editable_ != nullptr ? editable_->Lines().LongestLine()
                                  : model_ != nullptr ? model_->LongestLine()
                                                      : lines_.LongestLine();
  const auto longest = static_cast<int>(std::min<std::size_t>(longestLine, INT_MAX - 1));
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

// Columns are bytes of UTF-8, so a column's place is measured on the
// decoded characters before it: in "é5" (bytes C3 A9 35) column 3 sits
// two characters' width right of column 0, not three. Only the lines in
// sight are measured, and only from the first column drawn.
int LineView::FirstDrawn(std::string_view text) const {
  auto first = static_cast<std::size_t>(horizontalScrollBar()->value());
  if (first >= text.size()) return static_cast<int>(std::min<std::size_t>(first, INT_MAX));
  while (first > 0 && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) --first;
  return static_cast<int>(first);
}

int LineView::XOf(std::string_view text, int first, int column) const {
  if (column < first) return kLeftMargin - CharWidth();
  const auto from = std::min(static_cast<std::size_t>(first), text.size());
  const auto to = std::max(from, std::min(static_cast<std::size_t>(column), text.size()));
  // Past the visible width nothing is drawn; measuring stops there.
  const std::size_t most = static_cast<std::size_t>(viewport()->width() / CharWidth() + 2) * 4;
  const std::string_view prefix = text.substr(from, std::min(to - from, most));
  const int width = fontMetrics().horizontalAdvance(Drawn(prefix));
  // A place past the line's end (the line break of a selection) is one
  // character further.
  const bool beyond = static_cast<std::size_t>(column) > to;
  return kLeftMargin + width + (beyond ? CharWidth() : 0);
}

int LineView::ColumnAt(std::string_view text, int first, int x) const {
  // Measured on whole prefixes, as XOf measures, so that a click and the
  // caret agree where characters are not a whole number of pixels wide.
  const QFontMetrics metrics = fontMetrics();
  const auto from = std::min(static_cast<std::size_t>(first), text.size());
  const auto advance = [&](std::size_t to) {
    return metrics.horizontalAdvance(Drawn(text.substr(from, to - from)));
  };
  std::size_t at = from;
  int left = kLeftMargin;
  while (at < text.size() && left <= viewport()->width() + CharWidth()) {
    const auto next = static_cast<std::size_t>(NextChar(text, static_cast<int>(at)));
    const int right = kLeftMargin + advance(next);
    if (x < (left + right) / 2) break;
    left = right;
    at = next;
  }
  return static_cast<int>(std::min<std::size_t>(at, INT_MAX));
}

void LineView::paintEvent(QPaintEvent*) {
  bool failed = false;
  try {
    QString why;
    RunGuarded([this] { Paint(); },
               [&](const QString& text) {
                 failed = true;
                 why = text;
               },
               PaintFailureWording());
    if (!failed) {
      paintFailureReported_ = false;
      return;
    }
    // Said once, after the paint: a message box opened inside it would
    // paint this view again, and fail again, under it.
    if (paintFailureReported_) return;
    QTimer::singleShot(0, this, [this, why] {
      try {
        if (showFailure_) showFailure_(why);
      } catch (...) {
        // Not even the report could be made: the view stays as it is.
      }
    });
    paintFailureReported_ = true;  // (only once the report is on its way)
  } catch (...) {
    // Nothing may leave a paint: the lines are simply not drawn.
  }
}

void LineView::Paint() {
  QPainter painter(viewport());
  painter.setFont(font());
  const int lineHeight = LineHeight();
  const std::int64_t first = top_;
  const int visible = viewport()->height() / lineHeight + 2;
  const std::int64_t last = std::min(LineCount(), first + visible);
  // Enough bytes for a screen of characters of up to four bytes each.
  const auto bytes = static_cast<std::size_t>(viewport()->width() / CharWidth() + 2) * 4;
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const QPalette& colors = palette();
  for (std::int64_t line = first; line < last; ++line) {
    const int y = static_cast<int>(line - first) * lineHeight;
    const std::string_view text = Text(line);
    const auto length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int firstColumn = FirstDrawn(text);
    const auto x = [&](int column) { return XOf(text, firstColumn, column); };
    if (from != to && line >= from.line && line <= to.line) {
      const int start = line == from.line ? from.column : 0;
      const int end = line == to.line ? to.column : (length == INT_MAX ? length : length + 1);
      painter.fillRect(x(start), y, std::max(0, x(end) - x(start)), lineHeight, colors.highlight());
    }
    if (length > firstColumn) {
      const std::string_view shown = text.substr(static_cast<std::size_t>(firstColumn), bytes);
      painter.setPen(colors.color(QPalette::Text));
      painter.drawText(QPoint(kLeftMargin, y + fontMetrics().ascent()), Drawn(shown));
    }
    if (hasFocus() && line == cursor_.line) painter.fillRect(x(cursor_.column), y, 1, lineHeight, colors.text());
  }
}

QRect LineView::CaretRect() const {
  const std::string_view text = LineCount() == 0 ? std::string_view() : Text(cursor_.line);
  const auto row = static_cast<int>(std::clamp<std::int64_t>(cursor_.line - top_, -1, VisibleLines()));
  return QRect(XOf(text, FirstDrawn(text), cursor_.column), row * LineHeight(), 1, LineHeight());
}

bool LineView::AtLineEnd() const {
  const Position end = std::max(anchor_, cursor_);
  return LineCount() == 0 || end.column >= LineLength(end.line);
}

void LineView::SetCaretAt(const QPoint& point) {
  anchor_ = cursor_ = PositionAt(point);
  selecting_ = false;
  viewport()->update();
}

LineView::Position LineView::PositionAt(const QPoint& point) const {
  Position position;
  if (LineCount() == 0) return position;
  const std::int64_t line = top_ + std::max(0, point.y()) / LineHeight();
  position.line = std::min(line, LineCount() - 1);
  const std::string_view text = Text(position.line);
  position.column = ColumnAt(text, FirstDrawn(text), point.x());
  return position;
}

void LineView::Guarded(const std::function<void()>& work) {
  RunGuarded(
      work,
      [this](const QString& text) {
        if (showFailure_) showFailure_(text);
      },
      LinesKeptFailureWording());
}

// A line's text may be made as it is read (a trace's), so even a click can
// fail to allocate.
void LineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Guarded([&] {
    cursor_ = PositionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
    selecting_ = true;
    viewport()->update();
  });
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  Guarded([&] {
    cursor_ = PositionAt(event->position().toPoint());
    viewport()->update();
  });
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
  Guarded([&] { DoubleClicked(event); });
}

void LineView::DoubleClicked(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || LineCount() == 0) return;
  // The character under the pointer, not the gap nearest to it.
  const QPoint point = event->position().toPoint() - QPoint(CharWidth() / 2, 0);
  const Position at = PositionAt(point);
  const std::string_view text = Text(at.line);
  if (text.empty()) return;
  const auto hit = std::min(static_cast<std::size_t>(at.column), text.size() - 1);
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
  if (from == to || LineCount() == 0) return {};
  std::string text;
  for (std::int64_t line = from.line; line <= to.line && line < LineCount(); ++line) {
    const std::string_view whole = Text(line);
    const auto start = static_cast<std::size_t>(line == from.line ? from.column : 0);
    const std::size_t end = line == to.line ? static_cast<std::size_t>(to.column) : whole.size();
    if (start < end && start < whole.size()) text.append(whole.substr(start, end - start));
    if (line != to.line) text.push_back('\n');
  }
  return QString::fromStdString(text);
}

void LineView::SelectAll() {
  anchor_ = Position{};
  cursor_ = LineCount() == 0 ? Position{} : Position{LineCount() - 1, LineLength(LineCount() - 1)};
  viewport()->update();
}

bool LineView::HasSelection() const { return anchor_ != cursor_ && LineCount() != 0; }

std::uint64_t LineView::SelectedBytes(std::uint64_t limit) const {
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  std::uint64_t bytes = 0;
  for (std::int64_t line = from.line; line <= to.line && line < LineCount() && bytes <= limit; ++line) {
    const std::size_t whole = Text(line).size();
    const auto start = static_cast<std::size_t>(line == from.line ? from.column : 0);
    const std::size_t end = line == to.line ? std::min(whole, static_cast<std::size_t>(to.column)) : whole;
    if (start < end) bytes += end - start;
    if (line != to.line) ++bytes;
  }
  return bytes;
}

bool LineView::CopySelection() const {
  if (!HasSelection()) return false;
  if (SelectedBytes(copyLimit_) > copyLimit_) {
    if (showMessage_)
      showMessage_(tr("The selection is too large to copy: it holds more than %1 of text. "
                      "Save as\u2026 (Ctrl+S) writes the whole area to a file.")
                       .arg(QString::fromStdString(HumanBytes(copyLimit_))));
    return false;
  }
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  return true;
}

void LineView::Cut() {
  // Read-only, or not editable, the copy is all (InsertText does nothing).
  if (CopySelection()) InsertText({});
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
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
  };
  const Move* found = nullptr;
  bool select = false;
  for (const Move& move : kMoves) {
    if (event->matches(move.move)) found = &move;
    else if (event->matches(move.select)) found = &move, select = true;
    if (found != nullptr) break;
  }
  if (found == nullptr) return false;
  if (LineCount() == 0) return true;

  Position caret = cursor_;
  switch (found->move) {
    case QKeySequence::MoveToNextChar:
      if (caret.column < LineLength(caret.line)) caret.column = NextChar(Text(caret.line), caret.column);
      else if (caret.line + 1 < LineCount()) caret = Position{caret.line + 1, 0};
      break;
    case QKeySequence::MoveToPreviousChar:
      if (caret.column > 0) caret.column = PreviousChar(Text(caret.line), caret.column);
      else if (caret.line > 0) caret = Position{caret.line - 1, LineLength(caret.line - 1)};
      break;
    case QKeySequence::MoveToNextLine: ++caret.line; break;
    case QKeySequence::MoveToPreviousLine: --caret.line; break;
    case QKeySequence::MoveToNextPage: caret.line += VisibleLines(); break;
    case QKeySequence::MoveToPreviousPage: caret.line -= VisibleLines(); break;
    case QKeySequence::MoveToStartOfLine: caret.column = 0; break;
    case QKeySequence::MoveToEndOfLine: caret.column = INT_MAX; break;
    case QKeySequence::MoveToStartOfDocument: caret = Position{}; break;
    case QKeySequence::MoveToEndOfDocument: caret = Position{LineCount() - 1, INT_MAX}; break;
    case QKeySequence::MoveToNextWord: {
      // To the start of the next word, or the end of the line; from the
      // end of a line to the start of the next.
      const std::string_view text = Text(caret.line);
      auto at = static_cast<std::size_t>(caret.column);
      if (at >= text.size()) {
        if (caret.line + 1 < LineCount()) caret = Position{caret.line + 1, 0};
        break;
      }
      while (at < text.size() && IsWordChar(text[at])) ++at;
      while (at < text.size() && !IsWordChar(text[at])) ++at;
      caret.column = static_cast<int>(std::min<std::size_t>(at, INT_MAX));
      break;
    }
    case QKeySequence::MoveToPreviousWord: {
      // To the start of this or the previous word; from the start of a
      // line to the end of the one before.
      const std::string_view text = Text(caret.line);
      auto at = std::min(static_cast<std::size_t>(caret.column), text.size());
      if (at == 0) {
        if (caret.line > 0) caret = Position{caret.line - 1, LineLength(caret.line - 1)};
        break;
      }
      while (at > 0 && !IsWordChar(text[at - 1])) --at;
      while (at > 0 && IsWordChar(text[at - 1])) --at;
      caret.column = static_cast<int>(at);
      break;
    }
    default: break;
  }
  cursor_ = Clamped(caret);
  if (!select) anchor_ = cursor_;
  EnsureCaretVisible();
  return true;
}

void LineView::EnsureCaretVisible() {
  if (cursor_.line < top_) SetTop(cursor_.line);
  else if (cursor_.line >= top_ + VisibleLines()) SetTop(cursor_.line - VisibleLines() + 1);
  QScrollBar* horizontal = horizontalScrollBar();
  const int columns = horizontal->pageStep();
  if (cursor_.column < horizontal->value()) {
    horizontal->setValue(cursor_.column);
  } else if (LineCount() != 0) {
    // The bar counts bytes, but what must fit is the drawn width: scroll
    // right by whole characters until the caret is in sight, starting no
    // further left than a screen of four-byte characters.
    const std::string_view text = Text(cursor_.line);
    const int right = viewport()->width() - CharWidth();
    int first = FirstDrawn(text);
    if (XOf(text, first, cursor_.column) > right) {
      first = std::max(first, cursor_.column - 4 * columns);
      while (first > 0 && (static_cast<unsigned char>(text[static_cast<std::size_t>(first)]) & 0xC0) == 0x80) --first;
      while (first < cursor_.column && XOf(text, first, cursor_.column) > right) first = NextChar(text, first);
      horizontal->setValue(first);
    }
  }
  viewport()->update();
}

void LineView::SetEditable(bool editable) {
  if (editable == IsEditable()) return;
  editable_ = editable ? std::make_unique<EditableLines>() : nullptr;
  setAcceptDrops(editable);
  viewport()->setAcceptDrops(editable);
  model_.reset();
  ResetPlace();
  UpdateScrollBars();
  viewport()->update();
}

void LineView::Edited(Position caret) {
  anchor_ = cursor_ = Clamped(caret);
  UpdateScrollBars();
  EnsureCaretVisible();
}

void LineView::ReplaceAll(std::string_view text) {
  // A text ending in a line break ends with an empty line, as typed.
  editable_->AssignText(text);
  Edited(Position{});
  SetTop(0);
}

void LineView::LoadText(std::string_view text) {
  ReplaceAll(text);
  editable_->ClearHistory();
}

void LineView::Insert(std::string_view text, bool typing) {
  if (editable_ == nullptr || readOnly_) return;
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const EditableLines::Position end =
      editable_->Replace({from.line, from.column}, {to.line, to.column}, text, typing && from == to);
  Edited(Position{end.line, end.column});
}

void LineView::Paste() { InsertText(OutsideText(QApplication::clipboard()->text())); }

// A text drop goes in where it is dropped; anything else is for the
// window's own handlers (files, for one).
void LineView::dragEnterEvent(QDragEnterEvent* event) {
  if (editable_ != nullptr && !readOnly_ && event->mimeData()->hasText() && !event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void LineView::dragMoveEvent(QDragMoveEvent* event) {
  if (editable_ != nullptr && !readOnly_ && event->mimeData()->hasText() && !event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void LineView::dropEvent(QDropEvent* event) {
  Guarded([&] { Dropped(event); });
}

void LineView::Dropped(QDropEvent* event) {
  if (editable_ == nullptr || readOnly_ || !event->mimeData()->hasText() || event->mimeData()->hasUrls()) return;
  anchor_ = cursor_ = PositionAt(event->position().toPoint());
  InsertText(OutsideText(event->mimeData()->text()));
  event->acceptProposedAction();
}

void LineView::Undo() {
  if (editable_ == nullptr || readOnly_ || !editable_->CanUndo()) return;
  const EditableLines::Position end = editable_->Undo();
  Edited(Position{end.line, end.column});
}

void LineView::Redo() {
  if (editable_ == nullptr || readOnly_ || !editable_->CanRedo()) return;
  const EditableLines::Position end = editable_->Redo();
  Edited(Position{end.line, end.column});
}

bool LineView::EditKey(QKeyEvent* event) {
  if (event == QKeySequence::Undo) {
    Undo();
  } else if (event == QKeySequence::Redo) {
    Redo();
  } else if (event == QKeySequence::Paste) {
    Paste();
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Insert("\n", true);
  } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    if (readOnly_) return true;
    if (!HasSelection()) {
      // The character before or after the caret, a line break included.
      const bool back = event->key() == Qt::Key_Backspace;
      Position caret = cursor_;
      if (back && caret.column > 0) caret.column = PreviousChar(Text(caret.line), caret.column);
      else if (back && caret.line > 0) caret = Position{caret.line - 1, LineLength(caret.line - 1)};
      else if (!back && caret.column < LineLength(caret.line)) caret.column = NextChar(Text(caret.line), caret.column);
      else if (!back && caret.line + 1 < LineCount()) caret = Position{caret.line + 1, 0};
      anchor_ = caret;
      if (anchor_ == cursor_) return true;
    }
    InsertText({});
  } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
             IsTyped(event->text())) {
    const QByteArray typed = event->text().toUtf8();
    Insert(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())), true);
  } else {
    return false;
  }
  return true;
}

void LineView::keyPressEvent(QKeyEvent* event) {
  Guarded([&] { KeyPressed(event); });
}

void LineView::KeyPressed(QKeyEvent* event) {
  if (editable_ != nullptr && EditKey(event)) {
    event->accept();
    return;
  }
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
  Guarded([&] {
    const std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(event->globalPos());
  });
}

// The entry's work runs inside the menu's own event loop, so it is
// guarded there, not only around the menu.
QAction* LineView::AddGuardedAction(QMenu& menu, const QString& text, const QString& name,
                                    std::function<void()> work) {
  QAction* action = menu.addAction(text, this, [this, work = std::move(work)] { Guarded(work); });
  action->setObjectName(name);
  return action;
}

QMenu* LineView::CreateContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  // An editable view's entries carry the names of Qt's own text menus, so
  // that whoever reroutes one, such as Paste, finds it. While it is
  // read-only its edits are shown disabled, the menu as it always is.
  const bool editable = editable_ != nullptr;
  const bool editing = editable && !readOnly_;
  if (editable) {
    AddGuardedAction(*menu, tr("&Undo"), QStringLiteral("edit-undo"), [this] { Undo(); })
        ->setEnabled(editing && editable_->CanUndo());
    AddGuardedAction(*menu, tr("&Redo"), QStringLiteral("edit-redo"), [this] { Redo(); })
        ->setEnabled(editing && editable_->CanRedo());
    menu->addSeparator();
    AddGuardedAction(*menu, tr("Cu&t"), QStringLiteral("edit-cut"), [this] { Cut(); })->setEnabled(editing && HasSelection());
  }
  AddGuardedAction(*menu, tr("&Copy"), QStringLiteral("edit-copy"), [this] { (void)CopySelection(); })->setEnabled(HasSelection());
  if (editable) {
    AddGuardedAction(*menu, tr("&Paste"), QStringLiteral("edit-paste"), [this] { Paste(); })
        ->setEnabled(editing && QApplication::clipboard()->mimeData() != nullptr &&
                     QApplication::clipboard()->mimeData()->hasText());
    menu->addSeparator();
  }
  AddGuardedAction(*menu, SelectAllText(), QStringLiteral("select-all"), [this] { SelectAll(); });
  // Actions the window added to the view, such as Save as.
  if (!actions().isEmpty()) {
    menu->addSeparator();
    menu->addActions(actions());
  }
  return menu.release();
}

}  // namespace targetsum
