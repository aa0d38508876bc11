#include "window/FileActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <new>

#include "action/AtomicFile.h"
#include "base/Text.h"
#include "window/ColumnDialog.h"
#include "window/LineView.h"
#include "window/QtControls.h"
#include "window/Wording.h"

namespace targetsum {
namespace {

// Rows shown before a column is chosen: enough to recognise the data.
constexpr std::size_t kPreviewRows = 20;

// The wait cursor for as long as it lives.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Text from the clipboard or a drop, with its line ends made LF.
std::optional<std::string> Normalised(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  Result<DecodedText> decoded =
      DecodeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "the pasted text");
  if (!decoded) return std::nullopt;
  BreakAtLineSeparators(decoded->text);
  return std::move(decoded->text);
}

// Keeps the window alive while a save runs, which may last as long as
// the disk has room (a trace can have billions of lines): after half a
// second a modal progress dialog with Cancel shows, and from then on the
// window's events are seen every few hundredths of a second.
class SaveProgress {
 public:
  explicit SaveProgress(QWidget& window) : window_(window) { clock_.start(); }
  SaveProgress(const SaveProgress&) = delete;
  SaveProgress& operator=(const SaveProgress&) = delete;
  ~SaveProgress() {
    if (dialog_ == nullptr) return;
    dialog_->hide();
    dialog_->deleteLater();
  }

  // False once the user has cancelled.
  bool KeepWriting(std::size_t written, std::size_t count) {
    constexpr qint64 kShowAfterMs = 500;
    constexpr qint64 kLookEveryMs = 30;
    const qint64 now = clock_.elapsed();
    if (now < kShowAfterMs || now - lastLookMs_ < kLookEveryMs) return true;
    lastLookMs_ = now;
    if (dialog_ == nullptr) Show(count);
    dialog_->setValue(static_cast<int>(static_cast<double>(written) / static_cast<double>(count) * kSteps));
    dialog_->setLabelText(Label(written, count));
    QCoreApplication::processEvents();
    stopped_ = dialog_->wasCanceled();
    return !stopped_;
  }
  [[nodiscard]] bool Shown() const { return dialog_ != nullptr; }
  // True once KeepWriting said stop (a Cancel after the last question
  // comes too late: the file is written).
  [[nodiscard]] bool Stopped() const { return stopped_; }

 private:
  void Show(std::size_t count) {
    // Modal: nothing else in the program runs or changes the lines meanwhile.
    dialog_ = NewProgressDialog(window_, QStringLiteral("SaveProgress"), Qt::ApplicationModal, kSteps,
                                Label(1, count));
    dialog_->show();
  }

  static QString Label(std::size_t line, std::size_t count) {
    return QStringLiteral("Saving: line %1 of %2").arg(line).arg(count);
  }

  static constexpr int kSteps = 1000;  // of the bar

  QWidget& window_;
  QElapsedTimer clock_;
  qint64 lastLookMs_ = 0;
  bool stopped_ = false;
  QPointer<QProgressDialog> dialog_;
};

}  // namespace

// ---- FileActions

FileActions::FileActions(QWidget& window, LineView& data, LineView& listing, LineView& trace, QLabel& result,
                         WindowHooks hooks)
    : QObject(&window),
      window_(window),
      data_(data),
      dataViewport_(data.viewport()),
      listing_(listing),
      trace_(trace),
      result_(result),
      hooks_(std::move(hooks)),
      lastFolder_(QDir::homePath()) {
  setObjectName(QStringLiteral("FileActions"));
  SetColumnChooser({});
  SetFileNameChooser({});

  open_ = new QAction(tr("&Open…"), this);
  open_->setObjectName(QStringLiteral("OpenData"));
  open_->setShortcut(QKeySequence::Open);
  open_->setShortcutContext(Qt::WindowShortcut);
  window_.addAction(open_);
  connect(open_, &QAction::triggered, this, [this] { Dispatch([this] { Open(); }); });

  const auto addSave = [this](LineView& view, const QString& suggestedName) {
    auto* save = new QAction(tr("Save &as…"), &view);
    save->setObjectName(QStringLiteral("SaveLines"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WidgetShortcut);
    view.addAction(save);
    connect(save, &QAction::triggered, this,
            [this, &view, suggestedName] { Dispatch([&] { SaveAs(view, suggestedName); }); });
  };
  addSave(listing_, QStringLiteral("listing.txt"));
  addSave(trace_, QStringLiteral("trace.txt"));

  data_.installEventFilter(this);
  data_.viewport()->installEventFilter(this);
  data_.viewport()->setAcceptDrops(true);

  result_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&result_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { Dispatch([&] { ShowResultMenu(position); }); });
}

FileActions::~FileActions() = default;

