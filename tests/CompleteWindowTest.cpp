// The complete search from the main window: its affordances, the result
// window, and the main window's controls left as they were.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <utility>

#include "tests/MainWindowFixture.h"
#include "window/CompleteWindow.h"
#include "window/LineView.h"
#include "window/TargetSumApplication.h"
#include "window/Unit1.h"

namespace targetsum {

// Drives the main window and the result window it opens through their widgets, checking the rows,
// status lines and clipboard a user would see. QtTest opens a form through init() before a test
// function and closes it through cleanup() after. The usual path is SetInput(), then the action
// found by FindEvery(), then FinishedWindow(), which runs the event loop until the search has
// ended. Where SetSearch() or AssignTargets() starts more work, a test waits on Finished() again
// before reading results. Snapshots taken after SetInput() and compared later show that the main
// window kept its contents.
class CompleteWindowTest : public QObject, testing_support::MainWindowFixture {
  Q_OBJECT

 private:


  // What the complete search must leave as it was.
  struct Snapshot {
    QString memo1, edit1, panel1;
    std::vector<std::string> memo2, memo3;
    // Kept beside the texts because an edit that was made and then reverted would leave equal text
    // but could change what Undo offers.
    bool undo = false;
    // The defaulted comparison covers a field added later, but Take() has to fill that field too
    // or it compares equal at its default.
    bool operator==(const Snapshot&) const = default;
  };
  // Copies the contents out, so a snapshot stays fixed while the widgets go on changing.
  Snapshot Take() const {
    auto lines = [](const LineView& view) {
      std::vector<std::string> all;
      for (int i = 0; i < view.Lines().Count(); ++i) all.push_back(view.Lines().Get(i));
      return all;
    };
    // The values go in by position, in the order the fields are declared. Swapping two of the same
    // type still compiles and would mix up the fields.
    return {RecordsText(), Edit1()->text(), Panel1()->text(), lines(*Child<LineView>("Memo2")),
            lines(*Child<LineView>("Memo3")), RecordsUndoable()};
  }

  // Goes by object name among the actions attached to Button1, so a changed caption does not
  // matter. It gives null when there is none; only isOfferedWhereTheUserLooks() checks for that,
  // the other tests call trigger() on the result directly.
  QAction* FindEvery() const {
    for (QAction* action : Button1()->actions())
      if (action->objectName() == QLatin1String("FindEveryCombination")) return action;
    return nullptr;
  }

  // The result window once its search has ended.
  CompleteWindow* FinishedWindow() const {
    // The result window is found as a child of the form. With two of them alive this could return
    // the older one, so a test that searches twice first gets rid of the first window.
    auto* window = form->findChild<CompleteWindow*>();
    if (window == nullptr) return nullptr;
    // Null stands for both cases, no window and a search still running after 20 seconds, so a
    // caller's null check covers the two.
    if (!QTest::qWaitFor([window] { return window->Finished(); }, 20000)) return nullptr;
    return window;
  }

  void SetInput(const QString& data, const QString& target) {
    SetRecords(data);
    Edit1()->setText(target);
  }

  // Whether the cell's text, wrapped at its column's width, fits in its row.
  static bool Shows(const QTableWidget* table, int row, int column) {
    // The horizontal padding Qt's common style leaves on each side of an item's text; without it
    // the text would be measured wider than it is drawn and seem to need fewer lines.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    // The rectangle is as wide as the usable part of the column and far taller than any row, so
    // only the width forces wrapping and the height that comes back is that of the wrapped lines.
    const QRect text = table->fontMetrics().boundingRect(
        QRect(0, 0, table->columnWidth(column) - 2 * margin, 1 << 20), Qt::TextWordWrap,
        table->item(row, column)->text());
    return text.height() <= table->rowHeight(row);
  }
  static bool ShowsRow(const QTableWidget* table, int row) {
    for (int column = 0; column < table->columnCount(); ++column)
      if (!Shows(table, row, column)) return false;
    return true;
  }

 private slots:
  // When Open() fails here, QtTest skips the test function, so the tests can use the form without
  // checking it.
  void init() { QVERIFY(Open()); }
  void cleanup() { Close(); }

