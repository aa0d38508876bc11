// The memory guard: where its figure comes from, what it allows, and that
// the Do It action runs or is refused according to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/MemoryBudget.h"
#include "base/Text.h"
#include "tests/ActionFakes.h"

namespace targetsum {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeWindow;

constexpr std::uint64_t kMB = 1ull << 20;
constexpr std::uint64_t kGB = 1ull << 30;

// KB and MB are shown whole, GB with one decimal. 3 MB + 600 KB is about 3.59 MB and shows as 4
// MB. One byte under 1 GB would round to 1024 MB, so it moves up to 1.0 GB, while exactly 1023 MB
// stays as it is.
TEST(HumanBytesTest, RoundsOnceToTheShownUnit) {
  struct Case {
    std::uint64_t bytes;
    const char* shown;
  };
  for (const Case& c : {Case{0, "0 KB"}, Case{1000, "1 KB"}, Case{1 * kMB, "1 MB"},
                        Case{1 * kMB + 400 * 1024, "1 MB"}, Case{3 * kMB, "3 MB"},
                        Case{3 * kMB + 600 * 1024, "4 MB"}, Case{1536 * kMB, "1.5 GB"},
                        // Just below a unit, the next one: never "1024 MB".
                        Case{kGB - 1, "1.0 GB"}, Case{kMB - 24, "1 MB"}, Case{kGB - kMB, "1023 MB"}})
    EXPECT_EQ(HumanBytes(c.bytes), c.shown) << c.bytes;
}

// What is held back does not grow evenly: nothing of 10 MB, 50 MB of 200 MB, 256 MB of 2 GB, where
// a quarter would be 512 MB, and 1 GB of 8 GB.
TEST(AllowanceTest, SmallNeedsFitWhateverTheReserve) {
  EXPECT_EQ(AllowanceFor(0), 0u);
  EXPECT_EQ(AllowanceFor(10 * kMB), 10 * kMB);             // all of it, it is small
  EXPECT_EQ(AllowanceFor(200 * kMB), 150 * kMB);           // a quarter kept
  EXPECT_EQ(AllowanceFor(2 * kGB), 2 * kGB - 256 * kMB);   // 256 MB kept
  EXPECT_EQ(AllowanceFor(8 * kGB), 7 * kGB);               // an eighth kept
}

// A prepared /proc and /sys tree.
class MemoryTree : public testing::Test {
 protected:
  // The test's name keeps the trees of different tests apart. Clearing the directory first removes
  // what an aborted run may have left, since the test for missing files relies on an empty start.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("targetsum-memory-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The path must be relative: joining an absolute one would drop root_ and write to the real file
  // system. The stream is a temporary, so the text is flushed and the file closed before the next
  // statement reads it.
  void Write(const std::string& path, const std::string& text) {
    const fs::path file = root_ / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  [[nodiscard]] MemoryReadings Read() const { return ReadMemoryReadings(root_.string()); }

  fs::path root_;
};

// No figure at all is different from a figure of zero, which would mean that no memory is free.
TEST_F(MemoryTree, MissingFilesGiveNoFigure) {
  EXPECT_FALSE(Read().Smallest().has_value());
}

// The process's own group says max and sets no limit, so the parent's counts: 300 MB less 100 MB
// in use leaves 200 MB, far below the 8388608 kB (8 GB) that meminfo reports.
TEST_F(MemoryTree, CgroupV2LimitOnAnAncestorBelowFreeMemoryWins) {
  Write("proc/meminfo", "MemTotal:       16000000 kB\nMemAvailable:    8388608 kB\n");
  Write("proc/self/cgroup", "0::/box/app\n");
  Write("sys/fs/cgroup/box/app/memory.max", "max\n");
  Write("sys/fs/cgroup/box/app/memory.current", "1000\n");
  Write("sys/fs/cgroup/box/memory.max", std::to_string(300 * kMB) + "\n");
  Write("sys/fs/cgroup/box/memory.current", std::to_string(100 * kMB) + "\n");
  const MemoryReadings readings = Read();
  EXPECT_EQ(readings.memAvailable, 8 * kGB);
  EXPECT_EQ(readings.cgroupFree, 200 * kMB);
  EXPECT_EQ(readings.Smallest(), 200 * kMB);
}

// The group must be taken from the memory line, /job, and not from the cpu line before it. That
// leaves 1000 MB there. The address space has 600 MB less the 102400 kB (100 MB) of VmSize, so 500
// MB is the smallest of the three figures.
TEST_F(MemoryTree, CgroupV1AndAddressSpaceLimits) {
  Write("proc/meminfo", "MemAvailable:    8388608 kB\n");
  Write("proc/self/cgroup", "12:cpu,cpuacct:/x\n4:memory:/job\n");
  Write("sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(kGB) + "\n");
  Write("sys/fs/cgroup/memory/job/memory.usage_in_bytes", std::to_string(24 * kMB) + "\n");
  Write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");  // no limit
  Write("proc/self/limits",
        "Limit                     Soft Limit           Hard Limit           Units\n"
        "Max address space         " + std::to_string(600 * kMB) + "            unlimited            bytes\n");
  Write("proc/self/status", "Name:\tx\nVmSize:\t  102400 kB\n");
  const MemoryReadings readings = Read();
  EXPECT_EQ(readings.cgroupFree, kGB - 24 * kMB);
  EXPECT_EQ(readings.addressSpaceFree, 500 * kMB);
  EXPECT_EQ(readings.Smallest(), 500 * kMB);
}

// A limit that says max or unlimited gives no figure and must not be read as a number, so the 1024
// kB of meminfo decide.
TEST_F(MemoryTree, UnlimitedEverywhereLeavesMemAvailable) {
  Write("proc/meminfo", "MemAvailable:    1024 kB\n");
  Write("proc/self/cgroup", "0::/\n");
  Write("sys/fs/cgroup/memory.max", "max\n");
  Write("proc/self/limits", "Max address space         unlimited            unlimited            bytes\n");
  EXPECT_EQ(Read().Smallest(), kMB);
}

// The default action runs on every figure; a target whose trace cannot fit
// in it is refused with a message naming the target.
TEST(MemoryGuardActionTest, DefaultRunsAndTooLargeIsRefusedAtEveryFigure) {
  struct Case {
    const char* name;
    std::uint64_t free;
  };
  // The readings are given in the order free memory, cgroup, address space. The cgroup's 195 MB is
  // the smallest, and value() cannot throw because two of them are set.
  const std::uint64_t cgroupBelowFree =
      MemoryReadings{8 * kGB, 200 * kMB - 5 * kMB, std::nullopt}.Smallest().value();
  for (const Case& c : {Case{"200 MB", 200 * kMB}, Case{"300 MB", 300 * kMB}, Case{"8 GB", 8 * kGB},
                        Case{"cgroup below free memory", cgroupBelowFree}}) {
    SCOPED_TRACE(c.name);
    CombinationSearch search;
    // The limit is set by hand, so the outcome does not depend on the memory of the machine that
    // runs the test.
    search.SetMemoryLimit(c.free);
    FakeWindow window;
    EXPECT_EQ(RunDoIt(window.view, search), DoItResult::kFound);
    // Each pair is a record's number with its value in brackets, so record 3 gives the 4 that
    // opens the sum.
    EXPECT_EQ(window.summary.text(), "3(4), 1(1), 2(2), 5(3)     10 = 4 + 1 + 2 + 3");

    FakeWindow huge;
    huge.data.Assign({"1"});
    huge.target.SetText("2147483647");
    // The refusal leaves RunDoIt as an exception and not as a result, so reaching the line after
    // the call is itself the failure.
    try {
      (void)RunDoIt(huge.view, search);
      ADD_FAILURE() << "not refused";
    } catch (const CapacityError& error) {
      // Only the start of the sentence is compared, which leaves the amounts after it free to
      // differ between the four figures.
      EXPECT_NE(std::string(error.what()).find("Target 2147483647 needs"), std::string::npos) << error.what();
    }
    EXPECT_EQ(huge.data.Get(0), "1");  // what was typed stays
  }
}

}  // namespace
}  // namespace targetsum
