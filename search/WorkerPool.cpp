#include "search/WorkerPool.h"

#include <algorithm>
#include <system_error>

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

// About 50 µs of polling before a helper sleeps: the passes of one store
// follow those of the last within a few microseconds while a search runs.
constexpr int kSpins = 20000;

}  // namespace

WorkerPool::WorkerPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this, i] { Serve(i + 1); });
    } catch (const std::system_error&) {
      break;  // fewer helpers; Run still does every part
    }
  }
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::HelpersFor(unsigned most) {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads <= 1 ? 0 : std::min(threads - 1, most);
}

void WorkerPool::Run(unsigned parts, Job job, void* context) {
  parts = std::min(parts, Parts());
  if (parts <= 1) {
    if (parts == 1) job(context, 0);
    return;
  }
  job_ = job;
  context_ = context;
  parts_ = parts;
  pending_.store(static_cast<unsigned>(threads_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  job(context, 0);
  while (pending_.load(std::memory_order_acquire) != 0) Relax();
}

void WorkerPool::Serve(unsigned index) {
  std::uint64_t seen = 0;
  for (;;) {
    std::uint64_t now = generation_.load(std::memory_order_acquire);
    for (int spin = 0; now == seen && spin < kSpins; ++spin) {
      Relax();
      now = generation_.load(std::memory_order_acquire);
    }
    if (now == seen) {
      generation_.wait(seen, std::memory_order_acquire);
      continue;
    }
    seen = now;
    if (stopping_.load(std::memory_order_relaxed)) return;
    if (index < parts_) job_(context_, index);
    pending_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

}  // namespace targetsum
