// Knowing, before a large allocation, whether the machine can hold it.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace targetsum {

/// Thrown when an action would need more memory than the machine has free.
/// Nothing is allocated for the request; what was built before it stays.
class CapacityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Bytes of memory the machine has free for this process now: the kernel's
/// MemAvailable figure, or the free physical pages where that is missing.
[[nodiscard]] std::uint64_t AvailableMemoryBytes();

/// Answers "can this much more be held?" cheaply enough to ask per trace
/// block: the machine is asked again only after a few tens of megabytes
/// have been promised since the last answer. A reserve stays untouched so
/// that the window and the rest of the system keep working.
class MemoryBudget {
 public:
  /// `fixedAvailable` replaces the machine's figure when non-zero (tests).
  explicit MemoryBudget(std::uint64_t fixedAvailable = 0) : fixed_(fixedAvailable) {}

  /// True when `bytes` more fit beside what was promised so far.
  [[nodiscard]] bool CanHold(std::uint64_t bytes);

  /// Bytes that may still be promised.
  [[nodiscard]] std::uint64_t Headroom();

 private:
  void Refresh();
  [[nodiscard]] bool Stale(std::uint64_t more) const;

  std::uint64_t fixed_;
  bool checked_ = false;
  std::uint64_t available_ = 0;
  std::uint64_t promised_ = 0;
  std::chrono::steady_clock::time_point checkedAt_;
};

}  // namespace targetsum
