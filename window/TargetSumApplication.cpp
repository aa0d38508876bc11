#include "window/TargetSumApplication.h"

#include <exception>

#include "window/QtControls.h"

namespace targetsum {

bool TargetSumApplication::notify(QObject* receiver, QEvent* event) {
  QString failure;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("Unexpected failure");
  }
  try {
    MessageBoxes(activeWindow(), MessageBoxes::Kind::kError).ShowMessage(failure.toStdString());
  } catch (...) {
    // Nothing more can be done about a failure to show a failure.
  }
  return false;
}

}  // namespace targetsum
