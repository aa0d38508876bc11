#include "window/FileActions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <new>

#include "action/AtomicFile.h"
#include "base/IntegerConversion.h"
#include "base/Text.h"
#include "window/LineView.h"
#include "window/QtControls.h"

namespace targetsum {
namespace {

// Rows shown before a column is chosen: enough to recognise the data.
constexpr std::size_t kPreviewRows = 20;

std::string_view Cell(const std::vector<std::string>& row, std::size_t column) {
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

bool IsNumber(std::string_view cell) { return ConvertInteger(Trim(cell)).has_value(); }

bool HasHeader(const TablePreview& preview) {
  for (std::size_t column = 0; column < preview.columns; ++column)
    if (preview.FirstRowIsHeader(column)) return true;
  return false;
}

// Tables with the same delimiter, width and (where there is one) header
// row count as one layout: the column chosen for one fits the others.
std::string LayoutKey(const TablePreview& preview) {
  std::string key(1, preview.delimiter);
  key += Decimal(static_cast<std::int64_t>(preview.columns));
  if (HasHeader(preview)) {
    for (const std::string& cell : preview.rows.front()) {
      key.push_back('\x1f');
      key += cell;
    }
  }
  return key;
}

// The column most of whose shown cells are numbers, else the first.
std::size_t MostlyNumbers(const TablePreview& preview) {
  std::size_t best = 0;
  std::size_t bestCount = 0;
  for (std::size_t column = 0; column < preview.columns; ++column) {
    std::size_t count = 0;
    for (const auto& row : preview.rows) count += IsNumber(Cell(row, column)) ? 1 : 0;
    if (count > bestCount) best = column, bestCount = count;
  }
  return best;
}

QString FromUtf8(std::string_view text) { return ToQString(text); }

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
  std::string error;
  const QByteArray bytes = text.toUtf8();
  std::optional<DecodedText> decoded =
      DecodeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "the pasted text", error);
  if (!decoded) return std::nullopt;
  return std::move(decoded->text);
}

}  // namespace

// ---- ColumnDialog

