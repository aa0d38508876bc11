// targetsum-cli without --complete: the Do It action from a terminal.
//
//   targetsum-cli [--trace] [--stats] [--] TARGET [FILE]
//
// Exit status: 0 found, 1 none found, 2 bad input or command line,
// 3 an unexpected failure such as running out of memory, or output that
// could not be written.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/DoItCommand.h"

#include "action/DoItAction.h"
#include "cli/CompleteCommand.h"
#include "cli/Common.h"
#include "base/Text.h"

namespace {

using namespace targetsum;

constexpr const char* kUsage = "usage: targetsum-cli [--trace] [--stats] [--] TARGET [FILE]";

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kBadInput = 2;

// Passes every trace line the model renders straight on to standard
// output. The first write that fails throws, which ends the writing there.
class StreamSink final : public LineSink {
 public:
  void Add(std::string_view text) override { cli::WriteLine(text); }
  void Clear() override {}
  [[nodiscard]] bool RetainsText() const override { return false; }
};

// Runs the search with the trace kept as a model and writes the model's
// lines, so that memory follows the table's stores, not the trace's lines
// (a target in the millions has millions of lines a block). A search that
// fails part way writes the blocks before the failure, then passes it on.
SearchOutcome SearchWritingTrace(CombinationSearch& search, const CheckedDoIt& checked, const LineList& data) {
  TraceModel model;
  StreamSink sink;
  SearchOutcome outcome = SearchOutcome::kNotFound;
  try {
    outcome = search.FindCombination(checked.target, data, model);
  } catch (...) {
    model.WriteTo(sink);
    throw;
  }
  model.WriteTo(sink);
  return outcome;
}

class StderrMessages final : public MessageSink {
 public:
  void ShowMessage(std::string_view text) override { cli::WriteMessage(text); }
};

struct Options {
  bool trace = false;
  bool stats = false;
  bool version = false;
  std::string target;
  std::string file = "-";
};

// Says what is wrong with the command line, and the usage; returns false.
[[nodiscard]] bool UsageError(const std::string& problem) {
  cli::WriteMessage("targetsum-cli: " + problem);
  cli::WriteMessage(kUsage);
  return false;
}

// Returns false after printing why the command line is wrong.
[[nodiscard]] bool ParseArguments(int argc, char** argv, Options& options, bool& help) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--help") {
      help = true;
      return true;
    } else if (!optionsEnded && argument == "--version") {
      options.version = true;
      return true;
    } else if (!optionsEnded && argument == "--trace") {
      options.trace = true;
    } else if (!optionsEnded && argument == "--stats") {
      options.stats = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      return UsageError(cli::UnknownOptionProblem(argument, cli::Mode::kDoIt));
    } else {
      positional.push_back(argument);
    }
  }
  const std::string problem = cli::PositionalProblem(positional, optionsEnded);
  if (!problem.empty()) return UsageError(problem);
  options.target = std::move(positional.front());
  if (positional.size() == 2) options.file = std::move(positional.back());
  return true;
}

[[nodiscard]] int Run(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseArguments(argc, argv, options, help)) return kBadInput;
  if (options.version) {
    std::printf("targetsum-cli %s\n", TARGETSUM_VERSION);
    return kFound;
  }
  if (help) {
    std::printf("%s\n\n"
                "Looks for records in FILE (one whole number a line; standard input when\n"
                "FILE is absent or -) that add up to TARGET, as the window's Do It does.\n"
                "FILE is read as the window reads one: UTF-8 or Latin-1, any line ends, at\n"
                "most 100 MB, no NUL bytes.\n\n"
                "  --trace    first print the working table after every record tried\n"
                "  --stats    print the search's step counts and time to standard error\n"
                "  --version  print the program's version\n"
                "%s\n"
                "Exit status: 0 found, 1 none found, 2 bad input, 3 unexpected failure\n"
                "or output that could not be written.\n",
                kUsage, CompleteHelpPointer());
    return kFound;
  }
  std::optional<std::string> input = cli::ReadInput(options.file);
  if (!input) return kBadInput;
  std::string& text = *input;

  VectorLineList data(SplitLines(text));
  text = std::string();
  StringField target(options.target);
  VectorLineList listing;
  StringCaption summary;
  StderrMessages messages;
  DoItView view{data, target, listing, nullptr, summary, messages};
  CombinationSearch search;

  const std::optional<CheckedDoIt> checked = CheckAndList(view);
  if (!checked) return kBadInput;
  const SearchOutcome outcome = options.trace ? SearchWritingTrace(search, *checked, data)
                                              : search.FindCombination(checked->target, data, nullptr);
  const DoItResult result = PresentOutcome(view, *checked, outcome, search.ResultSeqs());
  if (options.stats) {
    const SearchStats& stats = search.Stats();
    std::fprintf(stderr, "steps: %llu, skipped: %llu, loop steps: %llu, time: %.6f s\n",
                 static_cast<unsigned long long>(stats.calls), static_cast<unsigned long long>(stats.skipped),
                 static_cast<unsigned long long>(stats.loopSteps), stats.seconds);
    std::fprintf(stderr, "stores: %llu, time per store: %.3f us\n", static_cast<unsigned long long>(stats.stores),
                 stats.stores == 0 ? 0.0 : stats.seconds * 1e6 / static_cast<double>(stats.stores));
    if (stats.hotLoops)
      std::fprintf(stderr,
                   "hot loops: %llu bytes and %llu for the heaps, queued: %llu, tested: %llu, heated: %llu, "
                   "spread tests: %llu, cooled: %llu\n",
                   static_cast<unsigned long long>(stats.hotBytes), static_cast<unsigned long long>(stats.hot.heapBytes),
                   static_cast<unsigned long long>(stats.hot.pushed),
                   static_cast<unsigned long long>(stats.hot.tested), static_cast<unsigned long long>(stats.hot.heated),
                   static_cast<unsigned long long>(stats.hot.spreadTests),
                   static_cast<unsigned long long>(stats.hot.cooled));
    else
      std::fprintf(stderr, "quiet loops (hot loops would need %llu bytes)\n",
                   static_cast<unsigned long long>(stats.hotBytes));
  }
  // Statistics that could not be written fail the run, after the listing,
  // which standard output may still take.
  const bool statsLost = options.stats && std::ferror(stderr) != 0;
  for (const std::string& line : listing.lines()) cli::WriteLine(line);
  cli::WriteLine(summary.text());
  cli::FlushOutput();
  if (statsLost) return cli::kFailureStatus;
  return result == DoItResult::kFound ? kFound : kNotFound;
}

}  // namespace

namespace targetsum::cli {

int RunCli(int argc, char** argv) {
  if (IsCompleteCommand(argc, argv)) return RunCompleteCommand(argc, argv);
  return RunReportingFailures(Run, argc, argv);
}

}  // namespace targetsum::cli
