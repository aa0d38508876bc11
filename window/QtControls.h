// The action's interfaces over the window's Qt widgets.
#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

#include "action/Interfaces.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace targetsum {

/// The window flags of a dialog: a title and a close button, nothing to
/// minimise or maximise.
[[nodiscard]] Qt::WindowFlags DialogFlags();

/// The lines of an editable text area. They are read from the widget when
/// an action starts and written back once, as one undoable edit, only if
/// the action changed them; the widget does not repaint meanwhile anyway.
class PlainTextLines final : public LineList {
 public:
  explicit PlainTextLines(QPlainTextEdit& edit) : edit_(edit) {}

  /// Reads the widget's lines afresh.
  void Load();
  /// Writes the lines back into the widget if they changed since Load().
  void Flush();

  [[nodiscard]] int Count() const override { return static_cast<int>(lines_.size()); }
  [[nodiscard]] std::string Get(int index) const override { return lines_.at(static_cast<std::size_t>(index)); }
  void Put(int index, std::string_view text) override;
  void Delete(int index) override;
  void Add(std::string_view text) override;
  void Clear() override;
  void Assign(std::vector<std::string> lines) override;
  [[nodiscard]] std::vector<std::string> Lines() const override { return lines_; }

 private:
  QPlainTextEdit& edit_;
  std::vector<std::string> lines_;
  bool changed_ = false;
};

/// The text of a one-line edit.
class LineEditField final : public TextField {
 public:
  explicit LineEditField(QLineEdit& edit) : edit_(edit) {}
  [[nodiscard]] std::string Text() const override;
  void SetText(std::string_view text) override;

 private:
  QLineEdit& edit_;
};

/// The text of a label.
class LabelCaption final : public Caption {
 public:
  explicit LabelCaption(QLabel& label) : label_(label) {}
  void SetCaption(std::string_view text) override;

 private:
  QLabel& label_;
};

/// Modal message boxes with one OK button, over `parent`.
class MessageBoxes final : public MessageSink {
 public:
  enum class Kind { kInformation, kError };
  MessageBoxes(QWidget* parent, Kind kind) : parent_(parent), kind_(kind) {}
  void ShowMessage(std::string_view text) override;
  /// The least width of a box, enough to show its whole title.
  [[nodiscard]] static int MinimumBoxWidth();

 private:
  QWidget* parent_;
  Kind kind_;
};

/// The program's name, the title of its message boxes.
inline const QString kProgramName = QStringLiteral("TargetSum");

[[nodiscard]] inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace targetsum
