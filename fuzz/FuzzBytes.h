// The fuzzer's input read as numbers, for the targets that shape their
// cases from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace targetsum::fuzzing {

/// Reads the fuzzer's bytes as numbers, zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  /// The next `count` bytes (at most 4) as one big-endian number.
  std::uint32_t Next(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | (at_ < size_ ? data_[at_++] : 0);
    return value;
  }
  /// A value in [-range, range], small ones as likely as large ones.
  std::int64_t Signed(std::int64_t range) {
    const std::uint32_t raw = Next(3);
    const std::int64_t magnitude = (raw & 1) != 0 ? (raw >> 2) % 16 : (raw >> 2) % (range + 1);
    return (raw & 2) != 0 ? -magnitude : magnitude;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace targetsum::fuzzing
