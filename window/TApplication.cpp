/*
 * Turns an exception that escapes event delivery into an error box, then lets the event loop carry
 * on.
 */
#include "window/TApplication.h"

#include <QMessageBox>

#include <exception>

#include "window/QtControls.h"

namespace targetsum {

bool TApplication::notify(QObject* receiver, QEvent* event) {
  QString failure;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("Unexpected failure");
  }
  // The box runs its own event loop, so notify is re-entered before this call returns.
  QMessageBox::critical(activeWindow(), kProgramName, failure);
  return false;
}

}  // namespace targetsum
