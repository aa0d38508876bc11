// The one place where a failure in an event handler is caught, so that no
// exception ever unwinds through Qt's event loop.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <string_view>

namespace targetsum {

/// What a part of the window needs of the main window it serves.
struct WindowHooks {
  std::function<void(std::string_view)> showMessage;  // a problem with the input, a refused file
  std::function<void(const QString&)> showFailure;    // a failure nobody expected
  std::function<bool()> busy;                         // true while Do It runs
};

/// What the user is told when a handler fails: `outOfMemory` for a failed
/// allocation, the failure's own text for any other std::exception, and
/// `unexpected` for anything else.
struct FailureWording {
  QString outOfMemory;
  QString unexpected;
};

/// The words for a window action that failed, the same in every part of
/// the window: `afterOutOfMemory` says what the lines are left as.
inline FailureWording ActionFailureWording(const QString& afterOutOfMemory) {
  return {QStringLiteral("Out of memory: the action was stopped. ") + afterOutOfMemory,
          QStringLiteral("Unexpected failure: the action was stopped.")};
}

/// ... for an action that changes no line when it fails (an edit, a file
/// that could not be read in whole).
inline FailureWording LinesKeptFailureWording() {
  return ActionFailureWording(QStringLiteral("The lines are as they were."));
}

/// ... for drawing a view's lines, which changes nothing when it fails.
inline FailureWording PaintFailureWording() {
  return {QStringLiteral("Out of memory: some lines could not be drawn."),
          QStringLiteral("Unexpected failure: some lines could not be drawn.")};
}

/// Runs `handler` and hands any failure to `report` in the words of
/// `wording`. Whatever `handler` changed before it failed stays changed;
/// the caller's scope guards put its own state back.
template <typename Handler, typename Report>
void RunGuarded(Handler&& handler, Report&& report, const FailureWording& wording) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    report(wording.outOfMemory);
  } catch (const std::exception& error) {
    report(QString::fromUtf8(error.what()));
  } catch (...) {
    report(wording.unexpected);
  }
}

}  // namespace targetsum
