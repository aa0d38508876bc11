// The whole of targetsum-cli as a function, so that tests and fuzz targets
// can run it in the same process.
#pragma once

namespace targetsum::cli {

/// Runs targetsum-cli with `argv` (the complete search for --complete, Do
/// It otherwise) and returns its exit status; reads the data from the file
/// named or from standard input, writes to standard output and error.
/// Catches everything, so it may be called again.
[[nodiscard]] int RunCli(int argc, char** argv);

}  // namespace targetsum::cli