template <typename Handler>
void FileActions::Dispatch(Handler&& handler) {
  if (hooks_.busy && hooks_.busy()) return;
  RunGuarded(std::forward<Handler>(handler), hooks_.showFailure, LinesKeptFailureWording());
}

void FileActions::SetColumnChooser(ColumnChooser chooser) {
  if (chooser) {
    chooseColumn_ = std::move(chooser);
    return;
  }
  chooseColumn_ = [this](const TablePreview& preview, const ColumnChoice& suggested) -> std::optional<ColumnChoice> {
    ColumnDialog dialog(preview, suggested, &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
  };
}

void FileActions::SetFileNameChooser(FileNameChooser chooser) {
  if (chooser) {
    chooseFileName_ = std::move(chooser);
    return;
  }
  chooseFileName_ = [this](FilePurpose purpose, const QString& suggested) {
    if (purpose == FilePurpose::kOpenData)
      return QFileDialog::getOpenFileName(&window_, tr("Open data"), suggested,
                                          tr("Text and CSV files (*.txt *.csv *.tsv *.tab);;All files (*)"));
    return QFileDialog::getSaveFileName(&window_, tr("Save as"), suggested, tr("Text files (*.txt);;All files (*)"));
  };
}

std::optional<std::string> FileActions::ChooseColumn(std::string text) {
  const std::optional<char> delimiter = DetectDelimiter(text);
  if (!delimiter) return text;
  const TablePreview preview = PreviewTable(text, *delimiter, kPreviewRows);
  std::optional<ColumnChoice> choice = columns_.Known(preview);
  if (!choice) {
    choice = chooseColumn_(preview, columns_.Suggest(preview));
    if (!choice) return std::nullopt;
    columns_.Remember(preview, *choice);
  }
  return ExtractColumn(text, *delimiter, *choice);
}

void FileActions::ReplaceData(const std::string& text) {
  // One step of Undo over the whole text, which keeps the replaced lines
  // themselves: one Undo brings back every line the file replaced.
  data_.ReplaceAll(text);
}

bool FileActions::OpenFile(const QString& path) {
  // Reading and splitting a big file takes a moment, so it shows the busy
  // cursor; it is lifted while a column is asked for.
  std::optional<BusyCursor> busy(std::in_place);
  std::optional<Result<DecodedText>> decoded(ReadTextFile(NativePath(path)));
  if (!*decoded) {
    busy.reset();
    hooks_.showMessage(decoded->error().message);
    return false;
  }
  if (DetectDelimiter((*decoded)->text)) busy.reset();
  std::optional<std::string> lines = ChooseColumn(std::move((*decoded)->text));
  if (!busy) busy.emplace();
  decoded.reset();
  if (!lines) return false;
  BreakAtLineSeparators(*lines);
  // The file's last line end ends its last line; it adds no empty line.
  if (!lines->empty() && lines->back() == '\n') lines->pop_back();
  ReplaceData(*lines);
  lastFolder_ = QFileInfo(path).absolutePath();
  return true;
}

void FileActions::Open() {
  const QString path = chooseFileName_(FilePurpose::kOpenData, lastFolder_);
  if (!path.isEmpty()) (void)OpenFile(path);
}

bool FileActions::SaveLines(const LineView& view, const QString& path) {
  std::optional<BusyCursor> busy(std::in_place);
  SaveProgress progress(window_);
  std::string scratch;
  const Result<Done> saved = WriteLinesAtomically(
      NativePath(path), static_cast<std::size_t>(view.LineCount()),
      [&view, &scratch](std::size_t i) { return view.LineAt(static_cast<std::int64_t>(i), scratch); },
      [&progress, &busy](std::size_t written, std::size_t count) {
        const bool keepGoing = progress.KeepWriting(written, count);
        if (progress.Shown()) busy.reset();  // the dialog's Cancel takes a normal pointer
        return keepGoing;
      });
  busy.reset();
  if (progress.Stopped()) return false;  // the user knows: nothing to say
  if (!saved) {
    hooks_.showMessage(saved.error().message);
    return false;
  }
  lastFolder_ = QFileInfo(path).absolutePath();
  return true;
}

void FileActions::SaveAs(const LineView& view, const QString& suggestedName) {
  const QString path = chooseFileName_(FilePurpose::kSaveLines, QDir(lastFolder_).filePath(suggestedName));
  if (!path.isEmpty()) (void)SaveLines(view, path);
}

void FileActions::PasteIntoData() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  const std::optional<std::string> text =
      mime != nullptr && mime->hasText() ? Normalised(mime->text()) : std::nullopt;
  if (!text || !DetectDelimiter(*text)) {
    data_.Paste();
    return;
  }
  std::optional<std::string> column = ChooseColumn(*text);
  if (!column) return;
  InsertColumn(*text, std::move(*column));
}

