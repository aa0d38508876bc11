// targetsum-cli: Do It, or with --complete the complete search, from a terminal.
#include "cli/DoItCommand.h"

int main(int argc, char** argv) { return targetsum::cli::RunCli(argc, argv); }
