#include "search/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace targetsum {
namespace {

// Items taken from a counter, as the search's passes take their slices.
struct Items {
  static constexpr std::size_t kCount = 64;
  std::atomic<std::size_t> next{0};
  std::vector<std::atomic<int>> done = std::vector<std::atomic<int>>(kCount);
  std::atomic<int> callers{0};
};

void TakeItems(void* context) noexcept {
  auto& items = *static_cast<Items*>(context);
  items.callers.fetch_add(1);
  for (std::size_t k = items.next.fetch_add(1); k < Items::kCount; k = items.next.fetch_add(1)) {
    if (k % 7 == 0) std::this_thread::yield();  // some items take longer
    items.done[k].fetch_add(1);
  }
}

// Every item of every job is done once, and done by the time Run returns,
// whether the helpers are still spinning from the last job, asleep, or
// (with more helpers than processors) not running at all.
TEST(WorkerPoolTest, EveryItemOfEveryJobIsDoneOnceBeforeRunReturns) {
  for (unsigned helpers : {0u, 1u, 3u, 12u}) {
    SCOPED_TRACE(helpers);
    WorkerPool pool(helpers);
    ASSERT_EQ(pool.Parts(), helpers + 1);
    for (int job = 0; job < 500; ++job) {
      Items items;
      pool.Run(&TakeItems, &items);
      for (std::size_t k = 0; k < Items::kCount; ++k) ASSERT_EQ(items.done[k].load(), 1) << "job " << job << " item " << k;
      ASSERT_GE(items.callers.load(), 1);
      ASSERT_LE(items.callers.load(), static_cast<int>(helpers) + 1);
    }
  }
}

// The first thread in waits (a few seconds at most) for a second one.
void WaitForCompany(void* context) noexcept {
  auto& callers = *static_cast<std::atomic<int>*>(context);
  if (callers.fetch_add(1) != 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (callers.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// Helpers do join, also after sleeping between jobs.
TEST(WorkerPoolTest, HelpersJoinAfterSleeping) {
  WorkerPool pool(1);
  for (int job = 0; job < 2; ++job) {
    std::atomic<int> callers{0};
    pool.Run(&WaitForCompany, &callers);
    EXPECT_EQ(callers.load(), 2) << "job " << job;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the helpers' spinning
  }
}

}  // namespace
}  // namespace targetsum
