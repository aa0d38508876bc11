// One job at a time on a thread of its own, for work the window must not
// wait for: it polls Done() from its own thread and then takes Join().
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace targetsum {

/// Runs a job on a thread and keeps how it ended. The job owns what it
/// captured until Done() is true; the window reads the job's results only
/// after Join().
class WorkerThread {
 public:
  WorkerThread() = default;
  /// Waits for a running job (its owner should have asked it to stop).
  ~WorkerThread() { (void)Join(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  /// Starts `job`; `wake`, when given, is called on the worker after the
  /// job has ended, to tell the window at once rather than at its next
  /// poll. Requires !Joinable(). Throws when no thread can be had; nothing
  /// runs then.
  void Start(std::function<void()> job, std::function<void()> wake = {}) {
    done_.store(false, std::memory_order_relaxed);
    failure_ = nullptr;
    thread_ = std::thread([this, job = std::move(job), wake = std::move(wake)] {
      try {
        job();
      } catch (...) {
        failure_ = std::current_exception();
      }
      done_.store(true, std::memory_order_release);
      if (wake) wake();
    });
  }

  /// True once the job has ended, however it ended.
  [[nodiscard]] bool Done() const { return done_.load(std::memory_order_acquire); }
  /// True from Start until Join.
  [[nodiscard]] bool Joinable() const { return thread_.joinable(); }
  /// Waits for the job to end and returns what it threw (null: nothing, or
  /// no job). Afterwards the results the job wrote may be read.
  [[nodiscard]] std::exception_ptr Join() {
    if (!thread_.joinable()) return nullptr;
    thread_.join();
    std::exception_ptr failure = std::move(failure_);
    failure_ = nullptr;
    return failure;
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::exception_ptr failure_;  // written by the worker before done_
};

}  // namespace targetsum
