// Replaces the program's allocator, for tests that fail an allocation on
// demand or count the bytes live: include it in one file of a test
// program, which then has its own executable. Every form of new and
// delete is replaced, so that each block goes back the way it came.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// Allocation failures on demand (the n-th allocation of this thread
// throws), and the bytes live on every thread, with their peak.
namespace counting_allocator {
thread_local long allocationsLeft = 0;
thread_local long allocationsMade = 0;
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void Note(long long change) {
  const long long now = liveBytes.fetch_add(change) + change;
  long long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
void* Allocate(std::size_t size, std::size_t alignment) {
  ++allocationsMade;
  if (allocationsLeft > 0 && --allocationsLeft == 0) throw std::bad_alloc();
  const std::size_t head = alignment < 16 ? 16 : alignment;
  void* raw = nullptr;
  if (posix_memalign(&raw, head, size + head) != 0) throw std::bad_alloc();
  char* memory = static_cast<char*>(raw) + head;
  reinterpret_cast<std::size_t*>(memory)[-1] = size;
  reinterpret_cast<std::size_t*>(memory)[-2] = head;
  Note(static_cast<long long>(size));
  return memory;
}
void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* memory = static_cast<char*>(pointer);
  const std::size_t size = reinterpret_cast<std::size_t*>(memory)[-1];
  const std::size_t head = reinterpret_cast<std::size_t*>(memory)[-2];
  Note(-static_cast<long long>(size));
  std::free(memory - head);
}
}  // namespace counting_allocator

namespace counting_allocator {

// Runs `run` with the `failAt`-th allocation of this thread failing;
// true when it ended in that std::bad_alloc.
template <class Run>
bool FailsAtAllocation(long failAt, Run&& run) {
  allocationsLeft = failAt;
  bool failed = false;
  try {
    run();
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  allocationsLeft = 0;
  return failed;
}

}  // namespace counting_allocator

using counting_allocator::Allocate;
using counting_allocator::Free;

void* operator new(std::size_t size) { return Allocate(size, 16); }
void* operator new[](std::size_t size) { return Allocate(size, 16); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 16);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 16);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