ColumnDialog::ColumnDialog(const TablePreview& preview, const ColumnChoice& suggested, QWidget* parent)
    : QDialog(parent), preview_(preview) {
  setObjectName(QStringLiteral("ColumnDialog"));
  setWindowTitle(kProgramName);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Which column holds the numbers?")));

  columns_ = new QComboBox;
  columns_->setObjectName(QStringLiteral("ColumnBox"));
  const bool header = HasHeader(preview);
  for (std::size_t column = 0; column < preview.columns; ++column) {
    QString name = tr("Column %1").arg(column + 1);
    const std::string_view first = preview.rows.empty() ? std::string_view() : Cell(preview.rows.front(), column);
    if (header && !Trim(first).empty()) name += QStringLiteral(" (%1)").arg(FromUtf8(Trim(first)));
    columns_->addItem(name);
  }
  layout->addWidget(columns_);

  header_ = new QCheckBox(tr("The first row names the columns: leave it out"));
  header_->setObjectName(QStringLiteral("HeaderBox"));
  layout->addWidget(header_);

  table_ = new QTableWidget(static_cast<int>(preview.rows.size()), static_cast<int>(preview.columns));
  table_->setObjectName(QStringLiteral("PreviewTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectColumns);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (std::size_t row = 0; row < preview.rows.size(); ++row)
    for (std::size_t column = 0; column < preview.rows[row].size(); ++column)
      table_->setItem(static_cast<int>(row), static_cast<int>(column),
                      new QTableWidgetItem(FromUtf8(preview.rows[row][column])));
  table_->resizeColumnsToContents();
  layout->addWidget(table_);

  layout->addWidget(new QLabel(preview.rows.size() < preview.records
                                   ? tr("The first %1 of %2 records are shown.")
                                         .arg(preview.rows.size())
                                         .arg(preview.records)
                                   : tr("All %1 records are shown.").arg(preview.records)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  const int start = suggested.column < preview.columns ? static_cast<int>(suggested.column) : 0;
  columns_->setCurrentIndex(start);
  table_->selectColumn(start);
  header_->setChecked(suggested.skipHeader);
  connect(columns_, &QComboBox::currentIndexChanged, this, &ColumnDialog::ShowColumn);
  connect(table_, &QTableWidget::cellClicked, this, [this](int, int column) { columns_->setCurrentIndex(column); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { columns_->setCurrentIndex(column); });
}

void ColumnDialog::ShowColumn(int column) {
  if (column < 0) return;
  table_->selectColumn(column);
  header_->setChecked(preview_.FirstRowIsHeader(static_cast<std::size_t>(column)));
}

ColumnChoice ColumnDialog::Choice() const {
  return ColumnChoice{static_cast<std::size_t>(std::max(0, columns_->currentIndex())), header_->isChecked()};
}

// ---- FileActions

FileActions::FileActions(QWidget& window, QPlainTextEdit& data, LineView& listing, LineView& trace, QLabel& result,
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
  RunGuarded(std::forward<Handler>(handler), hooks_.showFailure,
             {QStringLiteral("Out of memory: the action was stopped. The lines are as they were."),
              QStringLiteral("Unexpected failure: the action was stopped.")});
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
  const std::string layout = LayoutKey(preview);
  ColumnChoice choice;
  if (const auto known = columnByLayout_.find(layout); known != columnByLayout_.end()) {
    choice = known->second;
  } else {
    ColumnChoice suggested;
    suggested.column =
        lastChoice_ && lastChoice_->column < preview.columns ? lastChoice_->column : MostlyNumbers(preview);
    suggested.skipHeader = preview.FirstRowIsHeader(suggested.column);
    const std::optional<ColumnChoice> chosen = chooseColumn_(preview, suggested);
    if (!chosen) return std::nullopt;
    choice = *chosen;
    columnByLayout_[layout] = choice;
    lastChoice_ = choice;
  }
  return ExtractColumn(text, *delimiter, choice);
}

void FileActions::ReplaceData(const std::string& text) {
  // One edit block over the whole text, so that one Undo brings back
  // every line the file replaced.
  QTextCursor cursor(data_.document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(FromUtf8(text));
  cursor.endEditBlock();
  data_.moveCursor(QTextCursor::Start);
}

bool FileActions::OpenFile(const QString& path) {
  // Qt's text document takes about 4 s a million lines, so a big file
  // shows the busy cursor; it is lifted while a column is asked for.
  std::optional<BusyCursor> busy(std::in_place);
  std::string error;
  std::optional<DecodedText> decoded = ReadTextFile(NativePath(path), error);
  if (!decoded) {
    busy.reset();
    hooks_.showMessage(error);
    return false;
  }
  if (DetectDelimiter(decoded->text)) busy.reset();
  std::optional<std::string> lines = ChooseColumn(std::move(decoded->text));
  if (!busy) busy.emplace();
  decoded.reset();
  if (!lines) return false;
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
  const LineStore& lines = view.Lines();
  std::string error;
  const bool saved = WriteLinesAtomically(
      NativePath(path), static_cast<std::size_t>(lines.Count()),
      [&lines](std::size_t i) { return lines.View(static_cast<int>(i)); }, error);
  busy.reset();
  if (!saved) {
    hooks_.showMessage(error);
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
    data_.paste();
    return;
  }
  const std::optional<std::string> column = ChooseColumn(*text);
  if (!column) return;
  QTextCursor cursor = data_.textCursor();
  cursor.insertText(FromUtf8(*column));
  data_.setTextCursor(cursor);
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
  const int at = data_.cursorForPosition(position).position();
  later([this, at, text = std::move(*text)] {
    const std::optional<std::string> column = ChooseColumn(text);
    if (!column) return;
    QTextCursor cursor(data_.document());
    cursor.setPosition(std::min(at, data_.document()->characterCount() - 1));
    cursor.insertText(FromUtf8(*column));
    data_.setTextCursor(cursor);
  });
  return true;
}

void FileActions::ShowDataMenu(const QPoint& globalPosition) {
  const std::unique_ptr<QMenu> menu(data_.createStandardContextMenu());
  // Paste goes through the column choice too.
  if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
    QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
    connect(paste, &QAction::triggered, this, [this] { Dispatch([this] { PasteIntoData(); }); });
  }
  QAction* first = menu->actions().value(0);
  menu->insertAction(first, open_);
  menu->insertSeparator(first);
  menu->exec(globalPosition);
}

void FileActions::ShowResultMenu(const QPoint& position) {
  QMenu menu(&result_);
  QAction* copy = menu.addAction(tr("&Copy"), this, &FileActions::CopyResult);
  copy->setEnabled(!result_.text().isEmpty());
  menu.addAction(tr("Select &All"), this, [this] { result_.setSelection(0, static_cast<int>(result_.text().size())); });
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
        at = data_.viewport()->mapToGlobal(data_.cursorRect().bottomLeft());
      Dispatch([&] { ShowDataMenu(at); });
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
