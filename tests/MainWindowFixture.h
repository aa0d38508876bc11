// What the window tests share: a main window with recording message sinks,
// its controls by name, and waiting for a dialog or menu to appear.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/ActionFakes.h"
#include "window/LineView.h"
#include "window/Unit1.h"

namespace targetsum::testing_support {

/// Owns one main window for a test; Open() in init(), Close() in cleanup().
class MainWindowFixture {
 public:
  /// Shows a new main window whose messages and failures are recorded.
  /// Returns false when the window did not appear.
  [[nodiscard]] bool Open() {
    form = std::make_unique<TForm1>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    messages = std::make_unique<RecordingMessages>();
    failures = std::make_unique<RecordingMessages>();
    form->SetMessageSink(messages.get());
    form->SetFailureSink(failures.get());
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
  }

  void Close() {
    ReleaseSearches();
    form.reset();
    messages.reset();
    failures.reset();
  }

  template <typename T>
  [[nodiscard]] T* Child(const char* name) const {
    T* child = form->findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  [[nodiscard]] LineView* Memo1() const { return Child<LineView>("Memo1"); }
  /// Puts `text` into the records as a fresh start, with nothing to undo.
  void SetRecords(const QString& text) const {
    const QByteArray bytes = text.toUtf8();
    Memo1()->LoadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  /// The records as shown, lines joined by LF.
  [[nodiscard]] QString RecordsText() const { return QString::fromStdString(Memo1()->EditableText().Text()); }
  /// True when the records have a step to undo.
  [[nodiscard]] bool RecordsUndoable() const { return Memo1()->EditableText().CanUndo(); }
  [[nodiscard]] QLineEdit* Edit1() const { return Child<QLineEdit>("Edit1"); }
  [[nodiscard]] LineView* Memo2() const { return Child<LineView>("Memo2"); }
  [[nodiscard]] LineView* Memo3() const { return Child<LineView>("Memo3"); }
  [[nodiscard]] QPushButton* Button1() const { return Child<QPushButton>("Button1"); }
  [[nodiscard]] QLabel* Panel1() const { return Child<QLabel>("Panel1"); }
  /// Clicks Do It and waits until its search has ended and shown.
  void ClickDoIt() const {
    StartDoIt();
    WaitForDoIt();
  }
  /// Clicks Do It and returns while its search may still run.
  void StartDoIt() const { QTest::mouseClick(Button1(), Qt::LeftButton); }
  /// Waits until no search runs; fails the test after a minute.
  void WaitForDoIt() const {
    QElapsedTimer waited;
    waited.start();
    while (form != nullptr && form->Running()) {
      if (waited.elapsed() > 60000) qFatal("Do It's search did not end within a minute");
      QTest::qWait(2);
    }
  }

  /// Makes every search wait at its questions to the control until it is
  /// cancelled or ReleaseSearches() is called, so a test sees it running.
  void HoldSearches() {
    holding->store(true);
    form->SetSearchPollHook([held = holding, window = form.get()] {
      while (held->load() && !window->CancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  void ReleaseSearches() const { holding->store(false); }

  std::unique_ptr<TForm1> form;
  std::shared_ptr<std::atomic<bool>> holding = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<RecordingMessages> messages;
  std::unique_ptr<RecordingMessages> failures;
};

/// The lines a view shows.
inline std::vector<std::string> LinesOf(const LineView& view) {
  std::vector<std::string> lines;
  std::string scratch;
  for (std::int64_t i = 0; i < view.LineCount(); ++i) lines.emplace_back(view.LineAt(i, scratch));
  return lines;
}

/// Calls `act` on the first widget that `find` returns, polling for it.
inline void WhenAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, find, act] {
    if (QWidget* widget = find()) {
      timer->stop();
      timer->deleteLater();
      act(widget);
    }
  });
  timer->start(10);
}

/// Calls `act` on the first popup menu or modal dialog that appears.
inline void WhenShown(std::function<void(QWidget*)> act) {
  WhenAppears(
      [] {
        QWidget* shown = QApplication::activePopupWidget();
        return shown != nullptr ? shown : QApplication::activeModalWidget();
      },
      std::move(act));
}

}  // namespace targetsum::testing_support
