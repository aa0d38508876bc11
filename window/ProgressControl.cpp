#include "window/ProgressControl.h"

#include <QCoreApplication>

#include "window/QtControls.h"

namespace targetsum {
namespace {
constexpr int kEventsEveryMs = 30;
}  // namespace

ProgressControl::ProgressControl(QWidget* parent, int delayMs, std::function<void()> beforeRepaint)
    : parent_(parent), delayMs_(delayMs), beforeRepaint_(std::move(beforeRepaint)) {
  started_.start();
}

ProgressControl::~ProgressControl() { delete dialog_.data(); }

bool ProgressControl::KeepGoing(int recordsDone, int recordsTotal) {
  if (cancelRequested_) return false;
  if (started_.elapsed() < delayMs_) return true;
  if (dialog_ == nullptr) {
    dialog_ = new QProgressDialog(parent_);
    dialog_->setObjectName(QStringLiteral("SearchProgress"));
    dialog_->setWindowTitle(kProgramName);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setRange(0, recordsTotal);
    dialog_->show();
    sinceEvents_.invalidate();
  }
  if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsEveryMs) {
    dialog_->setLabelText(QStringLiteral("Searching: record %1 of %2").arg(recordsDone + 1).arg(recordsTotal));
    dialog_->setValue(recordsDone);
    if (beforeRepaint_) beforeRepaint_();
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  return !cancelRequested_ && !dialog_->wasCanceled();
}

}  // namespace targetsum
