// Knowing, before a large allocation, whether the machine can hold it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace targetsum {

/// Thrown when an action would need more memory than the machine has free.
/// Nothing is allocated for the request; what was built before it stays.
class CapacityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The figures that each bound what this process may still allocate. A
/// figure the system does not give stays empty.
struct MemoryReadings {
  std::optional<std::uint64_t> memAvailable;      // the kernel's MemAvailable
  std::optional<std::uint64_t> cgroupFree;        // tightest cgroup limit less its usage
  std::optional<std::uint64_t> addressSpaceFree;  // RLIMIT_AS less the current size

  /// The smallest figure present, or nullopt when there is none.
  [[nodiscard]] std::optional<std::uint64_t> Smallest() const;
};

/// Reads the figures from /proc/meminfo, the process's memory cgroup (v2
/// memory.max and memory.current, v1 memory.limit_in_bytes and
/// memory.usage_in_bytes, on the process's own cgroup and its ancestors, as
/// named by /proc/self/cgroup) and /proc/self/limits with /proc/self/status.
/// `root` is put before every path, so tests can read a prepared tree.
/// Files that are missing or unreadable leave their figure empty.
[[nodiscard]] MemoryReadings ReadMemoryReadings(const std::string& root = "");

/// Bytes of memory the machine has free for this process now: the smallest
/// of the readings, or the free physical pages when there is none.
[[nodiscard]] std::uint64_t AvailableMemoryBytes();

/// What may be promised out of `available` free bytes. A reserve is kept
/// for the window and the rest of the system (an eighth, at least 256 MB,
/// but never more than a quarter), and a small need always fits as long as
/// the memory is there at all, whatever the reserve says.
[[nodiscard]] std::uint64_t AllowanceFor(std::uint64_t available);

/// Answers "can this much more be held?" cheaply enough to ask per trace
/// block: the machine is asked again only after a few tens of megabytes
/// have been promised since the last answer, or after a fifth of a second.
class MemoryBudget {
 public:
  /// `fixedAvailable`, when non-zero, replaces the machine's free memory
  /// figure (tests, and a user's own cap); the reserve applies to it alike.
  explicit MemoryBudget(std::uint64_t fixedAvailable = 0) : fixed_(fixedAvailable) {}

  /// True, and counted as promised, when `bytes` more fit beside what was
  /// promised so far; false promises nothing.
  [[nodiscard]] bool CanHold(std::uint64_t bytes);

  /// Bytes that may still be promised.
  [[nodiscard]] std::uint64_t Headroom();

 private:
  void Refresh();
  [[nodiscard]] bool Stale(std::uint64_t more) const;

  std::uint64_t fixed_;
  bool checked_ = false;
  std::uint64_t allowance_ = 0;
  std::uint64_t promised_ = 0;
  std::chrono::steady_clock::time_point checkedAt_;
};

}  // namespace targetsum
