#include "search/MemoryBudget.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace targetsum {
namespace {

constexpr std::uint64_t kRecheckAfter = 64ull << 20;
constexpr std::uint64_t kMinimumReserve = 256ull << 20;

std::uint64_t ReadMemAvailable() {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  char line[256];
  std::uint64_t kilobytes = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "MemAvailable:", 13) == 0) {
      std::sscanf(line + 13, "%lu", &kilobytes);
      break;
    }
  }
  std::fclose(file);
  return kilobytes * 1024;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  if (const std::uint64_t bytes = ReadMemAvailable(); bytes != 0) return bytes;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 1ull << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void MemoryBudget::Refresh() {
  std::uint64_t available = AvailableMemoryBytes();
  // Keep an eighth of what is free, and at least 256 MB, for everyone else.
  const std::uint64_t reserve = std::max(kMinimumReserve, available / 8);
  available_ = available > reserve ? available - reserve : 0;
  checked_ = true;
  promised_ = 0;
  checkedAt_ = std::chrono::steady_clock::now();
}

bool MemoryBudget::Stale(std::uint64_t more) const {
  return !checked_ || promised_ + more >= kRecheckAfter ||
         std::chrono::steady_clock::now() - checkedAt_ > std::chrono::milliseconds(200);
}

std::uint64_t MemoryBudget::Headroom() {
  if (fixed_ != 0) return fixed_ > promised_ ? fixed_ - promised_ : 0;
  if (Stale(0)) Refresh();
  return available_ > promised_ ? available_ - promised_ : 0;
}

bool MemoryBudget::CanHold(std::uint64_t bytes) {
  // A fixed figure is a total; a reading of the machine already counts what
  // was filled since the last one, so it starts the promises afresh.
  if (fixed_ == 0 && Stale(bytes)) Refresh();
  const std::uint64_t limit = fixed_ != 0 ? fixed_ : available_;
  if (bytes > limit || promised_ > limit - bytes) return false;
  promised_ += bytes;
  return true;
}

}  // namespace targetsum
