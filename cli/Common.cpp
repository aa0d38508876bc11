#include "cli/Common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace targetsum::cli {

std::optional<std::string> ReadInput(const std::string& file) {
  std::FILE* stream = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    std::fprintf(stderr, "targetsum-cli: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(stream) != 0;
  const int error = errno;
  if (stream != stdin) std::fclose(stream);
  if (failed) {
    std::fprintf(stderr, "targetsum-cli: cannot read %s: %s\n", file.c_str(), std::strerror(error));
    return std::nullopt;
  }
  return text;
}

int RunReportingFailures(int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "targetsum-cli: %s\n", error.what());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "targetsum-cli: unexpected failure\n");
  }
  return kFailureStatus;
}

}  // namespace targetsum::cli
