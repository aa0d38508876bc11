#include "search/WorkerPool.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace targetsum {

namespace {

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// A fraction of a millisecond of polling before a helper sleeps: while a
// search runs, the passes of one store follow the last within microseconds.
constexpr int kSpins = 20000;

}  // namespace

WorkerPool::WorkerPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (...) {  // std::system_error, or std::bad_alloc for the thread's state
      break;  // fewer helpers; Run works with any number
    }
  }
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  state_.fetch_add(std::uint64_t{1} << 32, std::memory_order_release);
  state_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::HelpersFor(unsigned most) {
  unsigned threads = std::thread::hardware_concurrency();
#if defined(__linux__)
  // The processors this process may run on (taskset, a container's cpuset),
  // which may be fewer than the machine's.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) threads = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return threads <= 1 ? 0 : std::min(threads - 1, most);
}

void WorkerPool::Run(Job job, void* context) {
  if (threads_.empty()) {
    job(context);
    return;
  }
  job_ = job;
  context_ = context;
  // A new number, open, nobody inside (the last job ended with nobody inside).
  const std::uint64_t number = (state_.load(std::memory_order_relaxed) >> 32) + 1;
  state_.store(number << 32, std::memory_order_release);
  state_.notify_all();
  job(context);
  // Closed: no helper joins from now on; wait for those inside.
  std::uint64_t state = state_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
  while ((state & kInside) != 0) {
    Relax();
    state = state_.load(std::memory_order_acquire);
  }
}

void WorkerPool::Serve() {
  // Job 0 is none (the pool starts closed): a helper that starts late still
  // sees job 1 as new.
  std::uint64_t seen = 0;
  for (;;) {
    std::uint64_t state = state_.load(std::memory_order_acquire);
    for (int spin = 0; (state >> 32) == seen && spin < kSpins; ++spin) {
      Relax();
      state = state_.load(std::memory_order_acquire);
    }
    if ((state >> 32) == seen) {
      state_.wait(state, std::memory_order_acquire);
      continue;
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    seen = state >> 32;
    // Join while the job is open; a closed or newer one is not this one.
    while ((state & kClosed) == 0 && (state >> 32) == seen) {
      if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        job_(context_);
        state_.fetch_sub(1, std::memory_order_release);
        break;
      }
    }
  }
}

}  // namespace targetsum
