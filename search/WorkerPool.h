// Helper threads that join the calling thread on one job at a time, for
// the bookkeeping passes of a store that read words independently.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace targetsum {

/// A fixed set of helper threads. `Run` calls a job on the calling thread
/// and on each helper that joins in time; the job shares its work out
/// itself (say, by taking items from a counter), so a helper that is late,
/// or not running at all on a busy machine, holds nothing up. Helpers
/// spin briefly between jobs (stores follow each other within
/// microseconds) and then sleep. One thread at a time may call `Run`.
class WorkerPool {
 public:
  /// A job, called once by each thread taking part. It must not throw.
  using Job = void (*)(void* context) noexcept;

  /// Starts `helpers` threads (none: `Run` calls the job on the caller
  /// alone). If a thread cannot be started, the pool keeps those that did.
  explicit WorkerPool(unsigned helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Threads that can take part in a job: the helpers and the caller.
  [[nodiscard]] unsigned Parts() const { return static_cast<unsigned>(threads_.size()) + 1; }

  /// Calls `job(context)` here and on the helpers that join before this
  /// call's own returns; returns once every one of those calls has.
  void Run(Job job, void* context);

  /// Helpers for this process: one fewer than the processors it may run
  /// on, at most `most`.
  [[nodiscard]] static unsigned HelpersFor(unsigned most);

 private:
  void Serve();

  // The job's number (high half), whether it is closed to helpers, and the
  // helpers inside it (low bits).
  static constexpr std::uint64_t kClosed = std::uint64_t{1} << 31;
  static constexpr std::uint64_t kInside = kClosed - 1;
  std::atomic<std::uint64_t> state_{kClosed};
  std::atomic<bool> stopping_{false};
  Job job_ = nullptr;
  void* context_ = nullptr;
  std::vector<std::thread> threads_;
};

}  // namespace targetsum
