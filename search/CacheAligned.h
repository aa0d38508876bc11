// Vectors whose storage starts on a cache line, so that a block of eight
// words from a multiple of eight is one aligned 64-byte line.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace targetsum {

/// An allocator of storage aligned to 64 bytes.
template <class T>
struct CacheAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheAligned() = default;
  template <class U>
  CacheAligned(const CacheAligned<U>&) noexcept {}
  [[nodiscard]] T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const CacheAligned<U>&) const noexcept {
    return true;
  }
};

/// A std::vector on CacheAligned storage.
template <class T>
using AlignedVector = std::vector<T, CacheAligned<T>>;

}  // namespace targetsum
