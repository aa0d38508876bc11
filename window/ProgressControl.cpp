/*
 * Lets a long search poll KeepGoing, which answers at once until the delay has passed, then opens
 * a dialog and runs pending events from inside the search. Those events repaint the window and
 * deliver a Cancel click, while a filter on the whole application swallows input to the parent
 * window. The answer to the poll carries a cancel back to the search.
 */
#include "window/ProgressControl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "window/QtControls.h"

namespace targetsum {
namespace {

constexpr int kEventsEveryMs = 30;

// Close, paint and timer events are not listed, so they still reach the window.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

ProgressControl::ProgressControl(QWidget* parent, int delayMs, std::function<void()> beforeRepaint)
    : parent_(parent), delayMs_(delayMs), beforeRepaint_(std::move(beforeRepaint)) {
  started_.start();
}

ProgressControl::~ProgressControl() {
  if (dialog_ != nullptr) QCoreApplication::instance()->removeEventFilter(this);
  delete dialog_.data();
}

bool ProgressControl::eventFilter(QObject* watched, QEvent* event) {
  // The dialog is a window of its own, so it is not among the controls
  // isAncestorOf() finds.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && IsUserInput(event->type()) && (widget == parent_ || parent_->isAncestorOf(widget)))
    return true;
  return QObject::eventFilter(watched, event);
}

void ProgressControl::ShowDialog(int recordsTotal) {
  dialog_ = new QProgressDialog(parent_, DialogFlags());
  dialog_->setObjectName(QStringLiteral("SearchProgress"));
  dialog_->setWindowTitle(kProgramName);
  dialog_->setWindowModality(Qt::NonModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  dialog_->setRange(0, recordsTotal);
  dialog_->setFixedSize(dialog_->sizeHint());
  QCoreApplication::instance()->installEventFilter(this);
  dialog_->show();
  // An invalid timer makes the poll that opened the dialog fill its label and run events without
  // waiting 30 ms.
  sinceEvents_.invalidate();
}

bool ProgressControl::KeepGoing(int recordsDone, int recordsTotal) {
  if (cancelRequested_) return false;
  if (started_.elapsed() < delayMs_) return true;
  if (dialog_ == nullptr) ShowDialog(recordsTotal);
  if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsEveryMs) {
    // With 0 of 5 records done the label says record 1 of 5 and the bar stands at 0.
    dialog_->setLabelText(QStringLiteral("Searching: record %1 of %2").arg(recordsDone + 1).arg(recordsTotal));
    dialog_->setValue(recordsDone);
    if (beforeRepaint_) beforeRepaint_();
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  // Checked again because the events just run may have requested a cancel or destroyed the dialog,
  // which leaves the QPointer null.
  return !cancelRequested_ && dialog_ != nullptr && !dialog_->wasCanceled();
}

}  // namespace targetsum
