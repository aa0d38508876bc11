/*
 * Estimates how much memory may still be allocated and rations it out. Readings come from text
 * files under /proc and /sys/fs/cgroup, each turned into bytes or left empty, and the smallest one
 * present is the bound. AllowanceFor holds back a reserve from that figure, and MemoryBudget sets
 * its promises since the last reading against the rest. CanHold and Headroom both refresh a stale
 * reading before using the allowance, so neither needs a set-up call.
 */
#include "base/MemoryBudget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace targetsum {
namespace {

constexpr std::uint64_t kRecheckAfter = 64ull << 20;
constexpr std::uint64_t kMinimumReserve = 256ull << 20;
// A need this small runs whenever the memory is free at all.
constexpr std::uint64_t kAlwaysAllowed = 32ull << 20;
// cgroup v1 writes a number near 2^63 for "no limit".
constexpr std::uint64_t kNoLimitAbove = 1ull << 60;

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[digits] - '0');
    // Tests before multiplying whether value * 10 + digit still fits, since unsigned arithmetic
    // would wrap silently to a small number.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // Words such as "max" or "unlimited" start with no digit and end here, so a missing limit reads
  // as no figure, not as 0.
  if (digits == 0) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ReadNumberFile(const std::string& path) {
  const std::optional<std::string> text = ReadFile(path);
  if (!text) return std::nullopt;
  return ParseNumber(*text);
}

// The number after `key` on the line that starts with it, times `scale`.
std::optional<std::uint64_t> FindKeyed(const std::string& text, std::string_view key,
                                       std::uint64_t scale) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::optional<std::uint64_t> value = ParseNumber(std::string_view(line).substr(key.size()));
    // Dividing first keeps the product from wrapping. The first line with the key decides: if its
    // number is bad, later lines are not tried.
    if (!value || *value > UINT64_MAX / scale) return std::nullopt;
    return *value * scale;
  }
  return std::nullopt;
}

// The cgroup and its ancestors, from "/a/b" to "/a" and "".
std::vector<std::string> WithAncestors(std::string path) {
  // A path of "/" is stripped to "", which gives the single entry "", the root. Each path is
  // stored before it is shortened, so the root comes last.
  std::vector<std::string> paths;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    if (path.find("..") != std::string::npos) break;  // never leave the cgroup tree
    paths.push_back(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) break;
    path.resize(slash);
  }
  return paths;
}

// Limit less usage of the tightest memory cgroup on the way to the root.
std::optional<std::uint64_t> CgroupFree(const std::string& root) {
  const std::optional<std::string> membership = ReadFile(root + "/proc/self/cgroup");
  if (!membership) return std::nullopt;
  std::optional<std::uint64_t> tightest;
  auto consider = [&](const std::string& dir, const char* limitName, const char* usageName) {
    const std::optional<std::uint64_t> limit = ReadNumberFile(dir + "/" + limitName);
    if (!limit || *limit >= kNoLimitAbove) return;  // v2 "max" does not parse
    // A missing usage file counts as 0 used, so the whole limit is taken as free; usage above the
    // limit gives 0 instead of wrapping.
    const std::uint64_t usage = ReadNumberFile(dir + "/" + usageName).value_or(0);
    const std::uint64_t free = *limit > usage ? *limit - usage : 0;
    tightest = std::min(tightest.value_or(free), free);
  };
  std::istringstream lines(*membership);
  for (std::string line; std::getline(lines, line);) {
    // hierarchy-ID:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    // The v2 entry reads "0::/path". A v1 entry has a comma list of controllers, and the added
    // commas make "memory" match only as a whole name, as in "cpu,memory".
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      for (const std::string& dir : WithAncestors(path))
        consider(root + "/sys/fs/cgroup" + dir, "memory.max", "memory.current");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      for (const std::string& dir : WithAncestors(path))
        consider(root + "/sys/fs/cgroup/memory" + dir, "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
  }
  return tightest;
}

std::optional<std::uint64_t> AddressSpaceFree(const std::string& root) {
  const std::optional<std::string> limits = ReadFile(root + "/proc/self/limits");
  if (!limits) return std::nullopt;
  const std::optional<std::uint64_t> limit = FindKeyed(*limits, "Max address space", 1);
  if (!limit) return std::nullopt;  // "unlimited"
  const std::optional<std::string> status = ReadFile(root + "/proc/self/status");
  // VmSize is given in kB, hence 1024, while the limit above is already in bytes.
  const std::uint64_t size = status ? FindKeyed(*status, "VmSize:", 1024).value_or(0) : 0;
  return *limit > size ? *limit - size : 0;
}

}  // namespace

std::optional<std::uint64_t> MemoryReadings::Smallest() const {
  std::optional<std::uint64_t> smallest;
  for (const std::optional<std::uint64_t>& figure : {memAvailable, cgroupFree, addressSpaceFree})
    if (figure) smallest = std::min(smallest.value_or(*figure), *figure);
  return smallest;
}

MemoryReadings ReadMemoryReadings(const std::string& root) {
  MemoryReadings readings;
  if (const std::optional<std::string> meminfo = ReadFile(root + "/proc/meminfo"))
    readings.memAvailable = FindKeyed(*meminfo, "MemAvailable:", 1024);
  readings.cgroupFree = CgroupFree(root);
  readings.addressSpaceFree = AddressSpaceFree(root);
  return readings;
}

std::uint64_t AvailableMemoryBytes() {
  if (const std::optional<std::uint64_t> bytes = ReadMemoryReadings().Smallest()) return *bytes;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 1ull << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t AllowanceFor(std::uint64_t available) {
  // With 8 GiB free the reserve is 1 GiB and 7 GiB may be promised. With 400 MiB, the 256 MiB
  // minimum is cut to a quarter, 100 MiB, leaving 300 MiB. With 20 MiB the reserve would leave 15
  // MiB, but the next line raises that to the full 20 MiB.
  const std::uint64_t reserve = std::min(std::max(kMinimumReserve, available / 8), available / 4);
  return std::max(available - reserve, std::min(available, kAlwaysAllowed));
}

void MemoryBudget::Refresh() {
  allowance_ = AllowanceFor(fixed_ != 0 ? fixed_ : AvailableMemoryBytes());
  checked_ = true;
  promised_ = 0;
  checkedAt_ = std::chrono::steady_clock::now();
}

bool MemoryBudget::Stale(std::uint64_t more) const {
  if (!checked_) return true;
  if (fixed_ != 0) return false;  // a fixed figure is a total: promises add up against it
  // A single request of 64 MiB forces a fresh reading by itself.
  return promised_ + more >= kRecheckAfter ||
         std::chrono::steady_clock::now() - checkedAt_ > std::chrono::milliseconds(200);
}

std::uint64_t MemoryBudget::Headroom() {
  if (Stale(0)) Refresh();
  return allowance_ > promised_ ? allowance_ - promised_ : 0;
}

bool MemoryBudget::CanHold(std::uint64_t bytes) {
  // A reading of the machine already counts what was filled since the last
  // one, so a fresh reading starts the promises afresh.
  if (Stale(bytes)) Refresh();
  // The first test keeps allowance_ - bytes from wrapping in the second. With an allowance of 100
  // and 70 promised, 40 more is refused because 70 > 60.
  if (bytes > allowance_ || promised_ > allowance_ - bytes) return false;
  promised_ += bytes;
  return true;
}

}  // namespace targetsum
