// The window's ways in and out: files dropped or opened into the data
// area, table columns, Save as from the listing and the trace, Copy from
// the result line.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "tests/MainWindowFixture.h"
#include "window/FileActions.h"
#include "window/LineView.h"
#include "window/TargetSumApplication.h"
#include "window/Unit1.h"

namespace targetsum {
namespace {

using testing_support::WhenShown;

const QString kDefaultData = QStringLiteral("1\n2\n4\n1\n3\n5\n3\n2\n2\n1");

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text().remove(QLatin1Char('&')) == text) return action;
  return nullptr;
}

}  // namespace

class FileWindowTest : public QObject, testing_support::MainWindowFixture {
  Q_OBJECT

 private:
  FileActions* files = nullptr;
  std::unique_ptr<QTemporaryDir> dir;

  QString Data() const { return RecordsText(); }
  QString Path(const char* name) const { return dir->filePath(QLatin1String(name)); }

  // Drags the file at `path` over the data area and drops it there; the
  // lines change once the drop has returned.
  bool DropFile(const QString& path) const { return DropFiles({QUrl::fromLocalFile(path)}); }
  bool DropFiles(const QList<QUrl>& urls) const {
    QMimeData mime;
    mime.setUrls(urls);
    mime.setText(urls.front().toString());  // file managers send the names as text too
    QWidget* viewport = Memo1()->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
  }

