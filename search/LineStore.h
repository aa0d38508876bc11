// A line list that keeps its text in one buffer, for outputs of millions
// of lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/LineList.h"

namespace targetsum {

/// Lines held in one character buffer with a small index per line, so that
/// a million trace lines cost little more than their text. Replacing a line
/// with a longer text appends the new text; Compact() drops what is left
/// behind.
class LineStore final : public LineList {
 public:
  [[nodiscard]] int Count() const override { return static_cast<int>(index_.size()); }
  [[nodiscard]] std::string Get(int index) const override { return std::string(View(index)); }
  void Put(int index, std::string_view text) override;
  void Delete(int index) override;
  void Add(std::string_view text) override;
  void Clear() override;

  /// Line `index` without a copy; valid until the store next changes.
  [[nodiscard]] std::string_view View(int index) const {
    const Slot& slot = index_[static_cast<std::size_t>(index)];
    return {text_.data() + slot.offset, slot.length};
  }
  /// Length of the longest line ever held since the last Clear().
  [[nodiscard]] std::size_t LongestLine() const { return longest_; }
  /// Bytes held, text and index together.
  [[nodiscard]] std::uint64_t BytesInUse() const {
    return text_.capacity() + index_.capacity() * sizeof(Slot);
  }
  [[nodiscard]] std::uint64_t RetainedBytes() const override { return BytesInUse(); }
  /// Rises with every change; a view repaints when it moves.
  [[nodiscard]] std::uint64_t Revision() const { return revision_; }

 private:
  struct Slot {
    std::uint64_t offset;
    std::uint32_t length;
  };

  std::string text_;
  std::vector<Slot> index_;
  std::size_t longest_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace targetsum
