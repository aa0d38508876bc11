// The line lists that the search and the action read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace targetsum {

/// Somewhere lines can be appended to, such as the trace area or a stream.
class LineSink {
 public:
  virtual ~LineSink() = default;

  /// Appends `text` as a new last line.
  virtual void Add(std::string_view text) = 0;

  /// Removes every line.
  virtual void Clear() = 0;

  /// True when the sink keeps what it is given in memory, so that the
  /// search must make sure the machine can hold a trace block before
  /// writing it. A stream that passes lines on returns false.
  [[nodiscard]] virtual bool RetainsText() const { return true; }

  /// Bytes the sink holds now, where it knows them; growing may copy them.
  [[nodiscard]] virtual std::uint64_t RetainedBytes() const { return 0; }
};

/// The lines of a text area, addressed by 0-based index of logical lines.
class LineList : public LineSink {
 public:
  /// Number of lines. An empty area has 0 lines.
  [[nodiscard]] virtual int Count() const = 0;

  /// Text of line `index`, without its line break. Requires 0 <= index < Count().
  [[nodiscard]] virtual std::string Get(int index) const = 0;

  /// Replaces line `index` and leaves the others as they are.
  virtual void Put(int index, std::string_view text) = 0;

  /// Removes line `index`; the lines after it move up one place.
  virtual void Delete(int index) = 0;

  /// Replaces all lines at once. The default clears and adds line by line;
  /// stores that can swap their contents do better.
  virtual void Assign(std::vector<std::string> lines);

  /// Returns every line, in order.
  [[nodiscard]] virtual std::vector<std::string> Lines() const;
};

/// A line list held in memory.
class VectorLineList final : public LineList {
 public:
  VectorLineList() = default;
  explicit VectorLineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  [[nodiscard]] int Count() const override { return static_cast<int>(lines_.size()); }
  [[nodiscard]] std::string Get(int index) const override;
  void Put(int index, std::string_view text) override;
  void Delete(int index) override;
  void Add(std::string_view text) override { lines_.emplace_back(text); }
  void Clear() override { lines_.clear(); }
  void Assign(std::vector<std::string> lines) override { lines_ = std::move(lines); }
  [[nodiscard]] std::vector<std::string> Lines() const override { return lines_; }

  /// The lines, for reading without copies.
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

/// Splits `text` into logical lines at LF. A final line break adds no empty
/// line and an empty text has no lines; a CR before the LF stays in the line.
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

}  // namespace targetsum
