// What both modes of targetsum-cli share: reading the records, and
// reporting a failure that escapes a run.
#pragma once

#include <optional>
#include <string>

namespace targetsum::cli {

/// The whole of `file`, or of standard input when it is "-". On failure,
/// says why on standard error and returns nullopt.
[[nodiscard]] std::optional<std::string> ReadInput(const std::string& file);

/// Exit status for an unexpected failure such as running out of memory.
inline constexpr int kFailureStatus = 3;

/// Returns run(argc, argv); a failure that escapes it is said on standard
/// error, after what was printed so far, and gives kFailureStatus.
[[nodiscard]] int RunReportingFailures(int (*run)(int, char**), int argc, char** argv);

}  // namespace targetsum::cli
