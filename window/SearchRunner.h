// Runs Do It's search on a worker thread, so that the window repaints,
// resizes, moves and closes while it runs, and shows its progress.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include "search/CombinationSearch.h"
#include "window/WorkerThread.h"

class QProgressDialog;
class QTimer;
class QWidget;

namespace targetsum {

/// One search at a time, on a thread of its own. Once the search has run
/// for the progress delay, a progress dialog (not modal, named
/// "SearchProgress") shows the records done and a Cancel button.
///
/// While a search runs its `search`, `data` and `trace` belong to the
/// worker: the window must not touch them until `finished` has been called
/// (on the window's thread). The search asks the control every few
/// milliseconds, so a cancel is answered within that and one event turn.
class SearchRunner final : public QObject {
  Q_OBJECT

 public:
  /// What the window learns when a search ends: its outcome, or the
  /// failure that stopped it (then the outcome means nothing).
  using Finished = std::function<void(SearchOutcome outcome, std::exception_ptr failure)>;

  explicit SearchRunner(QWidget& window);
  /// Cancels a running search and waits for its worker.
  ~SearchRunner() override;
  SearchRunner(const SearchRunner&) = delete;
  SearchRunner& operator=(const SearchRunner&) = delete;

  /// Starts `search.FindCombination(target, data, trace, ...)`; `finished`
  /// is called once it ended, however it ended. Requires !Running(). If the
  /// worker cannot be started, throws and nothing runs.
  void Start(CombinationSearch& search, std::int32_t target, const LineList& data, TraceModel& trace,
             Finished finished);

  /// True from Start until `finished` has been called.
  [[nodiscard]] bool Running() const { return running_; }
  /// Asks the running search to stop at its next question; it then ends
  /// as cancelled. Safe from any thread.
  void RequestCancel() { cancel_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }

  /// How long a search runs before the progress dialog shows.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }
  /// Called on the worker each time the search asks whether to go on;
  /// tests use it to make a search last as long as they need.
  void SetPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

 private:
  class Control;

  void Tick();
  void Step();
  void Finish();
  void ShowDialog();
  void CloseDialog();

  QWidget& window_;
  QTimer* tick_ = nullptr;
  QPointer<QProgressDialog> dialog_;
  QElapsedTimer started_;
  int progressDelayMs_ = 500;
  std::function<void()> pollHook_;
  Finished finished_;
  bool running_ = false;

  // Shared with the worker, which writes the outcome; the window reads it
  // only once it has joined the worker.
  std::atomic<bool> cancel_{false};
  std::atomic<int> recordsDone_{0};
  std::atomic<int> recordsTotal_{0};
  SearchOutcome outcome_ = SearchOutcome::kNotFound;
  // Last, so that it is destroyed (and joined) before what the job uses.
  WorkerThread worker_;
};

}  // namespace targetsum
