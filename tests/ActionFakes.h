// In-memory controls for driving the Do It action in tests.
#pragma once

#include <string>
#include <vector>

#include "action/DoItAction.h"

namespace targetsum::testing_support {

using FakeField = StringField;

// Starts with the summary panel's default caption.
class FakeCaption final : public Caption {
 public:
  void SetCaption(std::string_view text) override { caption_.SetCaption(text); }
  [[nodiscard]] const std::string& text() const { return caption_.text(); }

 private:
  StringCaption caption_{"Panel1"};
};

class RecordingMessages final : public MessageSink {
 public:
  void ShowMessage(std::string_view text) override { shown_.emplace_back(text); }
  [[nodiscard]] const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::vector<std::string> shown_;
};

/// A whole window's worth of controls, with the default contents.
struct FakeWindow {
  VectorLineList data{{"1", "2", "4", "1", "3", "5", "3", "2", "2", "1"}};
  FakeField target{"10"};
  VectorLineList listing{{"Memo2"}};
  VectorLineList trace{{"Memo3"}};
  FakeCaption summary;
  RecordingMessages messages;
  DoItView view{data, target, listing, &trace, summary, messages};
};

}  // namespace targetsum::testing_support
