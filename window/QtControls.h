// The action's interfaces over the window's Qt widgets.
#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

#include "action/Interfaces.h"

class QLabel;
class QLineEdit;
class QProgressDialog;
class QWidget;

namespace targetsum {

class LineView;

/// The window flags of a dialog: a title and a close button, nothing to
/// minimise or maximise.
[[nodiscard]] Qt::WindowFlags DialogFlags();

/// A progress dialog of the program's, not yet shown: titled with its
/// name, named `objectName`, `modality` as given, counting from 0 to
/// `maximum` with `label` above the bar, and left open at its end (the
/// caller closes it).
[[nodiscard]] QProgressDialog* NewProgressDialog(QWidget& parent, const QString& objectName,
                                                 Qt::WindowModality modality, int maximum, const QString& label);

/// The lines of an editable view as the checks read them: a last empty
/// line (the text ends in a line break) is no line ("5\n3\n" is {"5", "3"},
/// an empty text none at all).
[[nodiscard]] std::vector<std::string> TextLines(const LineView& view);

/// The lines of an editable view. They are read from the view when an
/// action starts and written back once, as one step of Undo, only if the
/// action changed them; the view does not repaint meanwhile anyway.
class PlainTextLines final : public LineList {
 public:
  /// `view` must be editable.
  explicit PlainTextLines(LineView& view) : view_(view) {}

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
  LineView& view_;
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
