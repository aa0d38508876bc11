#include "window/QtControls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>
#include <stdexcept>

#include "window/LineView.h"

namespace targetsum {

Qt::WindowFlags DialogFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

QProgressDialog* NewProgressDialog(QWidget& parent, const QString& objectName, Qt::WindowModality modality,
                                   int maximum, const QString& label) {
  auto* dialog = new QProgressDialog(&parent, DialogFlags());
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(kProgramName);
  dialog->setWindowModality(modality);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  dialog->setRange(0, maximum);
  dialog->setLabelText(label);
  return dialog;
}

std::vector<std::string> TextLines(const LineView& view) {
  const EditableLines& text = view.EditableText();
  std::int64_t count = text.LineCount();
  if (count > 0 && text.Line(count - 1).empty()) --count;
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) lines.emplace_back(text.Line(i));
  return lines;
}

void PlainTextLines::Load() {
  lines_ = TextLines(view_);
  changed_ = false;
}

// The tidied lines replace the store whole, as one step of Undo that keeps
// the old store: no line is copied twice, and a million lines take some
// 30 ms. The caret stays where it was, kept inside the new lines.
void PlainTextLines::Flush() {
  if (!changed_) return;
  changed_ = false;
  // Unchanged when the lines equal the view's, whose last empty line (a
  // final line break) is no line of the checks'.
  const EditableLines& shown = view_.EditableText();
  std::int64_t count = shown.LineCount();
  if (count > 0 && shown.Line(count - 1).empty()) --count;
  bool same = count == static_cast<std::int64_t>(lines_.size());
  for (std::int64_t i = 0; same && i < count; ++i) same = shown.Line(i) == lines_[static_cast<std::size_t>(i)];
  if (same) return;
  view_.EditableText().Assign(lines_);
  view_.Refresh();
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
