#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

#include "tests/ActionFakes.h"
#include "window/LineView.h"
#include "window/TApplication.h"
#include "window/Unit1.h"

namespace targetsum {
namespace {

std::vector<std::string> LinesOf(const LineView& view) {
  std::vector<std::string> lines;
  for (int i = 0; i < view.Lines().Count(); ++i) lines.push_back(view.Lines().Get(i));
  return lines;
}

QStringList ToQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

class ThrowingMessages final : public MessageSink {
 public:
  void ShowMessage(std::string_view) override { throw std::runtime_error("message sink broke"); }
};

// Calls `act` on the first modal widget that appears, polling for it.
void WhenModalAppears(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start(10);
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  TForm1* form = nullptr;
  testing_support::RecordingMessages* messages = nullptr;
  testing_support::RecordingMessages* failures = nullptr;

  template <typename T>
  T* Child(const char* name) const {
    T* child = form->findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  QPlainTextEdit* Memo1() const { return Child<QPlainTextEdit>("Memo1"); }
  QLineEdit* Edit1() const { return Child<QLineEdit>("Edit1"); }
  LineView* Memo2() const { return Child<LineView>("Memo2"); }
  LineView* Memo3() const { return Child<LineView>("Memo3"); }
  QLabel* Panel1() const { return Child<QLabel>("Panel1"); }
  void ClickDoIt() const { QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton); }

 private slots:
  void init() {
    form = new TForm1;
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    messages = new testing_support::RecordingMessages;
    failures = new testing_support::RecordingMessages;
    form->SetMessageSink(messages);
    form->SetFailureSink(failures);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
  }

  void cleanup() {
    delete form;
    delete messages;
    delete failures;
  }

  void startsWithTheDefaults() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(Memo1()->toPlainText(), QStringLiteral("1\n2\n4\n1\n3\n5\n3\n2\n2\n1"));
    QCOMPARE(Edit1()->text(), QStringLiteral("10"));
    QCOMPARE(ToQt(LinesOf(*Memo2())), QStringList{"Memo2"});
    QCOMPARE(ToQt(LinesOf(*Memo3())), QStringList{"Memo3"});
    QCOMPARE(Panel1()->text(), QStringLiteral("Panel1"));
    QCOMPARE(Child<QPushButton>("Button1")->text(), QStringLiteral("Do It"));
  }

  void placesTheControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Memo1") << "Memo1" << QRect(8, 12, 73, 345);
    QTest::newRow("Edit1") << "Edit1" << QRect(44, 364, 37, 21);
    QTest::newRow("Memo2") << "Memo2" << QRect(92, 12, 117, 345);
    QTest::newRow("Button1") << "Button1" << QRect(134, 364, 75, 25);
    QTest::newRow("Memo3") << "Memo3" << QRect(224, 12, 437, 345);
    QTest::newRow("Panel1") << "Panel1" << QRect(260, 364, 401, 25);
  }

