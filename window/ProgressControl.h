// Keeps the window alive during a long search and lets the user stop it.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include <functional>

#include "search/CombinationSearch.h"

namespace targetsum {

/// Once a search has run for `delayMs`, shows a modal progress dialog with
/// the records done and a Cancel button, and lets the window repaint.
class ProgressControl final : public SearchControl {
 public:
  ProgressControl(QWidget* parent, int delayMs, std::function<void()> beforeRepaint);
  ~ProgressControl() override;

  [[nodiscard]] bool KeepGoing(int recordsDone, int recordsTotal) override;

  /// Asks the search to stop at its next poll.
  void RequestCancel() { cancelRequested_ = true; }

 private:
  QWidget* parent_;
  int delayMs_;
  std::function<void()> beforeRepaint_;
  QElapsedTimer started_;
  QElapsedTimer sinceEvents_;
  QPointer<QProgressDialog> dialog_;
  bool cancelRequested_ = false;
};

}  // namespace targetsum
