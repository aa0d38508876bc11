#include "window/QtControls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>

namespace targetsum {

Qt::WindowFlags DialogFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void PlainTextLines::Load() {
  // The raw text keeps no-break spaces as typed (toPlainText would turn them
  // into blanks, which trimming then removes); paragraph and line
  // separators are the area's line breaks.
  QString raw = edit_.document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
  const QByteArray text = raw.toUtf8();
  lines_ = SplitLines(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  changed_ = false;
}

void PlainTextLines::Flush() {
  if (!changed_) return;
  std::string joined;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i != 0) joined.push_back('\n');
    joined.append(lines_[i]);
  }
  // One edit block replacing the whole text, so that Undo brings back
  // what the user typed.
  QTextCursor cursor(edit_.document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(ToQString(joined));
  cursor.endEditBlock();
  changed_ = false;
}

void PlainTextLines::Put(int index, std::string_view text) {
  lines_.at(static_cast<std::size_t>(index)).assign(text);
  changed_ = true;
}

void PlainTextLines::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  lines_.erase(lines_.begin() + index);
  changed_ = true;
}

void PlainTextLines::Add(std::string_view text) {
  lines_.emplace_back(text);
  changed_ = true;
}

void PlainTextLines::Clear() {
  lines_.clear();
  changed_ = true;
}

void PlainTextLines::Assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  changed_ = true;
}

std::string LineEditField::Text() const { return edit_.text().toStdString(); }

void LineEditField::SetText(std::string_view text) { edit_.setText(ToQString(text)); }

void LabelCaption::SetCaption(std::string_view text) { label_.setText(ToQString(text)); }

void MessageBoxes::ShowMessage(std::string_view text) {
  QMessageBox box(kind_ == Kind::kError ? QMessageBox::Critical : QMessageBox::NoIcon, kProgramName,
                  ToQString(text), QMessageBox::Ok, parent_, DialogFlags());
  box.setTextFormat(Qt::PlainText);
  // A message box sizes itself to its text alone; a short text would cut
  // the title, so a row as wide as the title bar needs is added below.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int width = MinimumBoxWidth();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
    // Not resizable either, which is what tells most window managers to
    // leave out the maximise button.
    grid->setSizeConstraint(QLayout::SetFixedSize);
  }
  box.exec();
}

int MessageBoxes::MinimumBoxWidth() {
  // The title, and room for the title bar's close button and frame.
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  return std::max(240, metrics.horizontalAdvance(kProgramName) + 160);
}

}  // namespace targetsum
