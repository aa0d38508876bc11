// TargetSum: finds records that add up to a target.
#include <csignal>
#include <exception>
#include <string>

#include "window/QtControls.h"
#include "window/TargetSumApplication.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a save then fails with EFBIG and is
  // reported like a full disk, its temporary file removed, instead of the
  // signal ending the program and losing what was typed.
  std::signal(SIGXFSZ, SIG_IGN);
  targetsum::TargetSumApplication application(argc, argv);
  // Ties the window to its installed desktop entry and icon.
  targetsum::TargetSumApplication::setDesktopFileName(QStringLiteral("org.targetsum.TargetSum"));
  try {
    auto* form1 = new targetsum::TForm1;  // deletes itself when closed
    form1->show();
  } catch (const std::exception& error) {
    // Told, not left to abort the program.
    targetsum::MessageBoxes(nullptr, targetsum::MessageBoxes::Kind::kError)
        .ShowMessage(std::string("TargetSum could not start: ") + error.what());
    return 1;
  }
  return targetsum::TargetSumApplication::exec();
}