  // Opens the context menu of `widget` and calls `act` on it while shown.
  void WithContextMenu(QWidget* widget, std::function<void(QMenu*)> act) const {
    bool shown = false;
    WhenShown([&](QWidget* popup) {
      shown = true;
      auto* menu = qobject_cast<QMenu*>(popup);
      QVERIFY(menu != nullptr);
      act(menu);
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
    QVERIFY(shown);
  }


 private slots:
  void init() {
    QVERIFY(Open());
    files = form->findChild<FileActions*>(QStringLiteral("FileActions"));
    QVERIFY(files != nullptr);
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
  }

  void cleanup() {
    Close();
    dir.reset();
  }

  void droppedFileReplacesTheLinesAndUndoBringsThemBack() {
    WriteAll(Path("numbers.txt"), "\xEF\xBB\xBF" "7\r\n8\r9\r\n");
    QVERIFY(DropFile(Path("numbers.txt")));
    QTRY_COMPARE(Data(), QStringLiteral("7\n8\n9"));
    QCOMPARE(messages->shown().size(), 0u);

    WriteAll(Path("latin1.txt"), "caf\xE9\n12\n");
    QVERIFY(DropFile(Path("latin1.txt")));
    QTRY_COMPARE(Data(), QStringLiteral("caf\u00E9\n12"));

    // Each file was one edit: one Undo each brings the earlier lines back.
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Data(), QStringLiteral("7\n8\n9"));
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Data(), kDefaultData);

    // The opened lines are the records Do It reads.
    Memo1()->Redo();
    QCOMPARE(Data(), QStringLiteral("7\n8\n9"));
    Child<QLineEdit>("Edit1")->setText(QStringLiteral("17"));
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("2(8), 3(9)     17 = 8 + 9"));
  }

  // A file's Unicode line and paragraph separators break lines, as the
  // records area always did with them.
  void separatorsInAFileBreakLines() {
    WriteAll(Path("separated.txt"), "5\xE2\x80\xA8 6\xE2\x80\xA9" "7\xE2\x80\x88" "8\n");
    QVERIFY(files->OpenFile(Path("separated.txt")));
    QCOMPARE(Data(), QStringLiteral("5\n 6\n7\u20088"));
  }

  void openComesFromTheShortcutAndTheContextMenu() {
    WriteAll(Path("a.txt"), "5\n6\n");
    WriteAll(Path("b.txt"), "40\n");
    QString answer = Path("a.txt");
    QList<FilePurpose> asked;
    files->SetFileNameChooser([&](FilePurpose purpose, const QString&) {
      asked << purpose;
      return answer;
    });
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Data(), QStringLiteral("5\n6"));

    answer = Path("b.txt");
    WithContextMenu(Memo1()->viewport(), [](QMenu* menu) {
      QAction* open = ActionNamed(menu, QStringLiteral("Open…"));
      QVERIFY(open != nullptr);
      QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));
      QVERIFY(menu->actions().indexOf(open) == 0);
      QTimer::singleShot(0, open, &QAction::trigger);
    });
    QTRY_COMPARE(Data(), QStringLiteral("40"));

    answer.clear();  // a cancelled file dialog changes nothing
    QTest::keyClick(Memo1(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Data(), QStringLiteral("40"));
    QCOMPARE(asked, (QList<FilePurpose>{FilePurpose::kOpenData, FilePurpose::kOpenData, FilePurpose::kOpenData}));
  }

  // While a search runs the records' menu still shows, for Copy and Select
  // All; what would change the records is there but disabled until it ends.
  void recordsMenuOnlyCopiesWhileASearchRuns() {
    const auto enabledEntries = [](QMenu* menu) {
      QStringList names;
      for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) names << action->text().remove(QLatin1Char('&'));
      return names;
    };
    QString data;
    for (int i = 1; i <= 30; ++i) data += QString::number(i) + QLatin1Char('\n');
    SetRecords(data);
    Child<QLineEdit>("Edit1")->setText(QStringLiteral("100000"));
    QApplication::clipboard()->setText(QStringLiteral("12"));
    HoldSearches();
    StartDoIt();
    QVERIFY(form->Running());
    Memo1()->SelectAll();
    const QString records = Memo1()->SelectedText();
    WithContextMenu(Memo1()->viewport(), [&](QMenu* menu) {
      QCOMPARE(enabledEntries(menu), (QStringList{"Copy", "Select All"}));
      QVERIFY(menu->findChild<QAction*>(QStringLiteral("edit-paste")) != nullptr);
      ActionNamed(menu, QStringLiteral("Copy"))->trigger();
    });
    QCOMPARE(QApplication::clipboard()->text(), records);
    ReleaseSearches();
    WaitForDoIt();
    WithContextMenu(Memo1()->viewport(), [&](QMenu* menu) {
      QCOMPARE(enabledEntries(menu), (QStringList{"Open…", "Cut", "Copy", "Paste", "Select All"}));
    });
  }

  void csvAsksForTheColumnWithAPreviewAndRemembersIt() {
    WriteAll(Path("money.csv"), "name,amount,note\r\nx,5,\"a, b\"\r\ny,7,c\r\n");
    int dialogs = 0;
    WhenShown([&](QWidget* shown) {
      ++dialogs;
      auto* dialog = qobject_cast<QDialog*>(shown);
      QVERIFY(dialog != nullptr);
      auto* preview = dialog->findChild<QTableWidget*>(QStringLiteral("PreviewTable"));
      QVERIFY(preview != nullptr);
      QCOMPARE(preview->rowCount(), 3);
      QCOMPARE(preview->columnCount(), 3);
      QCOMPARE(preview->item(1, 2)->text(), QStringLiteral("a, b"));
      // The column of numbers is offered first, without its header.
      auto* column = dialog->findChild<QComboBox*>(QStringLiteral("ColumnBox"));
      QCOMPARE(column->currentIndex(), 1);
      QCOMPARE(column->currentText(), QStringLiteral("Column 2 (amount)"));
      auto* header = dialog->findChild<QCheckBox*>(QStringLiteral("HeaderBox"));
      QVERIFY(header->isChecked());
      // The records counted are those the choice would take.
      auto* counts = dialog->findChild<QLabel*>(QStringLiteral("ShownRecords"));
      QCOMPARE(counts->text(), QStringLiteral("All 2 records are shown."));
      header->setChecked(false);
      QCOMPARE(counts->text(), QStringLiteral("All 3 records are shown."));
      header->setChecked(true);
      dialog->accept();
    });
    QVERIFY(DropFile(Path("money.csv")));
    QTRY_COMPARE(Data(), QStringLiteral("5\n7"));
    QCOMPARE(dialogs, 1);

    // The same layout again: the same column, without asking.
    WriteAll(Path("more.csv"), "name,amount,note\n\"z\",11,\nw,13,d\n");
    QVERIFY(files->OpenFile(Path("more.csv")));
    QCOMPARE(Data(), QStringLiteral("11\n13"));

    // Another layout asks again; here the user takes the third column.
    WriteAll(Path("sheet.tsv"), "1\t2\t30\n4\t5\t60\n");
    WhenShown([&](QWidget* shown) {
      ++dialogs;
      auto* column = shown->findChild<QComboBox*>(QStringLiteral("ColumnBox"));
      QCOMPARE(column->currentIndex(), 1);  // the column chosen last time
      QVERIFY(!shown->findChild<QCheckBox*>(QStringLiteral("HeaderBox"))->isChecked());
      column->setCurrentIndex(2);
      qobject_cast<QDialog*>(shown)->accept();
    });
    QVERIFY(files->OpenFile(Path("sheet.tsv")));
    QCOMPARE(Data(), QStringLiteral("30\n60"));
    QCOMPARE(dialogs, 2);

    // A cancelled choice leaves the lines.
    WriteAll(Path("other.csv"), "p;q\n1;2\n");
    WhenShown([](QWidget* shown) { qobject_cast<QDialog*>(shown)->reject(); });
    QVERIFY(!files->OpenFile(Path("other.csv")));
    QCOMPARE(Data(), QStringLiteral("30\n60"));
    QCOMPARE(messages->shown().size(), 0u);
  }

  // An export of invoices: the preview shows every column and a good part
  // of its rows, rather than the first column scrolled out of sight.
  void columnDialogShowsTheWholeRowsOfAnExport() {
    QByteArray csv = "Invoice,Date,Customer,Amount,Paid\n";
    for (int i = 0; i < 30; ++i)
      csv += "INV-" + QByteArray::number(1000 + i) + ",2024-03-" + QByteArray::number(10 + i % 18) +
             ",\"Customer " + QByteArray::number(i % 17) + "\"," + QByteArray::number(10000 + 7919 * i) + ",yes\n";
    WriteAll(Path("invoices.csv"), csv);
    // What the dialog showed, read while it is open and checked once closed.
    int columns = 0, columnsWidth = 0, shownWidth = 0, scrolled = -1, lastRowInSight = -1;
    WhenShown([&](QWidget* dialog) {
      if (auto* preview = dialog->findChild<QTableWidget*>(QStringLiteral("PreviewTable"))) {
        columns = preview->columnCount();
        columnsWidth = preview->horizontalHeader()->length();
        shownWidth = preview->viewport()->width();
        scrolled = preview->horizontalScrollBar()->value();
        lastRowInSight = preview->rowAt(preview->viewport()->height() - 1);
      }
      qobject_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY(files->OpenFile(Path("invoices.csv")));
    QCOMPARE(columns, 5);
    QVERIFY2(columnsWidth <= shownWidth, qPrintable(QStringLiteral("%1 > %2").arg(columnsWidth).arg(shownWidth)));
    QCOMPARE(scrolled, 0);
    QVERIFY2(lastRowInSight >= 9, qPrintable(QString::number(lastRowInSight)));
    QCOMPARE(Data().section(QLatin1Char('\n'), 0, 1), QStringLiteral("10000\n17919"));
  }

  void pasteOfSeveralColumnsAsksForOne() {
    std::vector<TablePreview> asked;
    files->SetColumnChooser([&](const TablePreview& preview, const ColumnChoice&) {
      asked.push_back(preview);
      return std::optional<ColumnChoice>(ColumnChoice{1, false});
    });
    QApplication::clipboard()->setText(QStringLiteral("1\t10\r\n2\t20\r\n"));
    Memo1()->setFocus();
    Memo1()->SelectAll();
    QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Data(), QStringLiteral("10\n20"));
    QCOMPARE(asked.size(), 1u);
    QCOMPARE(asked.front().delimiter, '\t');
    QCOMPARE(asked.front().rows.size(), 2u);

    // One column pastes as it always did; the paste was an ordinary edit.
    QApplication::clipboard()->setText(QStringLiteral("\n3"));
    QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Data(), QStringLiteral("10\n20\n3"));
    QCOMPARE(asked.size(), 1u);
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Data(), kDefaultData);

    // Paste in the context menu asks too.
    QApplication::clipboard()->setText(QStringLiteral("a,b\n7,70\n"));
    Memo1()->SelectAll();
    WithContextMenu(Memo1()->viewport(), [](QMenu* menu) {
      auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
      QVERIFY(paste != nullptr);
      paste->trigger();
    });
    QTRY_COMPARE(asked.size(), 2u);
    QCOMPARE(Data(), QStringLiteral("b\n70"));
  }

  // A spreadsheet's copy ends its last row with a line end; the column
  // taken from it keeps that end, so that its last value does not run into
  // the record after the caret. "@" marks the caret in the records before
  // and after the paste or drop.
  void columnKeepsTheLineEndOfItsText_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("line end, at a record's start") << "a\t7\n2\t8\n" << "@1\n5" << "7\n8\n@1\n5";
    QTest::newRow("CR LF, inside a record") << "2\t7\r\n2\t8\r\n" << "1@5" << "17\n8\n@5";
    QTest::newRow("line end, at the end") << "2\t7\n2\t8\n" << "1\n5@" << "1\n57\n8@";
    QTest::newRow("no line end") << "2\t7\n2\t8" << "@1" << "7\n8@1";
  }
  void columnKeepsTheLineEndOfItsText() {
    QFETCH(QString, pasted);
    QFETCH(QString, before);
    QFETCH(QString, after);
    files->SetColumnChooser(
        [](const TablePreview&, const ColumnChoice&) { return std::optional<ColumnChoice>(ColumnChoice{1, false}); });
    const QFontMetrics metrics(Memo1()->font());
    const auto caretPoint = [&] {
      const qsizetype at = before.indexOf(QLatin1Char('@'));
      const QString upTo = before.left(at);
      const qsizetype lineStart = upTo.lastIndexOf(QLatin1Char('\n')) + 1;
      return QPoint(Memo1()->CaretRect().x() + metrics.horizontalAdvance(upTo.mid(lineStart)),
                    static_cast<int>(upTo.count(QLatin1Char('\n'))) * metrics.height() + 2);
    };
    const auto withCaret = [&] {
      QString text = RecordsText();
      // The caret's place, read back as the text before it.
      QTest::keyClick(Memo1(), Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
      const qsizetype at = Memo1()->SelectedText().size();
      return text.insert(at, QLatin1Char('@'));
    };
    const QString records = QString(before).remove(QLatin1Char('@'));

    // Pasted with Ctrl+V.
    SetRecords(records);
    Memo1()->setFocus();
    Memo1()->SetCaretAt(caretPoint());
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(withCaret(), after);

    // Dropped as text where the caret was.
    SetRecords(records);
    QMimeData mime;
    mime.setText(pasted);
    const QPoint at = caretPoint();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Memo1()->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Memo1()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_VERIFY(RecordsText() != records);  // once the drop has returned
    QCOMPARE(withCaret(), after);
  }

  void refusedFileShowsWhyAndLeavesTheLines() {
    SetRecords(QStringLiteral("typed\n 9"));
    WriteAll(Path("binary.dat"), QByteArray("12\n\0\n", 5));
    {
      QFile big(Path("big.txt"));
      QVERIFY(big.open(QIODevice::WriteOnly));
      QVERIFY(big.resize(static_cast<qint64>(kMaxImportBytes) + 1));  // sparse: nothing is written
    }
    const QStringList refused = {Path("binary.dat"), Path("big.txt"), Path("missing.txt"), dir->path()};
    for (const QString& path : refused) {
      QVERIFY(DropFile(path));
      QTRY_COMPARE(messages->shown().size(), static_cast<std::size_t>(refused.indexOf(path) + 1));
      const QString shown = QString::fromStdString(messages->shown().back());
      QVERIFY2(shown.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(shown));
      QVERIFY2(shown.contains(QStringLiteral("left as they were")), qPrintable(shown));
      QCOMPARE(Data(), QStringLiteral("typed\n 9"));
    }
    QVERIFY(QString::fromStdString(messages->shown()[0]).contains(QStringLiteral("NUL byte")));
    QVERIFY(QString::fromStdString(messages->shown()[1]).contains(QStringLiteral("more than the 104857600 bytes (100 MB)")));
    QVERIFY(!RecordsUndoable());  // nothing was edited at all

    // Two files at once, or one from the network, are refused as well.
    QVERIFY(DropFiles({QUrl::fromLocalFile(Path("a")), QUrl::fromLocalFile(Path("b"))}));
    QTRY_COMPARE(messages->shown().size(), 5u);
    QVERIFY(QString::fromStdString(messages->shown().back()).startsWith(QStringLiteral("Drop one file")));
    QVERIFY(DropFiles({QUrl(QStringLiteral("https://example.org/numbers.txt"))}));
    QTRY_COMPARE(messages->shown().size(), 6u);
    QVERIFY(QString::fromStdString(messages->shown().back()).startsWith(QStringLiteral("Only files on this")));
    QCOMPARE(Data(), QStringLiteral("typed\n 9"));
    QCOMPARE(failures->shown().size(), 0u);
  }

  void saveAsOfAMillionLineTraceGivesTheCliBytes() {
    // Ten records that never reach the target: a block of 100,001 lines
    // after each one, 1,000,010 trace lines in all.
    QString data;
    for (int i = 1; i <= 10; ++i) data += QString::number(i) + QLatin1Char('\n');
    SetRecords(data);
    Child<QLineEdit>("Edit1")->setText(QStringLiteral("100000"));
    form->SetProgressDelay(1 << 30);
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("No combination found for 100000"));
    QVERIFY(Memo3()->LineCount() >= 1'000'000);

    QString answer;
    files->SetFileNameChooser([&](FilePurpose purpose, const QString& suggested) {
      return purpose == FilePurpose::kSaveLines && !suggested.isEmpty() ? answer : QString();
    });
    QElapsedTimer timer;
    answer = Path("trace.txt");
    Memo3()->setFocus();
    timer.start();
    QTest::keyClick(Memo3(), Qt::Key_S, Qt::ControlModifier);
    const qint64 saveMs = timer.elapsed();
    answer = Path("listing.txt");
    WithContextMenu(Memo2()->viewport(), [](QMenu* menu) {
      QAction* save = ActionNamed(menu, QStringLiteral("Save as…"));
      QVERIFY(save != nullptr);
      save->trigger();
    });
    QTRY_VERIFY(QFile::exists(Path("listing.txt")));
    QCOMPARE(messages->shown().size(), 0u);

    WriteAll(Path("data.txt"), data.toUtf8());
    QProcess cli;
    cli.setStandardInputFile(Path("data.txt"));
    cli.start(QStringLiteral(TARGETSUM_CLI_PATH), {QStringLiteral("--trace"), QStringLiteral("100000")});
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 1);
    const QByteArray expected = cli.readAllStandardOutput();

    const QByteArray trace = ReadAll(Path("trace.txt"));
    const QByteArray saved = trace + ReadAll(Path("listing.txt")) + Panel1()->text().toUtf8() + '\n';
    QCOMPARE(saved.size(), expected.size());
    QVERIFY(saved == expected);

    // The same bytes written in one piece and synced, as Save as does, for
    // comparison.
    timer.start();
    {
      QFile raw(Path("raw.txt"));
      QVERIFY(raw.open(QIODevice::WriteOnly));
      QCOMPARE(raw.write(trace), trace.size());
      QVERIFY(raw.flush());
      QCOMPARE(::fsync(raw.handle()), 0);
    }
    const qint64 rawMs = timer.elapsed();
    qInfo("Save as of %d lines (%lld bytes): %lld ms; the same bytes in one write: %lld ms",
          static_cast<int>(Memo3()->LineCount()), static_cast<long long>(trace.size()), static_cast<long long>(saveMs),
          static_cast<long long>(rawMs));
  }

  void longSaveShowsProgressAndCancelLeavesNothing() {
    // The default records with the largest target: 21,474,836,490 trace
    // lines, more than a disk holds.
    Child<QLineEdit>("Edit1")->setText(QStringLiteral("2147483647"));
    ClickDoIt();
    QVERIFY(Memo3()->LineCount() > std::int64_t{20'000'000'000});
    // Should the Cancel never come, a file size limit ends the save, not the disk.
    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = std::min<rlim_t>(old.rlim_cur, rlim_t{1} << 30);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool cancelled = false;
    QTimer::singleShot(800, form.get(), [&] {
      auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("SaveProgress"));
      if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal()) return;
      cancelled = true;
      dialog->cancel();
    });
    const bool saved = files->SaveLines(*Memo3(), Path("trace.txt"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QVERIFY(cancelled);
    QVERIFY(!saved);
    QCOMPARE(messages->shown().size(), 0u);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // And the window saves on as before.
    Child<QLineEdit>("Edit1")->setText(QStringLiteral("10"));
    ClickDoIt();
    QVERIFY(files->SaveLines(*Memo3(), Path("trace.txt")));
    QVERIFY(QFile::exists(Path("trace.txt")));
  }

  void failedSaveSaysSoAndLeavesNoHalfFile() {
    ClickDoIt();
    // No such folder.
    const QString nowhere = Path("no/such/folder/trace.txt");
    QVERIFY(!files->SaveLines(*Memo3(), nowhere));
    QCOMPARE(messages->shown().size(), 1u);
    QVERIFY(QString::fromStdString(messages->shown().back()).contains(QLatin1Char('"') + nowhere + QLatin1Char('"')));

    // A full disk, as a file size limit makes it: the old file stays whole.
    const QString target = Path("trace.txt");
    WriteAll(target, "old\n");
    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = files->SaveLines(*Memo3(), target);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!saved);
    QCOMPARE(messages->shown().size(), 2u);
    const QString shown = QString::fromStdString(messages->shown().back());
    QVERIFY2(shown.contains(QStringLiteral("File too large")), qPrintable(shown));
    QCOMPARE(ReadAll(target), QByteArray("old\n"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("trace.txt")});

    // Ctrl+S belongs to the focused area only.
    int asked = 0;
    files->SetFileNameChooser([&](FilePurpose, const QString&) {
      ++asked;
      return QString();
    });
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, 0);
    Memo2()->setFocus();
    QTest::keyClick(Memo2(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, 1);
  }

  void resultLineMenuCopiesTheLine() {
    ClickDoIt();
    QApplication::clipboard()->clear();
    WithContextMenu(Panel1(), [](QMenu* menu) {
      QAction* copy = ActionNamed(menu, QStringLiteral("Copy"));
      QVERIFY(copy != nullptr);
      QVERIFY(copy->isEnabled());
      copy->trigger();
    });
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
    // With part of it selected, the part.
    Panel1()->setSelection(0, 4);
    files->CopyResult();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3(4)"));
  }
};

}  // namespace targetsum

int main(int argc, char** argv) {
  targetsum::TargetSumApplication application(argc, argv);
  targetsum::FileWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "FileWindowTest.moc"
