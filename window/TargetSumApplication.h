// The application object: the last line of defence for failures in events.
#pragma once

#include <QApplication>

namespace targetsum {

/// Catches a failure that escapes any event handler, so that it never
/// unwinds through Qt; shows it in an error box and keeps running.
class TargetSumApplication final : public QApplication {
 public:
  TargetSumApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace targetsum
