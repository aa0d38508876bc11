// targetsum-cli: Do It, or with --complete the complete search, from a terminal.
#include <csignal>

#include "cli/Common.h"
#include "cli/DoItCommand.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and is
  // reported like a full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  targetsum::cli::BufferOutputOnce();
  return targetsum::cli::RunCli(argc, argv);
}
