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

namespace {

// The area's text with its paragraph and line separators made LF, one
// character for one, so that offsets in it are the document's positions.
QString AreaText(const QTextDocument& document) {
  // The raw text keeps no-break spaces as typed (toPlainText would turn them
  // into blanks, which trimming then removes).
  QString raw = document.toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return raw;
}

// Where each line of `text` starts, with text.size() + 1 after the last:
// offsets into `text` with a LF added after its last line when it has none.
// "5\n3" and "5\n3\n" both give {0, 2, 4}; "" gives {0}.
std::vector<qsizetype> LineStarts(const QString& text) {
  std::vector<qsizetype> starts{0};
  const qsizetype size = text.size();
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
    starts.push_back(at + 1);
  if (size != 0 && text.back() != QLatin1Char('\n')) starts.push_back(size + 1);
  return starts;
}

// Old lines [oldBegin, oldEnd) become new lines [newBegin, newEnd).
struct Hunk {
  std::size_t oldBegin, oldEnd, newBegin, newEnd;
};

// The changed runs that turn the old lines into the new ones. The tidying
// trims lines and drops blank ones, so a blank old line that is not the
// next new line is taken as dropped; any other difference replaces a line.
// Whatever the lines, applying the runs gives the new lines exactly; they
// are few only for edits of that kind.
std::vector<Hunk> ChangedRuns(const QString& oldText, const std::vector<qsizetype>& oldStarts, const QString& newText,
                              const std::vector<qsizetype>& newStarts) {
  const auto line = [](const QString& text, const std::vector<qsizetype>& starts, std::size_t i) {
    return QStringView(text).mid(starts[i], starts[i + 1] - starts[i] - 1);
  };
  const std::size_t oldCount = oldStarts.size() - 1;
  const std::size_t newCount = newStarts.size() - 1;
  std::vector<Hunk> hunks;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < oldCount || j < newCount) {
    if (i < oldCount && j < newCount && line(oldText, oldStarts, i) == line(newText, newStarts, j)) {
      ++i;
      ++j;
      continue;
    }
    if (hunks.empty() || hunks.back().oldEnd != i || hunks.back().newEnd != j) hunks.push_back(Hunk{i, i, j, j});
    Hunk& hunk = hunks.back();
    if (i < oldCount && (j == newCount || line(oldText, oldStarts, i).trimmed().isEmpty())) {
      hunk.oldEnd = ++i;  // dropped
    } else if (i < oldCount) {
      hunk.oldEnd = ++i;  // replaced
      hunk.newEnd = ++j;
    } else {
      hunk.newEnd = ++j;  // added
    }
  }
  return hunks;
}

}  // namespace

void PlainTextLines::Load() {
  const QByteArray text = AreaText(*edit_.document()).toUtf8();
  lines_ = SplitLines(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  changed_ = false;
}

// Only the changed runs of lines are rewritten, so that tidying a few of a
// million lines costs milliseconds rather than a new document; they are
// rewritten in one edit block, so that Undo brings back what the user typed.
void PlainTextLines::Flush() {
  if (!changed_) return;
  std::string joined;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i != 0) joined.push_back('\n');
    joined.append(lines_[i]);
  }
  const QString wanted = ToQString(joined);
  joined = std::string();
  QTextDocument& document = *edit_.document();
  const QString shown = AreaText(document);
  changed_ = false;
  if (shown == wanted) return;

  // Every line followed by a LF on both sides: the shown text gets one at
  // its end first when it has none, and the last is taken off at the end.
  const QString lines = lines_.empty() ? QString() : wanted + QLatin1Char('\n');
  const std::vector<qsizetype> oldStarts = LineStarts(shown);
  const std::vector<qsizetype> newStarts = LineStarts(lines);
  std::vector<Hunk> hunks = ChangedRuns(shown, oldStarts, lines, newStarts);
  // Past a few thousand runs one replacement from the first to the last is
  // cheaper than many.
  constexpr std::size_t kMostRuns = 4096;
  if (hunks.size() > kMostRuns)
    hunks = {Hunk{hunks.front().oldBegin, hunks.back().oldEnd, hunks.front().newBegin, hunks.back().newEnd}};
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  if (!shown.isEmpty() && shown.back() != QLatin1Char('\n')) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
  }
  for (auto hunk = hunks.rbegin(); hunk != hunks.rend(); ++hunk) {
    cursor.setPosition(static_cast<int>(oldStarts[hunk->oldBegin]));
    cursor.setPosition(static_cast<int>(oldStarts[hunk->oldEnd]), QTextCursor::KeepAnchor);
    const QString text = lines.mid(newStarts[hunk->newBegin], newStarts[hunk->newEnd] - newStarts[hunk->newBegin]);
    if (text.isEmpty())
      cursor.removeSelectedText();
    else
      cursor.insertText(text);
  }
  if (!lines.isEmpty()) {
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
  }
  cursor.endEditBlock();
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
