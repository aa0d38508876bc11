// Data from files and spreadsheets into the data area, and the listing,
// the trace and the result line out to files and the clipboard, through
// context menus, shortcuts and drag and drop; the window's controls and
// layout stay as they are.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "action/ColumnMemory.h"
#include "action/TextImport.h"
#include "window/EventGuard.h"

class QAction;
class QLabel;
class QMimeData;
class QPoint;

namespace targetsum {

class LineView;

/// Asks which column of `preview` to take, starting from `suggested`;
/// nullopt when the user cancels.
using ColumnChooser =
    std::function<std::optional<ColumnChoice>(const TablePreview& preview, const ColumnChoice& suggested)>;

/// What a file name is asked for.
enum class FilePurpose { kOpenData, kSaveLines };

/// Asks for a file to open or to save to, starting from `suggested`; an
/// empty name when the user cancels.
using FileNameChooser = std::function<QString(FilePurpose purpose, const QString& suggested)>;

/// The ways in and out. Into the data area: a dropped file, "Open..."
/// (Ctrl+O) in its context menu, and pastes or drops of several columns.
/// Out of the listing and the trace: "Save as..." (Ctrl+S while focused)
/// in their context menus. The result line's context menu copies it.
/// Lives as a child of the window, named "FileActions".
class FileActions final : public QObject {
  Q_OBJECT

 public:
  FileActions(QWidget& window, LineView& data, LineView& listing, LineView& trace, QLabel& result,
              WindowHooks hooks);
  ~FileActions() override;

  /// Replaces the data lines with the lines of the file at `path` (its
  /// chosen column for a table), as one edit that Undo takes back. A
  /// refused file, or a cancelled column choice, leaves the lines as they
  /// were; a refusal is shown. Returns whether the lines were replaced.
  [[nodiscard]] bool OpenFile(const QString& path);

  /// Writes every line of `view` to `path`, each ended by a line feed,
  /// through a temporary file renamed into place. A save that lasts shows
  /// a modal progress dialog ("SaveProgress") whose Cancel stops it. A
  /// failure is shown; it and a cancel leave `path` as it was. Returns
  /// whether the file was written.
  [[nodiscard]] bool SaveLines(const LineView& view, const QString& path);

  /// Asks the user through `chooser` instead of the column dialog; an
  /// empty one brings the dialog back.
  void SetColumnChooser(ColumnChooser chooser);
  /// Asks for file names through `chooser` instead of the file dialogs;
  /// an empty one brings the dialogs back.
  void SetFileNameChooser(FileNameChooser chooser);

  /// Copies the result line's selection, or the whole line when nothing
  /// is selected.
  void CopyResult() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a user's request; a failure that escapes it is shown, never
  // passed on into Qt's event loop, and nothing runs while a search does.
  template <typename Handler>
  void Dispatch(Handler&& handler);

  void Open();
  void SaveAs(const LineView& view, const QString& suggestedName);
  void PasteIntoData();
  bool DropIntoData(const QMimeData* mime, const QPoint& position);
  void ShowDataMenu(const QPoint& globalPosition);
  void ShowResultMenu(const QPoint& position);
  // The lines to take from `text`: the chosen column of a table, or
  // `text` itself; nullopt when the user cancels the choice.
  std::optional<std::string> ChooseColumn(std::string text);
  void ReplaceData(const std::string& text);
  // Inserts at the caret `column`, taken from the pasted or dropped `text`.
  void InsertColumn(std::string_view text, std::string column);

  QWidget& window_;
  LineView& data_;  // editable
  // Kept, since the filter still sees the viewport's last events while the
  // data area is being destroyed, when data_.viewport() may not be called.
  QObject* dataViewport_;
  LineView& listing_;
  LineView& trace_;
  QLabel& result_;
  WindowHooks hooks_;
  ColumnChooser chooseColumn_;
  FileNameChooser chooseFileName_;
  QAction* open_ = nullptr;
  // The column taken from each layout of table met while the program runs,
  // so that the same layout is not asked about again.
  ColumnMemory columns_;
  QString lastFolder_;
};

}  // namespace targetsum