  void isOfferedWhereTheUserLooks() {
    QAction* action = FindEvery();
    QVERIFY(action != nullptr);
    // With this policy Qt builds the context menu from the widget's own actions, so attaching the
    // action to the button is enough to put it in the menu.
    QCOMPARE(Button1()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(Panel1()->actions().contains(action));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QVERIFY(Button1()->toolTip().contains(QStringLiteral("Find every combination")));
    QCOMPARE(Button1()->text(), QStringLiteral("Do It"));
  }

  void listsEveryCombinationWithCentsAndLeavesTheMainWindowAlone() {
    // The blank third line still counts as a line, so 7.05 is record 4 and 0.25 is record 7 in the
    // results. The spaces around amounts and target must be ignored.
    SetInput(QStringLiteral(" 12.50\n-3.20\n\n7.05\n4.10\n5.20\n0.25\n"), QStringLiteral(" 9.30 "));
    const Snapshot before = Take();
    FindEvery()->trigger();
    CompleteWindow* window = FinishedWindow();
    QVERIFY(window != nullptr);
    // It is a child of the form and yet a top-level window, and not modal, so the main window
    // stays usable beside it.
    QVERIFY(window->isWindow());
    QVERIFY(!window->isModal());
    QCOMPARE(window->CombinationLines(),
             (QStringList{"1(12.50) + 2(-3.20) = 9.30", "5(4.10) + 6(5.20) = 9.30",
                          "2(-3.20) + 4(7.05) + 6(5.20) + 7(0.25) = 9.30"}));
    QCOMPARE(window->Status(), QStringLiteral("3 combinations."));
    // Two combinations have two records, 1 + 2 and 5 + 6; this pins that the one listed first is
    // picked.
    QCOMPARE(window->Pick(), QStringLiteral("Fewest records (2): 1(12.50) + 2(-3.20) = 9.30"));
    QVERIFY(Take() == before);
    QVERIFY(messages->shown().empty());

    // Sorted by the number of records, fewest first, and copied.
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("Combinations"));
    QVERIFY(table != nullptr);
    // Column 1 holds the number of records, so descending order brings the combination of four to
    // the top. CombinationLines() follows the rows as sorted.
    table->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(window->CombinationLines().front(), QStringLiteral("2(-3.20) + 4(7.05) + 6(5.20) + 7(0.25) = 9.30"));
    table->selectRow(0);
    window->CopyCombinations();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2(-3.20) + 4(7.05) + 6(5.20) + 7(0.25) = 9.30\n"));
    // With no row selected the copy takes all three rows, one newline for each; with a row
    // selected it took that row alone.
    table->clearSelection();
    window->CopyCombinations();
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3);
  }