  void placesTheControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QWidget* control = form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    form->resize(900, 600);  // places and sizes stay when the window grows
    QCOMPARE(control->geometry(), geometry);
  }

  void labelsStandBeforeTheirFields() {
    QCOMPARE(Child<QLabel>("Label2")->text(), QStringLiteral("Target"));
    QCOMPARE(Child<QLabel>("Label5")->text(), QStringLiteral("Result"));
    QVERIFY(Child<QLabel>("Label2")->geometry().right() < Edit1()->x());
    QVERIFY(Child<QLabel>("Label5")->geometry().right() < Panel1()->x());
  }

  void tabsThroughTheControlsInOrder() {
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    Memo1()->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"Memo1", "Edit1", "Memo2", "Button1", "Memo3", "Panel1"}));
  }

  void doItOnTheDefaultsMarksAndSummarises() {
    ClickDoIt();
    QCOMPARE(ToQt(LinesOf(*Memo2())),
             (QStringList{"  Seq   Num", "    1     1*", "    2     2*", "    3     4*", "    4     1", "    5     3*",
                          "    6     5", "    7     3", "    8     2", "    9     2", "   10     1"}));
    QCOMPARE(Panel1()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
    QCOMPARE(Memo3()->Lines().Count(), 48);
    QVERIFY(messages->shown().empty());
  }

  void tidiesEditedInputInPlace() {
    Memo1()->setPlainText(QStringLiteral("  5\n\n\t3\n"));
    Edit1()->setText(QStringLiteral(" 9 "));
    ClickDoIt();
    QCOMPARE(Memo1()->toPlainText(), QStringLiteral("5\n3"));
    QCOMPARE(Edit1()->text(), QStringLiteral("9"));
    QCOMPARE(Panel1()->text(), QStringLiteral("No combination found for 9"));
    // The tidying is one edit: Undo brings back what was typed.
    Memo1()->undo();
    QCOMPARE(Memo1()->toPlainText(), QStringLiteral("  5\n\n\t3\n"));
  }

  void badDataLineShowsItsMessageAndLeavesOutputsEmpty() {
    Memo1()->setPlainText(QStringLiteral("1\nabc\n 2 "));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"abc is not a valid integer"});
    QCOMPARE(Memo1()->toPlainText(), QStringLiteral("1\nabc\n2"));
    QCOMPARE(Memo2()->Lines().Count(), 0);
    QCOMPARE(Memo3()->Lines().Count(), 0);
    QCOMPARE(Panel1()->text(), QString());
  }

  void unicodeSpacesAreNotTrimmed() {
    Memo1()->setPlainText(QStringLiteral("1\n\u00A07"));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"\xC2\xA0" "7 is not a valid integer"});
    QCOMPARE(Memo1()->toPlainText().size(), 4);
  }

  void realMessageBoxIsModalWithOneOkButton() {
    form->SetMessageSink(nullptr);
    Edit1()->setText(QStringLiteral("2"));
    QString shownText;
    int buttons = 0;
    WhenModalAppears([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      shownText = box->text();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    ClickDoIt();  // returns once the box is closed
    QCOMPARE(shownText, QStringLiteral("Target is too small"));
    QCOMPARE(buttons, 1);
  }

  void typingIntoTheOutputsChangesNothing() {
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
    QVERIFY(Memo2()->SelectedText().startsWith(QStringLiteral("  Seq   Num\n    1     1*")));
  }

  void enterInTheTargetStartsNothing() {
    QTest::keyClick(Edit1(), Qt::Key_Return);
    QTest::keyClick(Edit1(), Qt::Key_Enter);
    QCOMPARE(Panel1()->text(), QStringLiteral("Panel1"));
    QCOMPARE(ToQt(LinesOf(*Memo2())), QStringList{"Memo2"});
  }

  void failureInTheHandlerIsShownAndTheWindowGoesOn() {
    ThrowingMessages throwing;
    form->SetMessageSink(&throwing);
    Edit1()->setText(QStringLiteral("x"));
    ClickDoIt();
    QCOMPARE(failures->shown(), std::vector<std::string>{"message sink broke"});
    form->SetMessageSink(messages);
    Edit1()->setText(QStringLiteral("10"));
    ClickDoIt();
    QCOMPARE(Panel1()->text(), QStringLiteral("3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3"));
  }

  void targetBeyondMemoryIsRefusedAndTheInputKept() {
    Memo1()->setPlainText(QStringLiteral("1"));
    Edit1()->setText(QStringLiteral("2147483647"));
    ClickDoIt();
    QCOMPARE(failures->shown().size(), 1u);
    QVERIFY2(failures->shown()[0].find("Target 2147483647 needs about") == 0, failures->shown()[0].c_str());
    QCOMPARE(Memo1()->toPlainText(), QStringLiteral("1"));
    QCOMPARE(Edit1()->text(), QStringLiteral("2147483647"));
    Edit1()->setText(QStringLiteral("1"));
    ClickDoIt();
    QCOMPARE(messages->shown(), std::vector<std::string>{"Target is too small"});
  }

  void longSearchIsCancelledThroughTheDialog() {
    QString data;
    for (int i = 1; i <= 30; ++i) data += QString::number(i) + "\n";
    Memo1()->setPlainText(data);
    Edit1()->setText(QStringLiteral("100000"));
    form->SetProgressDelay(0);
    bool sawDialog = false;
    WhenModalAppears([&](QWidget* modal) {
      auto* dialog = qobject_cast<QProgressDialog*>(modal);
      sawDialog = dialog != nullptr;
      if (dialog != nullptr) dialog->cancel();
    });
    ClickDoIt();
    QVERIFY(sawDialog);
    QCOMPARE(Panel1()->text(), QStringLiteral("Search cancelled for 100000"));
    QCOMPARE(Memo2()->Lines().Count(), 31);
    for (int p = 1; p <= 30; ++p) QVERIFY(!Memo2()->Lines().Get(p).ends_with('*'));
    QVERIFY(Memo3()->Lines().Count() < 30 * 100002);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void severalActionsThenCloseFreeEverything() {
    for (const char* target : {"10", "50", "5", "1000"}) {
      Edit1()->setText(QLatin1String(target));
      ClickDoIt();
    }
    QVERIFY(form->Search() != nullptr);
    QCOMPARE(form->Search()->Table().Length(), 999);
    form->close();  // the leak checker sees whatever the table kept
  }
};

}  // namespace targetsum

int main(int argc, char** argv) {
  targetsum::TApplication application(argc, argv);
  targetsum::WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
