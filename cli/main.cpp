// targetsum-cli: Do It, or with --complete the complete search, from a terminal.
#include "cli/Common.h"
#include "cli/DoItCommand.h"

int main(int argc, char** argv) {
  targetsum::cli::BufferOutputOnce();
  return targetsum::cli::RunCli(argc, argv);
}
