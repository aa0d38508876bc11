/*
 * Gives every line list a bulk replace and copy built on the virtual calls, edits the in-memory
 * list directly, and cuts a text into lines.
 */
#include "base/LineList.h"

#include <stdexcept>

namespace targetsum {

void LineList::Assign(std::vector<std::string> lines) {
  Clear();
  for (const std::string& line : lines) Add(line);
}

std::vector<std::string> LineList::Lines() const {
  std::vector<std::string> lines;
  const int count = Count();
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(Get(i));
  return lines;
}

std::string VectorLineList::Get(int index) const {
  return lines_.at(static_cast<std::size_t>(index));
}

void VectorLineList::Put(int index, std::string_view text) {
  lines_.at(static_cast<std::size_t>(index)).assign(text);
}

void VectorLineList::Delete(int index) {
  // erase() does no range check of its own, unlike the at() that Get and Put rely on, so the index
  // is tested first.
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  lines_.erase(lines_.begin() + index);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // For "a\n" start becomes 2, the size, so no empty last line is added.
    start = end + 1;
  }
  return lines;
}

}  // namespace targetsum
