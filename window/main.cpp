// TargetSum: finds records that add up to a target.
#include "window/TargetSumApplication.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  targetsum::TargetSumApplication application(argc, argv);
  // Ties the window to its installed desktop entry and icon.
  targetsum::TargetSumApplication::setDesktopFileName(QStringLiteral("org.targetsum.TargetSum"));
  auto* form1 = new targetsum::TForm1;  // deletes itself when closed
  form1->show();
  return targetsum::TargetSumApplication::exec();
}
