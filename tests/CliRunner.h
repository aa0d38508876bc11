// Runs targetsum-cli as a separate process, for the command line tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace targetsum::testing_support {

/// What one run printed and how it ended.
struct CliRun {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

/// `argument` as one word for the shell, whatever it holds.
inline std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// Runs the CLI with `arguments`, feeding `input` on standard input.
/// `output`, when given, is the shell's redirection of standard output
/// (">/dev/full", ">&-") or a pipe into a command ("| head -c 1"), which
/// then is not captured; a pipe runs with SIGPIPE ignored, as some
/// scripts run, so that a closed pipe shows as a failed write. `setup`,
/// when given, is shell text run first in the same shell ("ulimit -f 8").
inline CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input,
                     const std::string& output = {}, const std::string& setup = {}) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("targetsum-cli-run-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  std::string command = Quote(TARGETSUM_CLI_PATH);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " < " + Quote((dir / "in").string()) + " 2> " + Quote((dir / "err").string());
  const bool piped = !output.empty() && output[0] == '|';
  if (piped) {
    command = "trap '' PIPE; { " + command + "; echo $? > " + Quote((dir / "status").string()) + "; } " + output;
  } else {
    command += " " + (output.empty() ? "> " + Quote((dir / "out").string()) : output);
  }
  if (!setup.empty()) command = setup + "; " + command;
  CliRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (piped) run.status = std::stoi("0" + ReadFile(dir / "status"));
  run.out = ReadFile(dir / "out");
  run.err = ReadFile(dir / "err");
  fs::remove_all(dir);
  return run;
}

/// One row of a table of command lines and what they must print.
struct CliCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

inline void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

/// Runs the row's command line and compares all it printed and its status.
inline void ExpectPrintsAndExits(const CliCase& c) {
  const CliRun run = RunCli(c.arguments, c.input);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

}  // namespace targetsum::testing_support
