// A line list that keeps its text in one buffer, for outputs of millions
// of lines.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <span>
#include <vector>

#include "base/LineList.h"

namespace targetsum {

/// Lines held in large character chunks with a small index per line, so
/// that a million trace lines cost little more than their text and adding
/// one never copies what is already held. Replacing a line with a longer
/// text appends the new text and leaves the old bytes unused until Clear().
/// A line of 4 GB or more, or a line past INT_MAX lines, is refused with
/// std::length_error, the lines left as they were.
class LineStore final : public LineList {
 public:
  [[nodiscard]] int Count() const override { return static_cast<int>(count_); }
  [[nodiscard]] std::string Get(int index) const override { return std::string(View(index)); }
  void Put(int index, std::string_view text) override;
  void Delete(int index) override;
  void Add(std::string_view text) override;
  void Clear() override;

  /// Replaces the `count` lines from `first` by `lines`, moving the lines
  /// after them once, so that an edit of one line among a million costs a
  /// move of the index, not of the text. Throws std::out_of_range for a
  /// range outside the lines; a failure to allocate leaves the lines as
  /// they were.
  void Splice(int first, int count, std::span<const std::string_view> lines);

  /// Line `index` without a copy; valid until the store next changes.
  [[nodiscard]] std::string_view View(int index) const {
    const Slot& slot = SlotAt(static_cast<std::size_t>(index));
    return {chunks_[slot.chunk].data() + slot.offset, slot.length};
  }
  /// How many times the store was cleared; a view compares it to know that
  /// what it showed is gone.
  [[nodiscard]] std::uint64_t Clears() const { return clears_; }
  /// Length of the longest line ever held since the last Clear().
  [[nodiscard]] std::size_t LongestLine() const { return longest_; }
  /// Bytes held, text and index together.
  [[nodiscard]] std::uint64_t BytesInUse() const { return chunkBytes_ + slotPages_.size() * kSlotPage * sizeof(Slot); }
  [[nodiscard]] std::uint64_t RetainedBytes() const override { return BytesInUse(); }

 private:
  struct Slot {
    std::uint32_t chunk;
    std::uint32_t offset;
    std::uint32_t length;
  };
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  // Count() is an int.
  static constexpr std::size_t kMostLines = INT_MAX;
  static constexpr const char* kTooManyLines = "More than 2,147,483,647 lines cannot be held.";

  // Copies `text` into the last chunk, starting a new one when it is full.
  Slot Store(std::string_view text);

  std::vector<std::string> chunks_;
  std::size_t usedChunks_ = 0;
  std::uint64_t chunkBytes_ = 0;
  // The index grows in pages, so that adding a line never copies it.
  static constexpr std::size_t kSlotPageBits = 16;
  static constexpr std::size_t kSlotPage = std::size_t{1} << kSlotPageBits;
  [[nodiscard]] const Slot& SlotAt(std::size_t index) const {
    return slotPages_[index >> kSlotPageBits][index & (kSlotPage - 1)];
  }
  Slot& SlotAt(std::size_t index) { return slotPages_[index >> kSlotPageBits][index & (kSlotPage - 1)]; }
  std::vector<std::unique_ptr<Slot[]>> slotPages_;
  std::size_t count_ = 0;
  std::size_t longest_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace targetsum
