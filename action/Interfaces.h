// What the Do It action needs of a front end, apart from line lists.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/LineList.h"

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

/// A text field held in a string, for front ends without widgets.
class StringField final : public TextField {
 public:
  explicit StringField(std::string text = {}) : text_(std::move(text)) {}
  [[nodiscard]] std::string Text() const override { return text_; }
  void SetText(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

/// A caption held in a string.
class StringCaption final : public Caption {
 public:
  explicit StringCaption(std::string text = {}) : text_(std::move(text)) {}
  void SetCaption(std::string_view text) override { text_ = text; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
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