  void fieldsBoundTheRecordsAndTargetsAreAssigned() {
    SetInput(QStringLiteral(" 12.50\n-3.20\n\n7.05\n4.10\n5.20\n0.25\n"), QStringLiteral("9.30"));
    const Snapshot before = Take();
    FindEvery()->trigger();
    CompleteWindow* window = FinishedWindow();
    QVERIFY(window != nullptr);
    // Fewest records first is the dialog's default.
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("Order"))->currentIndex(), 0);
    // A lower bound of 3 drops both pairs and leaves the combination of four. The 0 as upper bound
    // sets no limit, or that one would be gone too.
    window->SetSearch(3, 0, QString(), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    QCOMPARE(window->CombinationLines(), QStringList{"2(-3.20) + 4(7.05) + 6(5.20) + 7(0.25) = 9.30"});
    // At most one record, within 0.05 of 9.30: the nearest single amount is 7.05, so nothing is
    // found.
    window->SetSearch(0, 1, QStringLiteral("0.05"), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    QCOMPARE(window->Status(), QStringLiteral("No combination of the records reaches 9.30 within 0.05."));
    // A known text is put on the clipboard first, so that a copy which wrongly wrote an empty
    // string would show.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    window->CopyCombinations();  // no rows: nothing to copy
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Every combination for 9.30 within 0.05"));
    window->SetSearch(0, 0, QString(), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    QCOMPARE(window->findChild<QTableWidget*>(QStringLiteral("Combinations"))->rowCount(), 3);
    // A tolerance that cannot be read is refused before a search starts, so the status is there at
    // once and no wait is needed.
    window->SetSearch(0, 0, QStringLiteral("x"), true);
    QCOMPARE(window->Status(), QStringLiteral("Tolerance x is not a valid amount"));
    // No rows of the search before stay under it.
    QCOMPARE(window->findChild<QTableWidget*>(QStringLiteral("Combinations"))->rowCount(), 0);
    window->SetSearch(3, 2, QString(), true);
    QCOMPARE(window->Status(), QStringLiteral("Fewest records is above Most records: no combination could keep both."));
    // Assigning is held to the same bounds as the search, so the contradiction of 3 and 2 is
    // reported on this side as well.
    window->AssignTargets(QStringLiteral("9.30\n"));
    QCOMPARE(window->AssignmentStatus(),
             QStringLiteral("Fewest records is above Most records: no combination could keep both."));
    window->SetSearch(0, 0, QString(), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));

    // Two payments: each its own records, the rest left over.
    window->SetSearch(0, 0, QString(), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    // 9.30 can also be made from 2, 4, 6 and 7, but 0.25 needs record 7. Taking 1 + 2 for the
    // first target and 7 for the second uses three records and leaves 4, 5 and 6.
    window->AssignTargets(QStringLiteral("9.30\n0.25\n"));
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    QCOMPARE(window->AssignmentLines(),
             (QStringList{"Target 1 (9.30): 1(12.50) + 2(-3.20) = 9.30", "Target 2 (0.25): 7(0.25) = 0.25",
                          "Left over: 4(7.05)", "Left over: 5(4.10)", "Left over: 6(5.20)"}));
    QCOMPARE(window->AssignmentStatus(), QStringLiteral("2 of 2 targets matched with 3 records; proven best."));
    // For a person to look at: TARGETSUM_SCREENSHOT=path.png saves the window.
    if (const QByteArray path = qgetenv("TARGETSUM_SCREENSHOT"); !path.isEmpty())
      QVERIFY(window->grab().save(QString::fromLocal8Bit(path)));
    window->CopyAssignment();
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 5);
    // Copy follows the rows of the tab shown.
    auto* copy = window->findChild<QPushButton*>(QStringLiteral("Copy"));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("Tabs"));
    QVERIFY(copy->isEnabled());
    // The refused search empties the combinations but leaves the assignment's rows, so the button
    // must be off on tab 0 and on again on tab 1.
    window->SetSearch(0, 0, QStringLiteral("x"), true);
    tabs->setCurrentIndex(0);
    QVERIFY(!copy->isEnabled());
    tabs->setCurrentIndex(1);
    QVERIFY(copy->isEnabled());
    // The x has to go before the next call, so that the message can be about the target line and
    // not the tolerance.
    window->findChild<QLineEdit*>(QStringLiteral("Tolerance"))->clear();
    window->AssignTargets(QStringLiteral("abc"));
    QCOMPARE(window->AssignmentStatus(), QStringLiteral("Targets line 1: abc is not a valid amount"));
    QCOMPARE(window->findChild<QTableWidget*>(QStringLiteral("Assignment"))->rowCount(), 0);
    QVERIFY(!copy->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    window->CopyAssignment();  // no rows: nothing to copy
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(Take() == before);
  }

  // Columns of amounts and of Seqs sort by their numbers, not their text.
  void amountAndSeqColumnsSortByNumber() {
    // Twelve records: Seqs of two digits, which text puts before 2.
    SetInput(QStringLiteral("12.50\n-3.20\n7.05\n4.10\n5.20\n0.25\n1\n2\n3\n4\n5\n6\n"), QStringLiteral("5"));
    FindEvery()->trigger();
    CompleteWindow* window = FinishedWindow();
    QVERIFY(window != nullptr);
    // A tolerance of 10 around 5 lets through totals from -5 to 15, which gives many rows with
    // negative, one-digit and two-digit totals to sort.
    window->SetSearch(0, 0, QStringLiteral("10"), false);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("Combinations"));
    QVERIFY(table != nullptr);
    QVERIFY(table->rowCount() > 20);
    const auto column = [](QTableWidget* of, int index) {
      QStringList cells;
      for (int row = 0; row < of->rowCount(); ++row) cells << of->item(row, index)->text();
      return cells;
    };
    table->sortByColumn(4, Qt::AscendingOrder);
    const QStringList totals = column(table, 4);
    for (int row = 1; row < totals.size(); ++row)
      QVERIFY2(totals[row - 1].toDouble() <= totals[row].toDouble(), qPrintable(totals.join(QLatin1Char(' '))));
    // Record 2 is the only negative amount, so by itself it makes the lowest total possible; at
    // 8.20 from the target it is within the tolerance.
    QCOMPARE(totals.front(), QStringLiteral("-3.20"));
    table->sortByColumn(2, Qt::AscendingOrder);
    const QStringList seqs = column(table, 2);
    // Vectors compare element by element, so 2 comes before 10 and a list comes before a longer
    // one that starts with it. As text, 10 would come before 2.
    const auto numbers = [](const QString& text) {
      std::vector<int> list;
      for (const QString& seq : text.split(QLatin1Char(' '))) list.push_back(seq.toInt());
      return list;
    };
    for (int row = 1; row < seqs.size(); ++row)
      QVERIFY2(numbers(seqs[row - 1]) <= numbers(seqs[row]), qPrintable(seqs.join(QLatin1Char(','))));

    window->AssignTargets(QStringLiteral("100.00\n15.00\n-20.00\n0.25\n"));
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    auto* assignment = window->findChild<QTableWidget*>(QStringLiteral("Assignment"));
    QVERIFY(assignment != nullptr);
    assignment->sortByColumn(1, Qt::AscendingOrder);
    // The pattern needs at least one character, which drops the rows whose target cell is empty.
    // Sorted as text, 100.00 would stand before 15.00.
    const QStringList targets = column(assignment, 1).filter(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(targets, (QStringList{"-20.00", "0.25", "15.00", "100.00"}));
  }

  // A combination of nine or more records wraps and its row grows to show
  // it whole, fitted again as the columns widen and narrow; only the rows
  // in sight are fitted, as 100,000 rows would hold the window for seconds.
  void longCombinationsShowWhole() {
    QString data;
    // Record i is i times 1111.11, less 1 from the tenth on, where the cents pass 100 and wrap:
    // record 10 is 11110.10.
    for (int i = 1; i <= 12; ++i) data += QStringLiteral("%1.%2\n").arg(i * 1111).arg(i * 11 % 100, 2, 10, QLatin1Char('0'));
    // This is 55 times 1111.11, less 1, so the record numbers must add up to 55 with exactly one
    // of 10, 11 and 12 among them. That gives 1 to 10, 2 to 9 with 11, and 1 to 9 without 2 but
    // with 12: three rows, two of nine records and one of ten.
    SetInput(data, QStringLiteral("61110.05"));
    FindEvery()->trigger();
    CompleteWindow* window = FinishedWindow();
    QVERIFY(window != nullptr);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("Combinations"));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("9"));
    // The rows are fitted from the event loop after the results are in, so this retries instead of
    // checking once.
    QTRY_VERIFY(ShowsRow(table, 0) && ShowsRow(table, 1) && ShowsRow(table, 2));
    const int narrow = table->rowHeight(0);
    // Shows that the text really wraps at this width; if it fitted on one line, the resizing below
    // would prove nothing.
    QVERIFY(narrow > table->verticalHeader()->defaultSectionSize());
    const QSize size = window->size();
    window->resize(1800, size.height());
    QTRY_VERIFY(table->rowHeight(0) < narrow && ShowsRow(table, 0));
    window->resize(size);
    QTRY_COMPARE(table->rowHeight(0), narrow);

    // Hundreds of rows: those in sight fit, the last only once scrolled to.
    window->SetSearch(9, 0, QStringLiteral("30000"), true);
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    QVERIFY(table->rowCount() > 200);
    const int last = table->rowCount() - 1;
    QTRY_VERIFY(ShowsRow(table, 0) && ShowsRow(table, 1));
    // The last row still has the default height, which shows that rows out of sight were left
    // unfitted.
    QCOMPARE(table->rowHeight(last), table->verticalHeader()->defaultSectionSize());
    table->scrollToBottom();
    // Fitting the last row makes it grow, which could push its lower edge out of view; the second
    // condition asks that the table stay scrolled to its end.
    QTRY_VERIFY(ShowsRow(table, last) &&
                table->rowViewportPosition(last) + table->rowHeight(last) <= table->viewport()->height());

    // The assignment's rows as well.
    window->AssignTargets(QStringLiteral("61110.05\n"));
    QVERIFY(QTest::qWaitFor([window] { return window->Finished(); }, 20000));
    auto* assignment = window->findChild<QTableWidget*>(QStringLiteral("Assignment"));
    QCOMPARE(assignment->item(0, 2)->text(), QStringLiteral("9"));
    QTRY_VERIFY(ShowsRow(assignment, 0));
  }

  void targetsAreOpenedAsDataFilesAndNothingWaitsOnAPipe() {
    SetInput(QStringLiteral("12.50\n-3.20\n0.25\n"), QStringLiteral("9.30"));
    FindEvery()->trigger();
    CompleteWindow* window = FinishedWindow();
    QVERIFY(window != nullptr);
    auto* targets = window->findChild<QPlainTextEdit*>(QStringLiteral("Targets"));
    QVERIFY(targets != nullptr);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file closes when the lambda returns, so its bytes are written out before OpenTargets()
    // reads it. A short write counts as failure.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
      QFile file(dir.filePath(QLatin1String(name)));
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // setPlainText() clears the undo history, so the one step that undo() takes back below is the
    // opening of the file.
    targets->setPlainText(QStringLiteral("5\n7"));
    // A UTF-8 byte order mark and CRLF line ends, both of which must be gone from the field. The
    // literal is split because the 9 would otherwise be read as part of the last hex escape.
    QVERIFY(write("targets.txt", QByteArray("\xEF\xBB\xBF" "9.30\r\n0.25\r\n")));
    window->OpenTargets(dir.filePath(QStringLiteral("targets.txt")));
    QCOMPARE(targets->toPlainText(), QStringLiteral("9.30\n0.25\n"));
    // One Undo brings back what was typed, and Redo the file.
    targets->undo();
    QCOMPARE(targets->toPlainText(), QStringLiteral("5\n7"));
    targets->redo();
    QCOMPARE(targets->toPlainText(), QStringLiteral("9.30\n0.25\n"));

    // Refused with the reason, the field as it was: a pipe without a writer
    // (opening it must not wait), a device, a binary file.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
    // The length is given because the constructor would otherwise stop at the NUL and write a file
    // of two bytes without it.
    QVERIFY(write("binary.bin", QByteArray("1\n\0\n", 4)));
    // One line over the limit of 100000.
    QVERIFY(write("many.txt", QByteArray("7\n").repeated(100001)));
    for (const auto& [path, why] :
         {std::pair{dir.filePath(QStringLiteral("many.txt")), "it has 100001 lines, more than the 100000 a targets"},
          std::pair{dir.filePath(QStringLiteral("pipe")), "it is not a file"},
          std::pair{QStringLiteral("/dev/zero"), "it is not a file"},
          std::pair{dir.filePath(QStringLiteral("binary.bin")), "NUL byte"},
          std::pair{dir.filePath(QStringLiteral("missing.txt")), "No such file"}}) {
      window->OpenTargets(path);
      QVERIFY2(window->AssignmentStatus().contains(QLatin1String(why)), qPrintable(window->AssignmentStatus()));
      // The field must hold the last good file after each refusal, so a failed opening may neither
      // clear it nor leave part of the new text.
      QCOMPARE(targets->toPlainText(), QStringLiteral("9.30\n0.25\n"));
    }
  }

  void shortcutFindsWhatDoItMisses() {
    SetInput(QStringLiteral("3\n3\n4"), QStringLiteral("10"));
    const Snapshot before = Take();
    // From the records and from the target field, whose own keys must not take it.
    for (QWidget* focus : {static_cast<QWidget*>(Memo1()), static_cast<QWidget*>(Edit1())}) {
      QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
      CompleteWindow* window = FinishedWindow();
      QVERIFY2(window != nullptr, focus->objectName().toUtf8().constData());
      QCOMPARE(window->CombinationLines(), QStringList{"1(3) + 2(3) + 3(4) = 10"});
      QVERIFY(Take() == before);
      // Deleted, not just closed, so that the next round's FinishedWindow() can find only the
      // window its own key press opened.
      delete window;
      form->activateWindow();
      // Key shortcuts work in the active window, so the next round has to wait until the form is
      // active again.
      QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
  }

  void badInputIsShownAndOpensNothing() {
    SetInput(QStringLiteral("1\nabc\n"), QStringLiteral("10"));
    const Snapshot before = Take();
    FindEvery()->trigger();
    QCOMPARE(messages->shown(), std::vector<std::string>{"Line 2: abc is not a valid amount"});
    // The records are checked before a window is made, so bad input leaves no empty result window
    // behind.
    QVERIFY(form->findChild<CompleteWindow*>() == nullptr);
    QVERIFY(Take() == before);
  }

  void longSearchShowsProgressAndCancels() {
    // Sixty amounts with six decimals: no table fits, so a long walk.
    QString data;
    for (int i = 0; i < 60; ++i) data += QString::number(2000000 + 2 * i) + QStringLiteral(".000002\n");
    // In millionths each amount is even and the target is odd, so no sum can reach it and the
    // search cannot end early by finding a match.
    SetInput(data, QStringLiteral("60000030.000001"));
    const Snapshot before = Take();
    FindEvery()->trigger();
    auto* window = form->findChild<CompleteWindow*>();
    QVERIFY(window != nullptr);
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("Cancel"));
    // The button need not show at once, so the test waits for it; it must be gone again when the
    // search has ended.
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isVisible(), 10000);
    QVERIFY(window->findChild<QProgressBar*>()->isVisible());
    // The main window still answers while the search runs.
    QTest::keyClicks(Memo1(), QStringLiteral(""));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->Finished(), 10000);
    QVERIFY(window->Status().startsWith(QStringLiteral("Search cancelled")));
    QVERIFY(!cancel->isVisible());
    QVERIFY(Take() == before);
  }

  void assigningDuringASearchSaysTheSearchStopped() {
    QString data;
    for (int i = 0; i < 60; ++i) data += QString::number(2000000 + 2 * i) + QStringLiteral(".000002\n");
    SetInput(data, QStringLiteral("60000030.000001"));
    FindEvery()->trigger();
    auto* window = form->findChild<CompleteWindow*>();
    QVERIFY(window != nullptr);
    QCOMPARE(window->Status(), QStringLiteral("Searching..."));
    // Equal to the first record alone, so the assignment can succeed although the search it
    // interrupts could find nothing.
    window->AssignTargets(QStringLiteral("2000000.000002\n"));
    QTRY_VERIFY_WITH_TIMEOUT(window->Finished(), 20000);
    // The status differs from that of a search cancelled by the button, so the user can tell which
    // of the two ended it.
    QCOMPARE(window->Status(), QStringLiteral("Search stopped."));
    QVERIFY2(window->AssignmentStatus().startsWith(QStringLiteral("1 of 1 targets matched")),
             qPrintable(window->AssignmentStatus()));
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("Cancel"))->isVisible());
  }

  void closingWhileSearchingStopsTheSearch() {
    QString data;
    for (int i = 0; i < 60; ++i) data += QString::number(2000000 + 2 * i) + QStringLiteral(".000002\n");
    SetInput(data, QStringLiteral("60000030.000001"));
    FindEvery()->trigger();
    // QPointer turns null when the object is destroyed, so the wait below is for the window's
    // deletion and not merely for it to be hidden.
    QPointer<CompleteWindow> window = form->findChild<CompleteWindow*>();
    QVERIFY(window);
    // Gives the search time to get under way, so that closing meets work in progress.
    QTest::qWait(50);
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    // And a second search runs as the first did.
    SetInput(QStringLiteral("1\n1\n1"), QStringLiteral("3"));
    FindEvery()->trigger();
    CompleteWindow* again = FinishedWindow();
    QVERIFY(again != nullptr);
    QCOMPARE(again->CombinationLines(), QStringList{"1(1) + 2(1) + 3(1) = 3"});
  }
};

}  // namespace targetsum

// Written out instead of using QTEST_MAIN because the tests run under TargetSumApplication. It is
// built first and destroyed last, as widgets need a living application object. qExec() returns the
// number of failures, so the exit code is zero only when all passed.
int main(int argc, char** argv) {
  targetsum::TargetSumApplication application(argc, argv);
  targetsum::CompleteWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CompleteWindowTest.moc"
