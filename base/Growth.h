// Making room in a vector before a change, so that the change itself
// cannot fail halfway, without giving up the vector's geometric growth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace targetsum {

/// Makes room for `extra` more elements in `items`. Where it must grow, it
/// at least doubles the capacity: `reserve(size() + 1)` before every append
/// would allocate exactly that much and copy the whole vector each time, so
/// a million appends would copy half a million million elements. Throws as
/// `reserve` does, leaving `items` as it was.
template <class T, class Allocator>
void ReserveMore(std::vector<T, Allocator>& items, std::size_t extra) {
  const std::size_t needed = items.size() + extra;
  if (needed <= items.capacity()) return;
  items.reserve(std::max(needed, std::min(items.max_size(), 2 * items.capacity())));
}

}  // namespace targetsum