void FileActions::InsertColumn(std::string_view text, std::string column) {
  // A spreadsheet's copy ends its last row with a line end, which the
  // column keeps where a record follows the caret: "7\n8" pasted before
  // "1" would have made the records 7 and 81.
  if (text.ends_with('\n') && !column.empty() && !data_.AtLineEnd()) column.push_back('\n');
  data_.InsertText(column);
}

bool FileActions::DropIntoData(const QMimeData* mime, const QPoint& position) {
  // The work is done once the drop has returned, so that the dragging
  // program is not kept waiting while a file is read or a column chosen.
  const auto later = [this](std::function<void()> work) {
    QTimer::singleShot(0, this, [this, work = std::move(work)] { Dispatch(work); });
  };
  if (mime->hasUrls()) {
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
      const std::string why = urls.size() != 1 ? "Drop one file at a time. The lines were left as they were."
                                               : "Only files on this computer can be opened. The lines were "
                                                 "left as they were.";
      later([this, why] { hooks_.showMessage(why); });
      return true;
    }
    later([this, path = urls.front().toLocalFile()] { (void)OpenFile(path); });
    return true;
  }
  if (!mime->hasText()) return false;
  std::optional<std::string> text = Normalised(mime->text());
  if (!text || !DetectDelimiter(*text)) return false;  // an ordinary text drop
  if (data_.IsReadOnly()) return false;
  // The caret goes where the text was dropped, and the column in there.
  data_.SetCaretAt(position);
  later([this, text = std::move(*text)] {
    std::optional<std::string> column = ChooseColumn(text);
    if (!column) return;
    InsertColumn(text, std::move(*column));
  });
  return true;
}

void FileActions::ShowDataMenu(const QPoint& globalPosition) {
  const std::unique_ptr<QMenu> menu(data_.CreateContextMenu());
  // Paste goes through the column choice too.
  if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
    QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
    connect(paste, &QAction::triggered, this, [this] { Dispatch([this] { PasteIntoData(); }); });
  }
  QAction* first = menu->actions().value(0);
  // Open replaces the lines, which a running search keeps read-only; the
  // window's Ctrl+O is the same action, so it is enabled again after.
  const bool replaceable = !data_.IsReadOnly() && !(hooks_.busy && hooks_.busy());
  open_->setEnabled(replaceable);
  struct Enable {
    QAction& action;
    ~Enable() { action.setEnabled(true); }
  } enable{*open_};
  menu->insertAction(first, open_);
  menu->insertSeparator(first);
  menu->exec(globalPosition);
}

void FileActions::ShowResultMenu(const QPoint& position) {
  QMenu menu(&result_);
  // The entries run inside the menu's own event loop, so each is guarded
  // (and, reading only the result line, whether or not a search runs).
  const auto guarded = [this](auto work) {
    return [this, work] { RunGuarded(work, hooks_.showFailure, LinesKeptFailureWording()); };
  };
  QAction* copy = menu.addAction(tr("&Copy"), this, guarded([this] { CopyResult(); }));
  copy->setEnabled(!result_.text().isEmpty());
  menu.addAction(SelectAllText(), this,
                 guarded([this] { result_.setSelection(0, static_cast<int>(result_.text().size())); }));
  // What others offer on the result line, such as the complete search.
  if (!result_.actions().isEmpty()) {
    menu.addSeparator();
    menu.addActions(result_.actions());
  }
  menu.exec(result_.mapToGlobal(position));
}

void FileActions::CopyResult() const {
  const QString text = result_.hasSelectedText() ? result_.selectedText() : result_.text();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool FileActions::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  const bool onViewport = watched == dataViewport_;
  if (!onViewport && watched != &data_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
      if (onViewport) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
          drag->acceptProposedAction();
          handled = true;
        }
      }
      break;
    case QEvent::Drop:
      if (onViewport) {
        auto* drop = static_cast<QDropEvent*>(event);
        Dispatch([&] { handled = DropIntoData(drop->mimeData(), drop->position().toPoint()); });
        if (handled) drop->acceptProposedAction();
      }
      break;
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      QPoint at = menu->globalPos();
      if (menu->reason() == QContextMenuEvent::Keyboard)
        at = data_.viewport()->mapToGlobal(data_.CaretRect().bottomLeft());
      // Shown while a search runs too, for Copy and Select All: the records
      // are read-only then and the menu's edits and Open are disabled.
      RunGuarded([&] { ShowDataMenu(at); }, hooks_.showFailure, LinesKeptFailureWording());
      handled = true;
      break;
    }
    case QEvent::KeyPress:
      if (!onViewport && static_cast<QKeyEvent*>(event) == QKeySequence::Paste) {
        Dispatch([this] { PasteIntoData(); });
        handled = true;
      }
      break;
    default:
      break;
  }
  return handled || QObject::eventFilter(watched, event);
}

}  // namespace targetsum
