// Keeps the window alive during a long search and lets the user stop it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <functional>

#include "search/CombinationSearch.h"

namespace targetsum {

/// Once a search has run for `delayMs`, shows a progress dialog with the
/// records done and a Cancel button, and lets the window repaint. The
/// dialog is not modal, so that the window's own close button still
/// reaches it; instead, input to `parent` and its controls is ignored
/// while the dialog is up.
class ProgressControl final : public QObject, public SearchControl {
 public:
  ProgressControl(QWidget* parent, int delayMs, std::function<void()> beforeRepaint);
  ~ProgressControl() override;

  [[nodiscard]] bool KeepGoing(int recordsDone, int recordsTotal) override;

  /// Asks the search to stop at its next poll.
  void RequestCancel() { cancelRequested_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowDialog(int recordsTotal);

  QWidget* parent_;
  int delayMs_;
  std::function<void()> beforeRepaint_;
  QElapsedTimer started_;
  QElapsedTimer sinceEvents_;
  QPointer<QProgressDialog> dialog_;
  bool cancelRequested_ = false;
};

}  // namespace targetsum
