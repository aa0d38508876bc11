// The whole Do It action on random data text and target text: no crash, no
// hang, and a reported combination that really adds up to the target.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "action/DoItAction.h"
#include "base/IntegerConversion.h"
#include "base/MemoryBudget.h"
#include "base/Text.h"

namespace {

using namespace targetsum;

class Messages final : public MessageSink {
 public:
  void ShowMessage(std::string_view text) override { last_ = text; }
  std::string last_;
};

// Stops a search after a bounded amount of work, so no input hangs.
class StepBudget final : public SearchControl {
 public:
  bool KeepGoing(int, int) override { return --polls_ > 0; }

 private:
  int polls_ = 25;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "action fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  // The first line is the target text, the rest the data text.
  const std::size_t lineEnd = input.find('\n');
  StringField target(input.substr(0, lineEnd));
  VectorLineList data(SplitLines(lineEnd == std::string::npos ? std::string_view() : std::string_view(input).substr(lineEnd + 1)));
  VectorLineList listing;
  VectorLineList trace;
  StringCaption summary;
  Messages messages;
  DoItView view{data, target, listing, &trace, summary, messages};
  CombinationSearch search;
  search.SetMemoryLimit(8u << 20);
  StepBudget budget;
  DoItResult result = DoItResult::kRejected;
  try {
    result = RunDoIt(view, search, &budget);
  } catch (const CapacityError&) {
    return 0;  // refused with a message: the intended answer to a huge target
  }
  if (result == DoItResult::kRejected && messages.last_.empty()) Fail("rejected without a message");
  if (result != DoItResult::kFound) return 0;

  const std::int32_t wanted = *ConvertInteger(target.Text());
  std::int64_t total = 0;
  std::string values;
  for (Seq p : search.ResultSeqs().Items()) {
    if (p < 1 || p > data.Count()) Fail("Seq out of range");
    if (listing.Get(p).back() != '*') Fail("found record not marked");
    total += *ConvertInteger(data.Get(p - 1));
    if (!values.empty()) values += " + ";
    values += data.Get(p - 1);
  }
  if (total != wanted) Fail("marked records do not add up to the target");
  const std::string tail = "     " + target.Text() + " = " + values;
  if (summary.text().size() < tail.size() || summary.text().compare(summary.text().size() - tail.size(), tail.size(), tail) != 0)
    Fail("summary does not match the combination");
  return 0;
}
