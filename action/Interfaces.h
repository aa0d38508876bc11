// What the Do It action needs of a front end, apart from line lists.
#pragma once

#include <string>
#include <string_view>

#include "search/LineList.h"

namespace targetsum {

/// A one-line text the user types, such as the Target field.
class TextField {
 public:
  virtual ~TextField() = default;
  [[nodiscard]] virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
};

/// A one-line text the program shows, such as the summary panel.
class Caption {
 public:
  virtual ~Caption() = default;
  virtual void SetCaption(std::string_view text) = 0;
};

/// Shows a message to the user and returns once it has been seen.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};

/// The controls one Do It action reads and writes.
struct DoItView {
  LineList& data;          // the records, tidied in place
  TextField& target;       // the target text, trimmed in place
  LineList& listing;       // Seq and Num of every record, found ones marked
  LineSink* trace;         // trace blocks; null when nobody wants them
  Caption& summary;        // the one-line result
  MessageSink& messages;   // input problems
};

}  // namespace targetsum
