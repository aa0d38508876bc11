#include "window/LineView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace targetsum {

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

void LineView::Refresh() {
  UpdateScrollBars();
  viewport()->update();
}

void LineView::UpdateScrollBars() {
  const int visibleLines = std::max(1, viewport()->height() / LineHeight());
  verticalScrollBar()->setPageStep(visibleLines);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setRange(0, std::max(0, lines_.Count() - visibleLines));
  const auto longest = static_cast<int>(std::min<std::size_t>(lines_.LongestLine(), 1 << 20));
  const int width = longest * CharWidth() + 4;
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(CharWidth());
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void LineView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LineView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Refresh();
}

void LineView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const int lineHeight = LineHeight();
  const int charWidth = CharWidth();
  const int first = verticalScrollBar()->value();
  const int visible = viewport()->height() / lineHeight + 2;
  const int last = std::min(lines_.Count(), first + visible);
  const int left = 2 - horizontalScrollBar()->value();
  const int firstColumn = std::max(0, -left / charWidth - 1);
  const int columns = viewport()->width() / charWidth + 3;
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const QPalette& colors = palette();
  for (int line = first; line < last; ++line) {
    const int y = (line - first) * lineHeight;
    const std::string_view text = lines_.View(line);
    if (from != to && line >= from.line && line <= to.line) {
      const int start = line == from.line ? from.column : 0;
      const int end = line == to.line ? to.column : static_cast<int>(text.size()) + 1;
      painter.fillRect(left + start * charWidth, y, std::max(0, end - start) * charWidth, lineHeight,
                       colors.highlight());
    }
    if (static_cast<int>(text.size()) <= firstColumn) continue;
    const std::string_view shown = text.substr(static_cast<std::size_t>(firstColumn),
                                               static_cast<std::size_t>(columns));
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(QPoint(left + firstColumn * charWidth, y + fontMetrics().ascent()),
                     QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  }
}

LineView::Position LineView::PositionAt(const QPoint& point) const {
  Position position;
  if (lines_.Count() == 0) return position;
  const int line = verticalScrollBar()->value() + std::max(0, point.y()) / LineHeight();
  position.line = std::min(line, lines_.Count() - 1);
  const int x = point.x() - 2 + horizontalScrollBar()->value();
  const int column = std::max(0, (x + CharWidth() / 2) / CharWidth());
  position.column = std::min(column, static_cast<int>(lines_.View(position.line).size()));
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
  cursor_ = lines_.Count() == 0 ? Position{}
                                : Position{lines_.Count() - 1,
                                           static_cast<int>(lines_.View(lines_.Count() - 1).size())};
  viewport()->update();
}

void LineView::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void LineView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else {
    // Moving through the text is all the keyboard does here; typing
    // changes nothing.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, &LineView::CopySelection);
  copy->setEnabled(!SelectedText().isEmpty());
  menu.addAction(tr("Select &All"), this, &LineView::SelectAll);
  menu.exec(event->globalPos());
}

}  // namespace targetsum
