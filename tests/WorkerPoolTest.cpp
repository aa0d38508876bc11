#include "search/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace targetsum {
namespace {

struct Tally {
  std::vector<std::atomic<int>> done = std::vector<std::atomic<int>>(8);
};

void Count(void* context, unsigned part) noexcept { static_cast<Tally*>(context)->done[part].fetch_add(1); }

// Every part of every job runs once, and only the parts asked for, whether
// the helpers are still spinning from the last job or asleep.
TEST(WorkerPoolTest, RunsEachPartOnceAndNoOther) {
  for (unsigned helpers : {0u, 1u, 3u}) {
    SCOPED_TRACE(helpers);
    WorkerPool pool(helpers);
    ASSERT_EQ(pool.Parts(), helpers + 1);
    Tally tally;
    constexpr int kJobs = 2000;
    for (int job = 0; job < kJobs; ++job) pool.Run(pool.Parts(), &Count, &tally);
    pool.Run(1, &Count, &tally);
    pool.Run(pool.Parts() + 5, &Count, &tally);  // more than it has: each of its parts once
    for (unsigned part = 0; part < tally.done.size(); ++part) {
      const int expected = part < pool.Parts() ? kJobs + 1 + (part == 0 ? 1 : 0) : 0;
      EXPECT_EQ(tally.done[part].load(), expected) << "part " << part;
    }
  }
}

}  // namespace
}  // namespace targetsum
