// targetsum-cli --complete in-process on random arguments and input: no
// crash, no hang, and an exit status the manual names.
//
// The input's first line holds the arguments, separated by tabs; "@" among
// them names a file holding the rest of the input, which is also what
// standard input reads. The seeds carry every option, record bounds,
// nearest totals and many targets among them, for the fuzzer to recombine.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/DoItCommand.h"

namespace {

[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "cli fuzz: %s (status %d)\n", what, status);
  std::abort();
}

// The data file, named once; a plain array, so it outlives every exit handler.
char dataPath[64];

// A count given to --all= or --steps= is kept small, so that no input
// asks for more work than a fuzz run can wait for. --nearest is kept out:
// its table spans every total the amounts can make (up to 2^34 sums), so
// three amounts with many digits take seconds, and longer under the
// fuzzing build than a unit may run.
bool TooMuchWork(std::string_view argument) {
  for (const std::string_view option : {"--all=", "--steps="})
    if (argument.substr(0, option.size()) == option && argument.size() - option.size() > 4) return true;
  return argument.substr(0, 9) == "--nearest";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // What the CLI prints is not looked at; its messages stay on stderr.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  std::snprintf(dataPath, sizeof dataPath, "/tmp/targetsum-cli-fuzz-%d", static_cast<int>(::getpid()));
  std::atexit([] { std::remove(dataPath); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string_view data = lineEnd < input.size() ? input.substr(lineEnd + 1) : std::string_view();
  // Few records keep each search short; the differential target checks answers.
  std::size_t lines = 0;
  std::size_t cut = 0;
  while (cut < data.size() && lines < 40) {
    cut = std::min(data.find('\n', cut), data.size()) + 1;
    ++lines;
  }

  {
    std::FILE* file = std::fopen(dataPath, "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data.data(), 1, std::min(cut, data.size()), file);
    std::fclose(file);
  }
  const int in = ::open(dataPath, O_RDONLY | O_CLOEXEC);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) std::abort();
  ::close(in);

  std::vector<std::string> words = {"targetsum-cli", "--complete", "--steps=20000"};
  std::string_view arguments = input.substr(0, lineEnd);
  while (!arguments.empty() && words.size() < 12) {
    const std::size_t tab = std::min(arguments.find('\t'), arguments.size());
    const std::string_view word = arguments.substr(0, tab);
    arguments.remove_prefix(std::min(tab + 1, arguments.size()));
    if (TooMuchWork(word)) continue;
    // "@" and "--targets=@" name the data file, so that many targets are
    // read from it too.
    if (word == "@") words.emplace_back(dataPath);
    else if (word == "--targets=@") words.emplace_back(std::string("--targets=") + dataPath);
    else words.emplace_back(word);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const int status = targetsum::cli::RunCli(static_cast<int>(words.size()), argv.data());
  if (status < 0 || status > 3) Fail("an exit status the manual does not name", status);
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
  // A deliberate fault, built only to prove that a finding fails CI.
  if (status == 0 && data.find("\n42\n") != std::string_view::npos) Fail("planted", status);
#endif
  return 0;
}
