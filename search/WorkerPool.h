// Helper threads that share one job's parts with the calling thread, for
// the bookkeeping passes of a store that read words independently.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace targetsum {

/// A fixed set of helper threads. `Run` hands parts 1 to parts - 1 of a
/// job to the helpers, does part 0 itself, and returns once all are done.
/// Helpers spin briefly between jobs (stores follow each other within
/// microseconds) and then sleep. One thread at a time may call `Run`.
class WorkerPool {
 public:
  /// A job: `part` is the part to do, from 0 to the parts asked for. It
  /// must not throw.
  using Job = void (*)(void* context, unsigned part) noexcept;

  /// Starts `helpers` threads (none: `Run` does every part itself). If a
  /// thread cannot be started, the pool keeps those that did.
  explicit WorkerPool(unsigned helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Parts the pool does at once: its helpers and the caller.
  [[nodiscard]] unsigned Parts() const { return static_cast<unsigned>(threads_.size()) + 1; }

  /// Does parts 0 to `parts` - 1 of `job` (at most Parts()), each exactly once.
  void Run(unsigned parts, Job job, void* context);

  /// Helpers for this machine: one fewer than its threads, at most `most`.
  [[nodiscard]] static unsigned HelpersFor(unsigned most);

 private:
  void Serve(unsigned index);

  std::vector<std::thread> threads_;
  // Bumped by Run for each job, and once more to end the helpers, who
  // wait on it.
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<unsigned> pending_{0};
  std::atomic<bool> stopping_{false};
  Job job_ = nullptr;
  void* context_ = nullptr;
  unsigned parts_ = 0;
};

}  // namespace targetsum
