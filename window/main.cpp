// TargetSum: finds records that add up to a target.
#include "window/TApplication.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  targetsum::TApplication application(argc, argv);
  auto* form1 = new targetsum::TForm1;  // deletes itself when closed
  form1->show();
  return targetsum::TApplication::exec();
}
