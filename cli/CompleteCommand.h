// targetsum-cli --complete: the complete search from a terminal.
#pragma once

#include <string>

namespace targetsum {

/// True when the command line asks for the complete search: --complete
/// before any "--".
[[nodiscard]] bool IsCompleteCommand(int argc, char** argv);

/// The complete search's help: its usage lines, what it does, every option
/// and the exit status, as `targetsum-cli --complete --help` prints it.
[[nodiscard]] std::string CompleteHelpText();

/// Two lines for the plain --help that point to the complete search.
[[nodiscard]] const char* CompleteHelpPointer();

/// Runs `targetsum-cli --complete ...` and returns the exit status: 0 found,
/// 1 none exists, 2 bad input or usage, 3 an unexpected failure (or the
/// search gave up). Catches everything; messages go to standard error.
[[nodiscard]] int RunCompleteCommand(int argc, char** argv);

}  // namespace targetsum
