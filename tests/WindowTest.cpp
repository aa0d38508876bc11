/*
 * Drives the main window and the line view through QtTest as a user would, with keys, clicks,
 * paste and drops, and checks what the controls then show. The window tests put records and a
 * target into a fixture-built form, press the button and read back listing, trace, result and
 * recorded messages; the view tests work on a bare editable view. Both classes set up anew for
 * each test function and data row, so no test depends on another. Callbacks for dialogs and menus
 * are armed before the action that opens them, because that action blocks until they close.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <new>
#include <stdexcept>

#include "tests/MainWindowFixture.h"
#include "window/FormDesign.h"
#include "window/LineView.h"
#include "window/QtControls.h"
#include "window/TargetSumApplication.h"
#include "window/Unit1.h"

namespace targetsum {
namespace {

using testing_support::LinesOf;
using testing_support::WhenAppears;

// QCOMPARE can name the first differing entry of two QStringLists, so the listings are converted
// before they are compared.
QStringList ToQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

// A message sink that fails with what `fail` throws.
class ThrowingMessages final : public MessageSink {
 public:
  explicit ThrowingMessages(std::function<void()> fail) : fail_(std::move(fail)) {}
  // The message text is ignored. The exception leaves through the form's own call to the sink, so
  // it arises in the middle of the button's handler.
  void ShowMessage(std::string_view) override { fail_(); }

 private:
  std::function<void()> fail_;
};

// Call this before the click that opens the box: the click does not return while the box is open,
// so nothing placed after it could close the box.
void WhenModalAppears(std::function<void(QWidget*)> act) {
  WhenAppears([] { return QApplication::activeModalWidget(); }, std::move(act));
}

// Each number ends with a line break, the last one too: ManyRecords(3) is "1\n2\n3\n". Tests that
// compare with the tidied text chop that last break off.
QString ManyRecords(int count) {
  QString data;
  for (int i = 1; i <= count; ++i) data += QString::number(i) + "\n";
  return data;
}

}  // namespace

// QObject has to stay the first base, as moc requires. The fixture supplies the form, the
// accessors for its controls and the sinks that record messages and failures.
class WindowTest : public QObject, testing_support::MainWindowFixture {
  Q_OBJECT

 private slots:
  // QtTest runs this before each test function and again before each data row. When the check
  // fails, the test function itself is skipped.
  void init() { QVERIFY(Open()); }
  void cleanup() { Close(); }

  // Later tests click without setting anything and count on these ten records and the target 10.
  void startsWithTheDefaults() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(RecordsText(), QStringLiteral("1\n2\n4\n1\n3\n5\n3\n2\n2\n1"));
    QCOMPARE(Edit1()->text(), QStringLiteral("10"));
    QCOMPARE(ToQt(LinesOf(*Memo2())), QStringList{"Memo2"});
    QCOMPARE(ToQt(LinesOf(*Memo3())), QStringList{"Memo3"});
    QCOMPARE(Panel1()->text(), QStringLiteral("Panel1"));
    QCOMPARE(Child<QPushButton>("Button1")->text(), QStringLiteral("Do It"));
  }

  void placesTheControlsWhereTheDesignSays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    for (const ControlPlace& place : kFormDesign) {
      // Labels may grow to their text where the font is wider than designed.
      if (place.name.starts_with("Label")) continue;
      // The length is passed along with the pointer, so the name needs no terminating zero.
      const QString name = QString::fromUtf8(place.name.data(), static_cast<qsizetype>(place.name.size()));
      QTest::newRow(name.toUtf8().constData()) << name << QRect(place.left, place.top, place.width, place.height);
    }
  }

  void placesTheControlsWhereTheDesignSays() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QWidget* control = form->findChild<QWidget*>(name);
    // A failed QVERIFY returns from the function, so a control missing from the form is reported
    // here and not dereferenced below.
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    form->resize(900, 600);  // places and sizes stay when the window grows
    QCOMPARE(control->geometry(), geometry);
  }

  // The geometry rows leave the labels out, so this checks what still has to hold when a label
  // grows: its last pixel column lies left of the field it names.
  void labelsStandBeforeTheirFields() {
    QCOMPARE(Child<QLabel>("Label2")->text(), QStringLiteral("Target"));
    QCOMPARE(Child<QLabel>("Label5")->text(), QStringLiteral("Result"));
    QVERIFY(Child<QLabel>("Label2")->geometry().right() < Edit1()->x());
    QVERIFY(Child<QLabel>("Label5")->geometry().right() < Panel1()->x());
  }

  void tabsThroughTheControlsInOrder() {
    QApplication::setActiveWindow(form.get());
    // Without an active window QApplication::focusWidget() is null, and the loop below would
    // dereference it.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Memo1()->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Five Tabs visit the six controls. Each key goes to whichever control has the focus by then,
    // so a memo that kept the Tab for itself would show up as a repeated name.
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"Memo1", "Edit1", "Memo2", "Button1", "Memo3", "Panel1"}));
  }

  void doItOnTheDefaultsMarksAndSummarises() {
    ClickDoIt();
    // Seq is right-aligned in five columns, then come a blank and the number in at least five
    // more. The star marks the records of the combination: Seq 1, 2, 3 and 5, the same as in the
    // result below.
    QCOMPARE(ToQt(LinesOf(*Memo2())),
             (QStringList{"  Seq   Num", "    1     1*", "    2     2*", "    3     4*", "    4     1", "    5     3*",
                          "    6     5", "    7     3", "    8     2", "    9     2", "   10     1"}));
    // Each part reads Seq(Num), in an order that is not that of the records. The sum repeats the
    // numbers in the same order: 4 + 1 + 2 + 3 = 10.
    QCOMPARE(Panel1()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
    // 48 is 4 x (10 + 2). The test of the largest target counts the same target + 2 lines for a
    // record; here the highest Seq in the combination is 5, so the trace is shorter than ten
    // records' worth.
    QCOMPARE(Memo3()->LineCount(), 48);
    QVERIFY(messages->shown().empty());
  }

  // Amounts in cents run to seven digits; the narrow listing shows such a
  // record whole, with its mark, without scrolling.
  void listingShowsSevenDigitRecordsWithTheirMarks() {
    // 1234567 + 2345678 = 3580245, so the first two records get marks and the third does not. A
    // seven-digit number outgrows its five columns and pushes the star to the right.
    SetRecords(QStringLiteral("1234567\n2345678\n3456789"));
    Edit1()->setText(QStringLiteral("3580245"));
    ClickDoIt();
    QCOMPARE(ToQt(LinesOf(*Memo2())),
             (QStringList{"  Seq   Num", "    1 1234567*", "    2 2345678*", "    3 3456789"}));
    // The caret's x serves as the left margin of the text; what remains of the viewport to its
    // right is the room a line has without scrolling.
    const int room = Memo2()->viewport()->width() - Memo2()->CaretRect().x();
    for (const QString& line : ToQt(LinesOf(*Memo2())))
      QVERIFY2(Memo2()->fontMetrics().horizontalAdvance(line) <= room,
               qPrintable(QStringLiteral("%1 is %2 pixels wide, in %3")
                              .arg(line)
                              .arg(Memo2()->fontMetrics().horizontalAdvance(line))
                              .arg(room)));
  }

  void tidiesEditedInputInPlace() {
    // Covers leading blanks, an empty line, a tab and a final line break at once. The two records
    // add up to 8, so the target 9 is out of reach and the tidying shows apart from any success.
    SetRecords(QStringLiteral("  5\n\n\t3\n"));
    Edit1()->setText(QStringLiteral(" 9 "));
    ClickDoIt();
    QCOMPARE(RecordsText(), QStringLiteral("5\n3"));
    QCOMPARE(Edit1()->text(), QStringLiteral("9"));
    QCOMPARE(Panel1()->text(), QStringLiteral("No combination found for 9"));
    // The tidying is one edit: Undo brings back what was typed.
    Memo1()->Undo();
    QCOMPARE(RecordsText(), QStringLiteral("  5\n\n\t3\n"));
  }

  // The tidied lines are written back as runs of changed lines; whatever
  // the runs, the area ends as the tidied lines joined, and one Undo
  // brings back what was typed.
  void tidyingWritesBackExactlyAndUndoesInOneStep_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tidied");
    QTest::newRow("blank lines around") << "\n\n7\n 8\n\n" << "7\n8";
    // A final line break alone is no reason to tidy. It goes when something else is rewritten, as
    // in the first row.
    QTest::newRow("nothing to tidy, left as typed") << "7\n8\n" << "7\n8\n";
    QTest::newRow("only the last line") << "7\n8\n9 " << "7\n8\n9";
    QTest::newRow("only the first line") << " 7\n8\n9" << "7\n8\n9";
    // The lines below abc are tidied and those above it stay as typed: the checking works up from
    // the last line and stops at the first bad one it meets.
    QTest::newRow("a bad line stops the tidying") << " 1\n\nabc\n 2 \n\n" << " 1\n\nabc\n2";
    // The character takes two UTF-16 units and four UTF-8 bytes, so positions counted in the wrong
    // unit would cut it apart. The last line is no integer, yet it still loses its leading blank.
    QTest::newRow("lines outside the first plane") << "\U0001F600\n \U0001F600" << "\U0001F600\n\U0001F600";
  }
  void tidyingWritesBackExactlyAndUndoesInOneStep() {
    QFETCH(QString, typed);
    QFETCH(QString, tidied);
    SetRecords(typed);
    ClickDoIt();
    QCOMPARE(RecordsText(), tidied);
    // In the row with nothing to tidy there is no edit to take back. The text set by SetRecords
    // must not count as a step, or this Undo would remove it.
    Memo1()->Undo();
    QCOMPARE(RecordsText(),
             QString(typed).replace(QChar::ParagraphSeparator, '\n'));
    QVERIFY(!RecordsUndoable());
  }

  // Pasted or dropped text breaks lines at the Unicode line and paragraph
  // separators too, as a text area does; the tidying then sees two lines.
  void pastedSeparatorsBreakLines() {
    SetRecords(QString());
    Memo1()->setFocus();
    // U+2028 is the line separator and U+2029 the paragraph separator. The text goes through the
    // clipboard and Ctrl+V because the paste path is what has to turn them into line breaks.
    for (const QString& pasted : {QStringLiteral("5\u2028 6"), QStringLiteral("5\u2029 6")}) {
      // Selecting everything makes the second paste replace what the first round left behind.
      Memo1()->SelectAll();
      QApplication::clipboard()->setText(pasted);
      QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(RecordsText(), QStringLiteral("5\n 6"));
      ClickDoIt();
      QCOMPARE(RecordsText(), QStringLiteral("5\n6"));
    }
  }

  // A million records with a few to tidy, far apart: the others stay as
  // they were, and Undo brings all back.
  void tidiesAMillionRecordsInPlace() {
    QString typed;
    typed.reserve(7 * 1000000);
    // The index counts from 0, so the fourth and the 500001st records get blanks around them. Two
    // empty lines at the end follow below, which makes three separate places to change.
    for (int i = 0; i < 1000000; ++i) typed += (i == 3 || i == 500000 ? QStringLiteral(" 7 \n") : QStringLiteral("7\n"));
    typed += QStringLiteral("\n\n");
    SetRecords(typed);
    Edit1()->setText(QStringLiteral("14"));
    ClickDoIt();
    // The first two records already make 14, so the size of the input weighs on tidying and
    // listing, not on a long search.
    QCOMPARE(Panel1()->text(), QStringLiteral("1(7), 2(7)     14 = 7 + 7"));
    // The expected text is a million lines without a final break: the two blanked records are
    // trimmed and the empty lines at the end are gone.
    QString tidied = QStringLiteral("7\n").repeated(1000000);
    tidied.chop(1);
    // A plain comparison, because a failing QCOMPARE would try to format both texts of about two
    // million characters.
    QVERIFY(RecordsText() == tidied);
    // The heading plus a million records.
    QCOMPARE(Memo2()->Lines().Count(), 1000001);
    Memo1()->Undo();
    QVERIFY(RecordsText() == typed);
  }

  void badDataLineShowsItsMessageAndLeavesOutputsEmpty() {
    // The line after the bad one has blanks, and it is tidied even though the input is rejected.
    // The bad line and the one before it are unchanged.
    SetRecords(QStringLiteral("1\nabc\n 2 "));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"abc is not a valid integer"});
    QCOMPARE(RecordsText(), QStringLiteral("1\nabc\n2"));
    // Zero lines, not the starting text "Memo2": the outputs are cleared even when the input is
    // refused.
    QCOMPARE(Memo2()->Lines().Count(), 0);
    QCOMPARE(Memo3()->LineCount(), 0);
    QCOMPARE(Panel1()->text(), QString());
  }

  void unicodeSpacesAreNotTrimmed() {
    SetRecords(QStringLiteral("1\n\u00A07"));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"\\u00a07 is not a valid integer"});
    // The four characters are 1, the line break, the no-break space and 7, so nothing was trimmed.
    QCOMPARE(RecordsText().size(), 4);
  }

  void realMessageBoxIsModalWithOneOkButton() {
    // With no sink set the form opens a real message box, which the recording sink otherwise
    // stands in for.
    form->SetMessageSink(nullptr);
    Edit1()->setText(QStringLiteral("2"));
    QString shownText;
    int buttons = 0;
    int width = 0;
    Qt::WindowFlags flags;
    // Runs while ClickDoIt is still waiting below. The values are copied out here, while the box
    // exists, and the click on Ok is what lets ClickDoIt return.
    WhenModalAppears([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      shownText = box->text();
      width = box->width();
      flags = box->windowFlags();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    ClickDoIt();  // returns once the box is closed
    QCOMPARE(shownText, QStringLiteral("Target is too small"));
    QCOMPARE(buttons, 1);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY2(width >= MessageBoxes::MinimumBoxWidth(), qPrintable(QString::number(width)));
  }

  void typingIntoTheOutputsChangesNothing() {
    // Both outputs need real content first, so that a key that did edit would have something to
    // change.
    ClickDoIt();
    const auto listing = LinesOf(*Memo2());
    const auto trace = LinesOf(*Memo3());
    QTest::keyClicks(Memo2(), "xyz");
    QTest::keyClick(Memo2(), Qt::Key_Backspace);
    QTest::keyClicks(Memo3(), "xyz");
    QTest::keyClick(Memo3(), Qt::Key_Delete);
    QCOMPARE(LinesOf(*Memo2()), listing);
    QCOMPARE(LinesOf(*Memo3()), trace);
    Memo2()->SelectAll();
    // SelectedText joins lines with a line break, and selecting still works although editing does
    // not.
    QVERIFY(Memo2()->SelectedText().startsWith(QStringLiteral("  Seq   Num\n    1     1*")));
  }

  void enterInTheTargetStartsNothing() {
    // Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them as different
    // keys.
    QTest::keyClick(Edit1(), Qt::Key_Return);
    QTest::keyClick(Edit1(), Qt::Key_Enter);
    // A run would have replaced the starting texts, so finding them here shows that the handler
    // did not start.
    QCOMPARE(Panel1()->text(), QStringLiteral("Panel1"));
    QCOMPARE(ToQt(LinesOf(*Memo2())), QStringList{"Memo2"});
  }

  void failureInTheHandlerIsShownAndTheWindowGoesOn_data() {
    QTest::addColumn<bool>("outOfMemory");
    QTest::addColumn<QString>("shown");
    QTest::newRow("failure") << false << "message sink broke";
    QTest::newRow("out of memory") << true
                                   << "Out of memory: the action was stopped. The records and the target are as far "
                                      "as the checks tidied them; Undo in the records brings back what you typed.";
  }

  void failureInTheHandlerIsShownAndTheWindowGoesOn() {
    QFETCH(bool, outOfMemory);
    QFETCH(QString, shown);
    // The capture is by value and the sink is a local object, so the form may hold it only until
    // the recording sink is put back further down.
    ThrowingMessages throwing([outOfMemory] {
      if (outOfMemory) throw std::bad_alloc();
      throw std::runtime_error("message sink broke");
    });
    form->SetMessageSink(&throwing);
    // An invalid target makes the handler show a message, and the sink throws at that moment. The
    // blank is there to show that the trimming done before the throw is kept.
    Edit1()->setText(QStringLiteral(" x"));
    ClickDoIt();
    // The exception's own text is shown as it stands for an ordinary failure; bad_alloc gets the
    // long text that tells the user what happened to the input.
    QCOMPARE(failures->shown(), std::vector<std::string>{shown.toStdString()});
    QCOMPARE(Edit1()->text(), QStringLiteral("x"));
    form->SetMessageSink(messages.get());
    Edit1()->setText(QStringLiteral("10"));
    // A full run after the failure: it would not give this result if the throw had left the form
    // marked as running or its controls locked.
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
  }

  void largestTargetShowsItsWholeTraceToTheLastLine() {
    Edit1()->setText(QStringLiteral("2147483647"));
    ClickDoIt();
    QVERIFY(failures->shown().empty());
    QCOMPARE(Panel1()->text(), QStringLiteral("No combination found for 2147483647"));
    // Ten records with target + 2 lines each, 21474836490 in all. The target is widened to 64 bits
    // first, because adding 2 to it as an int would overflow.
    QCOMPARE(Memo3()->LineCount(), 10 * (std::int64_t{2147483647} + 2));
    Memo3()->setFocus();
    // Goes to the end, then selects back over the last line and up to the start of the one before.
    // This reads two lines without building the text of the whole trace.
    QTest::keySequence(Memo3(), QKeySequence::MoveToEndOfDocument);
    QTest::keySequence(Memo3(), QKeySequence::SelectPreviousLine);
    QTest::keySequence(Memo3(), QKeySequence::SelectStartOfLine);
    // The table's index is the sum less one: entry 2147483645 belongs to the sum 2147483646, the
    // last one below the target.
    QCOMPARE(Memo3()->SelectedText(), QStringLiteral("UnitSeqs[2147483645] (Comb for 2147483646):  Empty\n"
                                                     "************************************"));
    // A scroll bar holds an int, which is far smaller than the line count, so its value cannot be
    // a line number here. The end of the text still has to coincide with the bar's maximum.
    QCOMPARE(Memo3()->verticalScrollBar()->value(), Memo3()->verticalScrollBar()->maximum());
  }

  void targetBeyondMemoryIsRefusedAndTheInputKept() {
    QVERIFY(form->SetMemoryLimit(std::uint64_t{16} << 20));  // less than the table of this target needs
    SetRecords(QStringLiteral("1"));
    Edit1()->setText(QStringLiteral("2147483647"));
    ClickDoIt();
    // The refusal goes to the failure sink, and the input checks stay silent: the message list
    // further down holds just the entry from the second click.
    QCOMPARE(failures->shown().size(), 1u);
    QVERIFY2(failures->shown()[0].find("Target 2147483647 needs more than") == 0, failures->shown()[0].c_str());
    QCOMPARE(RecordsText(), QStringLiteral("1"));
    QCOMPARE(Edit1()->text(), QStringLiteral("2147483647"));
    // A new target right after the refusal goes through the usual checks, so the refused run left
    // the form usable.
    Edit1()->setText(QStringLiteral("1"));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"Target is too small"});
  }

  // A helper among the private slots. QtTest does not run it as a test, because it takes only
  // slots that return void. It answers null while the dialog is missing or still hidden, which
  // lets WhenAppears poll it.
  QProgressDialog* ProgressDialog() const {
    auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("SearchProgress"));
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
  }

  // The progress text grows with the record's number: the dialog leaves
  // room for the last one's (sized for the first, "record 262 of 5000"
  // lost a letter at each end).
  void progressDialogHasRoomForTheLastRecord() {
    SetRecords(ManyRecords(5000));
    Edit1()->setText(QStringLiteral("2000000"));
    form->SetProgressDelay(0);
    HoldSearches();
    // Starts as false, so a dialog without a label fails the check as well.
    bool fits = false;
    WhenAppears([this] { return ProgressDialog(); }, [&](QWidget* widget) {
      const auto* label = widget->findChild<QLabel*>();
      fits = label != nullptr && label->width() >= label->fontMetrics().horizontalAdvance(
                                                       QStringLiteral("Searching: record 5000 of 5000"));
      // Cancelling ends the held search, and so lets ClickDoIt return. The label has to be
      // measured before this.
      qobject_cast<QProgressDialog*>(widget)->cancel();
    });
    ClickDoIt();
    QVERIFY(fits);
    QCOMPARE(Panel1()->text(), QStringLiteral("Search cancelled for 2000000"));
  }

  void longSearchIsCancelledThroughTheDialog() {
    // The blank in front gives the tidying something to do. Without it the text would count as
    // tidy and keep its final line break, and the comparison with the chopped text would fail.
    SetRecords(" " + ManyRecords(30));
    // The numbers 1 to 30 add up to 465, so no combination can end the search early.
    Edit1()->setText(QStringLiteral("100000"));
    form->SetProgressDelay(0);
    HoldSearches();
    bool sawDialog = false;
    QString recordsDuringSearch;
    Qt::WindowFlags flags;
    WhenAppears([this] { return ProgressDialog(); }, [&](QWidget* widget) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      sawDialog = true;
      recordsDuringSearch = RecordsText();
      flags = dialog->windowFlags();
      dialog->cancel();
    });
    ClickDoIt();
    QVERIFY(sawDialog);
    QCOMPARE(recordsDuringSearch, ManyRecords(30).chopped(1));  // already tidied while searching
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(Panel1()->text(), QStringLiteral("Search cancelled for 100000"));
    // The heading and 30 records are listed although the search was cancelled. The loop starts at
    // 1 to pass over the heading, and no record may carry a mark.
    QCOMPARE(Memo2()->Lines().Count(), 31);
    for (int p = 1; p <= 30; ++p) QVERIFY(!Memo2()->Lines().Get(p).ends_with('*'));
    // A complete trace would have 30 x (100000 + 2) = 3000060 lines; a cancelled one has to be
    // shorter.
    QVERIFY(Memo3()->LineCount() < 30 * 100002);
    QVERIFY(ProgressDialog() == nullptr);
    QVERIFY(!Memo1()->IsReadOnly());
  }

  void cancelThenASecondDoItGivesTheRightResult() {
    const QString defaults = RecordsText();
    SetRecords(ManyRecords(30));
    Edit1()->setText(QStringLiteral("100000"));
    form->SetProgressDelay(0);
    HoldSearches();
    WhenAppears([this] { return ProgressDialog(); },
                [](QWidget* dialog) { qobject_cast<QProgressDialog*>(dialog)->cancel(); });
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("Search cancelled for 100000"));
    // Without this the second search would be held too, and no callback is armed any more to
    // cancel it.
    ReleaseSearches();
    SetRecords(defaults);
    Edit1()->setText(QStringLiteral("10"));
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
    // The same count as for a first run on the defaults, so nothing of the cancelled trace is left
    // over.
    QCOMPARE(Memo3()->LineCount(), 48);
  }

  void windowRepaintsAndResizesWhileASearchRuns() {
    SetRecords(ManyRecords(30));
    Edit1()->setText(QStringLiteral("100000"));
    HoldSearches();
    // Returns while the search is still running, unlike ClickDoIt, so the checks below see the
    // form at work. WaitForDoIt picks up the end.
    StartDoIt();
    QVERIFY(form->Running());
    QVERIFY(Memo1()->IsReadOnly());
    QVERIFY(Edit1()->isReadOnly());
    // The window's own thread is free: it lays out, paints and grabs.
    form->resize(800, 500);
    // A resize may reach the window later through the event loop, so the size is polled and not
    // read once.
    QTRY_COMPARE(form->size(), QSize(800, 500));
    const QImage shot = form->grab().toImage();
    // A grab is measured in device pixels, and the widget's size in logical ones.
    QCOMPARE(shot.size(), QSize(800, 500) * form->devicePixelRatio());
    QCOMPARE(Child<QWidget>("Memo3")->geometry(), QRect(224, 12, 437, 345));
    // A second click while it runs starts nothing.
    StartDoIt();
    // The held search now runs to its natural end. The records add up to 465, so the target is not
    // found, and the texts become editable again.
    ReleaseSearches();
    WaitForDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("No combination found for 100000"));
    QVERIFY(!Memo1()->IsReadOnly());
  }

  void closingDuringASearchCancelsItAndCloses() {
    SetRecords(ManyRecords(30));
    Edit1()->setText(QStringLiteral("100000"));
    HoldSearches();
    StartDoIt();
    QElapsedTimer answered;
    // The clock starts just before the close and covers both the cancelling and the hiding of the
    // window, which together must take less than a second.
    answered.start();
    form->close();
    QVERIFY(form->isVisible());  // it closes once the search has stopped
    // The search is still held and nothing released it, so it can end here only because closing
    // cancelled it.
    WaitForDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("Search cancelled for 100000"));
    QTRY_VERIFY(!form->isVisible());
    QVERIFY2(answered.elapsed() < 1000, qPrintable(QString::number(answered.elapsed())));
  }

  void destroyingTheWindowDuringASearchStopsTheSearchFirst() {
    SetRecords(ManyRecords(30));
    Edit1()->setText(QStringLiteral("100000"));
    HoldSearches();
    StartDoIt();
    QVERIFY(form->Running());
    // The cleanup function still runs after this test and finds the form already gone, so Close
    // has to cope with a null form.
    form.reset();  // the worker must not outlive the search it uses (AddressSanitizer checks)
    QVERIFY(form == nullptr);
  }

  void inputToTheRecordsAndTargetIsIgnoredWhileASearchRuns() {
    SetRecords(ManyRecords(30));
    Edit1()->setText(QStringLiteral("100000"));
    form->SetProgressDelay(0);
    HoldSearches();
    // The keys go straight to the two fields, so it is their read-only state that has to stop them
    // and not a lack of focus.
    WhenAppears([this] { return ProgressDialog(); }, [this](QWidget* dialog) {
      QTest::keyClicks(Edit1(), "99");
      QTest::keyClicks(Memo1(), "7");
      qobject_cast<QProgressDialog*>(dialog)->cancel();
    });
    ClickDoIt();
    QCOMPARE(Edit1()->text(), QStringLiteral("100000"));
    // The final line break is still there: the records needed no tidying, so they were left as
    // typed.
    QCOMPARE(RecordsText(), ManyRecords(30));
  }

  void copyOfAHugeSelectionIsRefusedAndTheClipboardKept() {
    ClickDoIt();
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    Memo3()->SetCopyLimit(1024);  // the default trace is about 2 KB
    Memo3()->SelectAll();
    QTest::keySequence(Memo3(), QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    // The refusal counts as an ordinary message, not as a failure.
    QCOMPARE(messages->shown().size(), 1u);
    QVERIFY2(messages->shown()[0].starts_with("The selection is too large to copy: it holds more than 1 KB of text."),
             messages->shown()[0].c_str());
    // Within the limit the same keys copy.
    Memo3()->SetCopyLimit(LineView::kCopyLimit);
    // The selection has survived the refusal and the change of limit, so nothing needs to be
    // selected again.
    QTest::keySequence(Memo3(), QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), Memo3()->SelectedText());
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("Run No.1\n")));
  }

  void newOutputDropsTheOldSelectionAndScrollsHome() {
    // 1 to 40 add up to 820, below the target, so every record is traced: 40 x 1002 = 40080 lines,
    // plenty for scrolling to 500.
    SetRecords(ManyRecords(40));
    Edit1()->setText(QStringLiteral("1000"));
    ClickDoIt();
    Memo3()->SelectAll();
    Memo3()->verticalScrollBar()->setValue(500);
    Memo3()->horizontalScrollBar()->setValue(3);
    // The input is unchanged, so the new trace reads like the old one. The selection and both
    // scroll positions must be reset all the same.
    ClickDoIt();
    QCOMPARE(Memo3()->SelectedText(), QString());
    QCOMPARE(Memo3()->verticalScrollBar()->value(), 0);
    QCOMPARE(Memo3()->horizontalScrollBar()->value(), 0);
  }

  // Each row moves the caret without selecting, then sends keys that may extend a selection, and
  // names the text that must be selected in the listing of the default records.
  void outputsAnswerTheKeysOfAReadOnlyArea_data() {
    QTest::addColumn<QKeySequence>("start");  // moves the caret first, without selecting
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<QString>("selected");
    using K = QKeySequence;
    QTest::newRow("shift end selects the line") << K(Qt::Key_Down) << QList<K>{K(Qt::SHIFT | Qt::Key_End)}
                                                << "    1     1*";
    QTest::newRow("shift home from the end") << K(Qt::Key_End) << QList<K>{K(Qt::SHIFT | Qt::Key_Home)}
                                             << "  Seq   Num";
    // Right puts the caret in column 1 and three Shift+Right take it to column 4. Shift+Down keeps
    // that column on the next line, so the selection is the heading from column 1, a line break
    // and four blanks.
    QTest::newRow("shift arrows") << K(Qt::Key_Right)
                                  << QList<K>{K(Qt::SHIFT | Qt::Key_Right), K(Qt::SHIFT | Qt::Key_Right),
                                              K(Qt::SHIFT | Qt::Key_Right), K(Qt::SHIFT | Qt::Key_Down)}
                                  << " Seq   Num\n    ";
    // Ctrl+End moves to the end of the last line, "   10     1", and two Shift+Left select its
    // last two characters.
    QTest::newRow("shift ctrl end selects to the end")
        << K(Qt::CTRL | Qt::Key_End) << QList<K>{K(Qt::SHIFT | Qt::Key_Left), K(Qt::SHIFT | Qt::Key_Left)}
        << " 1";
    // Down and End place the caret after the star of the first record without selecting; the last
    // key then takes in everything back to the start of the heading.
    QTest::newRow("shift ctrl home selects to the start")
        << K(Qt::Key_Down) << QList<K>{K(Qt::Key_End), K(Qt::SHIFT | Qt::CTRL | Qt::Key_Home)}
        << "  Seq   Num\n    1     1*";
  }

  void outputsAnswerTheKeysOfAReadOnlyArea() {
    QFETCH(QKeySequence, start);
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(QString, selected);
    ClickDoIt();
    Memo2()->setFocus();
    QTest::keySequence(Memo2(), start);
    for (const QKeySequence& key : keys) QTest::keySequence(Memo2(), key);
    QCOMPARE(Memo2()->SelectedText(), selected);
  }

  void doubleClickSelectsAWord() {
    ClickDoIt();
    const QFontMetrics metrics(Memo3()->font());
    // One width serves for all letters, which holds because the view is taken to have a
    // fixed-pitch font.
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    // "Record: Seq 1, Num 1" on the second line; click inside "Record".
    const QPoint inRecord(2 + charWidth * 3 + charWidth / 2, metrics.height() + metrics.height() / 2);
    QTest::mouseDClick(Memo3()->viewport(), Qt::LeftButton, {}, inRecord);
    QCOMPARE(Memo3()->SelectedText(), QStringLiteral("Record"));
  }

  void horizontalScrollingReachesTheEndOfALongLine() {
    // 2097152 + 5 = 2097157 characters. The value is still 7, so the record equals the target and
    // is found by itself.
    const int length = (1 << 21) + 5;  // a valid record: leading zeros, then 7
    SetRecords(QString(length - 1, QLatin1Char('0')) + "7");
    Edit1()->setText(QStringLiteral("7"));
    ClickDoIt();
    // The result shows the record as typed, with its leading zeros.
    QVERIFY(Panel1()->text().startsWith(QStringLiteral("1(000")));
    QScrollBar* bar = Memo2()->horizontalScrollBar();
    // The line has five columns of Seq, a blank, the number and the star, 2097164 in all. The
    // bar's maximum plus one page is the farthest it can show and must not fall short of that.
    QVERIFY2(bar->maximum() + bar->pageStep() >= 6 + length + 1, qPrintable(QString::number(bar->maximum())));
    Memo2()->setFocus();
    QTest::keyClick(Memo2(), Qt::Key_Down);
    QTest::keyClick(Memo2(), Qt::Key_End);
    // The record's line is the longest in the listing, so having the caret at its end means that
    // the bar is at its maximum.
    QCOMPARE(bar->value(), bar->maximum());
  }

  void targetFieldShowsSixDigits() {
    const QFontMetrics metrics(Edit1()->font());
    const QMargins margins = Edit1()->textMargins();
    // The line edit keeps 2 pixels on each side of its text and 1 for the caret.
    const int room = Edit1()->contentsRect().width() - margins.left() - margins.right() - 4 - 1;
    QVERIFY2(metrics.horizontalAdvance(QStringLiteral("100000")) <= room,
             qPrintable(QString("%1 > %2").arg(metrics.horizontalAdvance(QStringLiteral("100000"))).arg(room)));
  }

  void controlsHaveAccessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("records") << "Memo1" << "Records";
    QTest::newRow("target") << "Edit1" << "Target";
    QTest::newRow("listing") << "Memo2" << "Listing";
    QTest::newRow("button") << "Button1" << "Do It";
    QTest::newRow("trace") << "Memo3" << "Trace";
    QTest::newRow("result") << "Panel1" << "Result";
  }

  void controlsHaveAccessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget* widget = form->findChild<QWidget*>(control);
    QCOMPARE(widget->accessibleName(), name);
    // The names are fixed by the rows; for the description it is enough that there is one.
    QVERIFY(!widget->accessibleDescription().isEmpty());
  }

  void severalActionsThenCloseFreeEverything() {
    // The targets go up, down and far up again, so the table is replaced by larger and by smaller
    // ones.
    for (const char* target : {"10", "50", "5", "1000"}) {
      Edit1()->setText(QLatin1String(target));
      ClickDoIt();
    }
    // The table has one entry for each sum below the target, here 1 to 999.
    QCOMPARE(form->Search()->Table().Length(), 999);
    form->close();  // the leak checker sees whatever the table kept
  }
};

// The line view as an editable text area, on its own.
class EditableViewTest : public QObject {
  Q_OBJECT

 private:
  // Made anew in init and destroyed in cleanup. It has no parent widget, so this pointer is its
  // sole owner.
  std::unique_ptr<LineView> view;

  // The content as UTF-8 with lines joined by a line break, which lets tests compare it with a
  // plain literal.
  [[nodiscard]] std::string Text() const { return view->EditableText().Text(); }

 private slots:
  void init() {
    view = std::make_unique<LineView>();
    view->SetEditable(true);
    // Narrow enough that a line of 60 characters does not fit, which the scrolling test relies on.
    view->resize(200, 150);
    view->show();
    view->setFocus();
  }
  void cleanup() { view.reset(); }

  // Scrolling to the caret counts drawn widths, not bytes: at the end of a
  // long line of two-byte letters the caret sits at the right edge, in
  // sight, with as many letters before it as fit.
  void scrollsToTheCaretByDrawnWidth_data() {
    // The three kinds of character differ in bytes and in drawn width: one byte, two bytes at
    // about the same width, and three bytes at a greater one.
    QTest::addColumn<QString>("line");
    QTest::newRow("ASCII") << QStringLiteral("7").repeated(60);
    QTest::newRow("two-byte letters") << QStringLiteral("\u00E9").repeated(60);
    QTest::newRow("wide characters") << QStringLiteral("\u65E5").repeated(60);
  }
  void scrollsToTheCaretByDrawnWidth() {
    QFETCH(QString, line);
    const QByteArray bytes = line.toUtf8();
    // The string_view points into the byte array, which therefore needs a name and must live
    // through the call.
    view->ReplaceAll(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QTest::keyClick(view.get(), Qt::Key_End);
    const int width = view->viewport()->width();
    const QFontMetrics metrics(view->font());
    // Allows for scrolling in whole steps: the caret may stop short of the right edge by up to
    // twice this width. Scrolling by bytes would overshoot on the two-byte row, where 60 letters
    // take 120 bytes, and leave the caret far to the left.
    const int widest = metrics.horizontalAdvance(line.at(0)) + metrics.horizontalAdvance(QLatin1Char('M'));
    QVERIFY2(view->CaretRect().x() <= width, qPrintable(QString::number(view->CaretRect().x())));
    QVERIFY2(view->CaretRect().x() >= width - 2 * widest, qPrintable(QString::number(view->CaretRect().x())));
  }

  // Ctrl+Right and Ctrl+Left from the end of "12 \u00E9t\u00E9, 34" (line 0) on
  // "ab\n12 ..."; Shift+Home then shows what lies before the caret.
  void wordMovesStopAtWordStarts_data() {
    QTest::addColumn<int>("lefts");
    QTest::addColumn<int>("rights");
    QTest::addColumn<QString>("before");
    // From the end, one move left lands before 34, so the comma and the blank belong to the word
    // before them and are no stop of their own.
    QTest::newRow("one word left") << 1 << 0 << QStringLiteral("12 \u00E9t\u00E9, ");
    QTest::newRow("two words left") << 2 << 0 << QStringLiteral("12 ");
    QTest::newRow("to the line start") << 3 << 0 << QString();
    // The fourth move left crosses to the line "ab". One move right comes back to the start of the
    // second line, where nothing lies before the caret.
    QTest::newRow("over the line break and back") << 4 << 1 << QString();
    QTest::newRow("right to the next word") << 3 << 1 << QStringLiteral("12 ");
  }
  void wordMovesStopAtWordStarts() {
    QFETCH(int, lefts);
    QFETCH(int, rights);
    QFETCH(QString, before);
    const QByteArray text = QStringLiteral("ab\n12 \u00E9t\u00E9, 34").toUtf8();
    view->ReplaceAll(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    // Ctrl+End puts the caret after 34, the point from which the rows count their moves.
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < lefts; ++i) QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
    for (int i = 0; i < rights; ++i) QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view->SelectedText(), before);
  }

  // Columns are bytes, but the caret sits after the characters as drawn,
  // and a click between two characters lands between their bytes.
  void caretAndClicksFollowDrawnCharacters_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("ASCII") << QStringLiteral("1234");
    QTest::newRow("two-byte letters") << QStringLiteral("\u00E9\u00E9 5");
    QTest::newRow("wide characters") << QStringLiteral("\u65E5\u672C3");
    QTest::newRow("outside the first plane") << QStringLiteral("\U0001F600x");
  }
  void caretAndClicksFollowDrawnCharacters() {
    QFETCH(QString, line);
    const QByteArray bytes = line.toUtf8();
    view->ReplaceAll(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const QFontMetrics metrics(view->font());
    const int margin = view->CaretRect().x();  // the caret at the start
    QTest::keyClick(view.get(), Qt::Key_End);
    QCOMPARE(view->CaretRect().x(), margin + metrics.horizontalAdvance(line));
    // A click just right of each character boundary puts the caret there:
    // Shift+Home then selects exactly the characters before it.
    for (qsizetype end = 1; end <= line.size(); ++end) {
      // Ending between the two halves of a surrogate pair is no character boundary. For the last
      // row this skips 1 and tries 2 and 3.
      if (line.at(end - 1).isHighSurrogate()) continue;
      const QString before = line.left(end);
      // One pixel to the right of the boundary is still nearer to it than to the next one, so the
      // caret has to land on the boundary itself.
      view->SetCaretAt(QPoint(margin + metrics.horizontalAdvance(before) + 1, 2));
      QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier);
      QCOMPARE(view->SelectedText(), before);
    }
  }

  // A tab in a record (from a file or a paste) is drawn one column wide, as
  // a blank: at a tab stop's width the number after it fell outside the
  // narrow records area, and the line looked empty.
  void tabIsDrawnAsOneBlank() {
    view->resize(73, 150);
    // With a fixed-pitch font the blank and the 5 are equally wide, which the bounds on the ink
    // below rely on.
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->ReplaceAll("\t5");
    const QFontMetrics metrics(view->font());
    const int margin = view->CaretRect().x();
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    QTest::keyClick(view.get(), Qt::Key_End);
    QCOMPARE(view->CaretRect().x(), margin + metrics.horizontalAdvance(QStringLiteral(" 5")));
    // The 5 is drawn, after one blank.
    view->clearFocus();
    // The focus was dropped just before, to keep the caret out of the picture, where it would
    // count as ink.
    const QImage shot = view->viewport()->grab().toImage();
    // The bottom right corner lies outside the single line of text, so its colour is the
    // background.
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    // The scan goes column by column from the left, so this becomes the x of the leftmost pixel
    // drawn on the first line and stays -1 when nothing is drawn.
    int ink = -1;
    for (int x = 0; x < shot.width() && ink < 0; ++x)
      for (int y = 0; y < metrics.height(); ++y)
        if (shot.pixel(x, y) != background) {
          ink = x;
          break;
        }
    // The first ink has to fall in the second character cell, at least one blank after the margin
    // and less than two.
    QVERIFY2(ink >= margin + blank && ink < margin + 2 * blank, qPrintable(QString::number(ink)));
  }

  // Keys typed into "12\n34" with the caret after the 2, and the text after them.
  void keysEditAtTheCaret_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("typing") << "56" << "1256\n34";
    QTest::newRow("Enter breaks the line") << "\n7" << "12\n7\n34";
    // Control characters in these rows stand for keys that type nothing; the loop in the test maps
    // them.
    QTest::newRow("Backspace") << "\b" << "1\n34";
    QTest::newRow("Backspace at the line start joins") << "\x02\x01\b" << "1234";  // Down, Home
    QTest::newRow("Delete joins the next line") << "\x7f" << "1234";
    // Backspace has to remove both bytes of the letter, or half a character would stay behind.
    QTest::newRow("a character outside ASCII, then Backspace") << "\u00E9\b" << "12\n34";
  }
  void keysEditAtTheCaret() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    view->ReplaceAll("12\n34");
    QTest::keyClick(view.get(), Qt::Key_End);
    for (QChar key : keys) {
      if (key == '\n') QTest::keyClick(view.get(), Qt::Key_Return);
      else if (key == '\b') QTest::keyClick(view.get(), Qt::Key_Backspace);
      else if (key == QChar(0x7f)) QTest::keyClick(view.get(), Qt::Key_Delete);
      else if (key == QChar(1)) QTest::keyClick(view.get(), Qt::Key_Home);
      else if (key == QChar(2)) QTest::keyClick(view.get(), Qt::Key_Down);
      else if (key.unicode() >= 0x80) {
        // QTest::keyClicks maps ASCII characters to key codes. For other characters the press is
        // built by hand, with the character as its text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QApplication::sendEvent(view.get(), &press);
      } else {
        QTest::keyClicks(view.get(), QString(key));
      }
    }
    QCOMPARE(QString::fromStdString(Text()), text);
  }

  void undoTakesBackTypingAsOneStepAndRedoDoesItAgain() {
    view->ReplaceAll("1");
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClicks(view.get(), "234");
    QApplication::clipboard()->setText(QStringLiteral("9"));
    // The paste must not merge with the typing before it, so the first Undo removes the 9 and
    // leaves 1234.
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);  // a step of its own
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), std::string("1234"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), std::string("1"));
    // Redo brings back the three typed digits together, just as Undo took them away. The pasted 9
    // stays undone.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Text(), std::string("1234"));
    // Two steps go back here: the typing, then ReplaceAll itself, which in this view is an
    // undoable step too.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), std::string(""));  // before ReplaceAll
  }

  void selectionIsReplacedAndCutAndPasteGoThroughTheClipboard() {
    view->ReplaceAll("5\n6\n7");
    // Shift+Down from the start of the text selects the first line with its line break, so the cut
    // leaves no empty line behind.
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("5\n"));
    QCOMPARE(Text(), std::string("6\n7"));
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("\r\n8\r\n9"));
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Text(), std::string("6\n7\n8\n9"));
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    // A cut whose copy is refused (too large) deletes nothing.
    view->SetCopyLimit(4);
    QApplication::clipboard()->setText(QStringLiteral("OLD"));
    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
    // The text is 7 bytes long, above the limit of 4. Cutting has to copy first and delete only
    // when the copy went through.
    QCOMPARE(Text(), std::string("6\n7\n8\n9"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("OLD"));
    view->SetCopyLimit(LineView::kCopyLimit);
    // Everything is still selected after the refused cut, so the one digit replaces the whole
    // text.
    QTest::keyClicks(view.get(), "1");
    QCOMPARE(Text(), std::string("1"));
  }

  void menuOffersTheEditsAndATextDropGoesWhereItFalls() {
    view->ReplaceAll("5\n6");
    QStringList names;
    WhenAppears([] { return QApplication::activePopupWidget(); },
                 [&names](QWidget* menu) {
                   // Names are collected without the separators, then the menu is closed from
                   // inside the callback so that the event sent below can return.
                   for (QAction* action : menu->actions())
                     if (!action->isSeparator()) names << action->objectName();
                   menu->close();
                 });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &request);
    QCOMPARE(names, (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "select-all"}));

    QMimeData mime;
    mime.setText(QStringLiteral("7\r\n"));
    // Just below the first line's height and at the left margin, that is, before the 6.
    const QPoint secondLine(2, view->fontMetrics().height() + 2);
    QDragEnterEvent enter(secondLine, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    // A drag that is not accepted on entering would not lead to a drop in real use, so this is
    // checked apart from the drop itself.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(secondLine, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    // The drop is inserted at the point where it falls, not at the caret, and its \r\n becomes one
    // line break.
    QCOMPARE(QString::fromStdString(Text()), QStringLiteral("5\n7\n6"));
  }

  void readOnlyChangesNothing() {
    view->ReplaceAll("5");
    view->SetReadOnly(true);
    QTest::keyClicks(view.get(), "7");
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // Undo is an edit as well: if it worked here, it would take back ReplaceAll and empty the
    // view.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    view->InsertText("8");
    QCOMPARE(Text(), std::string("5"));
    view->SetReadOnly(false);
    QTest::keyClicks(view.get(), "7");
    // The 7 comes before the 5: ReplaceAll left the caret at the start, and the ignored keys did
    // not move it.
    QCOMPARE(Text(), std::string("75"));
  }

  // A million lines, then typing at the end and Undo back to them.
  void aMillionLinesTakeTypingAtTheirEnd() {
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += std::to_string(i % 1000 + 1) + "\n";
    // Without this the final line break would open one more, empty line, and the count below would
    // be 1000001.
    text.pop_back();
    view->ReplaceAll(text);
    QCOMPARE(view->LineCount(), 1000000);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), "42");
    QCOMPARE(view->LineCount(), 1000001);
    // Lines are counted from 0, so this is the last of the 1000001 lines.
    QCOMPARE(std::string(view->EditableText().Line(1000000)), std::string("42"));
    QVERIFY(view->verticalScrollBar()->value() > 0);
    // A single Undo takes back both the Return and the 42, so a typed line break belongs to the
    // same step as the typing that follows it.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Text() == text);
  }
};

}  // namespace targetsum

// The application object comes first, because Qt allows no widget before it exists.
int main(int argc, char** argv) {
  targetsum::TargetSumApplication application(argc, argv);
  targetsum::WindowTest test;
  targetsum::EditableViewTest editable;
  const int windowFailures = QTest::qExec(&test, argc, argv);
  // The sum is zero when both classes pass. The second class runs even if the first one failed,
  // and both get the same command line.
  return windowFailures + QTest::qExec(&editable, argc, argv);
}

#include "WindowTest.moc"
