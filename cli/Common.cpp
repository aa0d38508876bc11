#include "cli/Common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "action/TextImport.h"
#include "base/Text.h"

namespace targetsum::cli {

WriteFailure::WriteFailure(int error)
    : std::runtime_error(std::string("cannot write the output: ") + std::strerror(error)) {}

std::optional<std::string> ReadInput(const std::string& file) {
  if (file.empty()) {
    // (open would say "No such file or directory" after a blank name.)
    WriteMessage("targetsum-cli: cannot read a file whose name is empty");
    return std::nullopt;
  }
  const bool standardInput = file == "-";
  const std::string name = standardInput ? std::string("standard input") : Escaped(file);
  const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    WriteMessage("targetsum-cli: cannot read " + name + ": " + std::strerror(errno));
    return std::nullopt;
  }
  Result<DecodedText> read = ReadTextFrom(fd);
  if (!standardInput) ::close(fd);
  if (!read) {
    WriteMessage("targetsum-cli: cannot read " + name + ": " + read.error().message);
    return std::nullopt;
  }
  // Line and paragraph separators end lines, as in the window's text areas.
  BreakAtLineSeparators(read->text);
  return std::move(read->text);
}

void BufferOutputOnce() {
  static char buffer[1 << 16];
  static bool done = false;
  if (done) return;
  done = true;
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// The stream keeps no error code of its own, so errno is cleared before
// each call that may fail and read right after it.
void WriteLine(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF)
    throw WriteFailure(errno != 0 ? errno : EIO);
}

void FlushOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw WriteFailure(errno != 0 ? errno : EIO);
}

void WriteMessage(std::string_view text) {
  const std::string shown = Escaped(text);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fputc('\n', stderr);
}

std::string PositionalProblem(const std::vector<std::string>& positional, bool afterDashDash) {
  if (positional.empty()) return "the TARGET is missing";
  if (positional.size() <= 2) return std::string();
  std::string problem = "one TARGET and at most one FILE are taken, not " +
                        Decimal(static_cast<std::int64_t>(positional.size())) + ":";
  bool optionLike = false;
  for (const std::string& word : positional) {
    problem += ' ' + Shown(word);
    optionLike = optionLike || (word.size() > 1 && word[0] == '-');
  }
  if (afterDashDash && optionLike) problem += " (after -- every word is a TARGET or FILE; options go before it)";
  return problem;
}

std::string UnknownOptionProblem(const std::string& argument, Mode mode) {
  // The complete search's options that take a value, as its help names them.
  static constexpr std::pair<std::string_view, std::string_view> kValueOptions[] = {
      {"--all", "=N"},         {"--tolerance", "=X"},      {"--steps", "=N"},
      {"--min-records", "=K"}, {"--max-records", "=K"},    {"--nearest", "=N"},
      {"--targets", "=TARGETS"}, {"--order", "=seq|fewest"}, {"--format", "=text|csv|json"}};
  static constexpr std::string_view kDoItOptions[] = {"--trace", "--stats", "--version"};
  const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
  if (mode == Mode::kComplete) {
    for (const auto& [option, value] : kValueOptions)
      if (argument == option)
        return Shown(argument) + " takes its value after =, as in " + Shown(argument) + std::string(value);
    for (std::string_view option : kDoItOptions)
      if (name == option) return Shown(name) + " is not taken with --complete";
  } else {
    for (const auto& [option, value] : kValueOptions)
      if (name == option) return Shown(name) + " is an option of --complete";
  }
  return "unknown option " + Shown(argument) + " (use -- before a negative target)";
}

int RunReportingFailures(int (*run)(int, char**), int argc, char** argv) {
  std::clearerr(stdout);  // a failed write of an earlier run in this process is not this run's
  try {
    const int status = run(argc, argv);
    // What is still buffered goes out now, so that a failure to write it
    // (a full disk, a closed standard output) is not lost at exit.
    if (status != kFailureStatus) FlushOutput();
    return status;
  } catch (const std::bad_alloc&) {
    // Its what() is the library's own word for it, not the user's.
    std::fflush(stdout);
    WriteMessage("targetsum-cli: out of memory");
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteMessage(std::string("targetsum-cli: ") + error.what());
  } catch (...) {
    std::fflush(stdout);
    WriteMessage("targetsum-cli: unexpected failure");
  }
  return kFailureStatus;
}

}  // namespace targetsum::cli
