// The complete search's own window: every combination of the records that
// reaches the target, beside the main window and without changing it.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "action/Interfaces.h"
#include "complete/Amounts.h"
#include "complete/Assignment.h"
#include "complete/CompleteSearch.h"
#include "window/EventGuard.h"
#include "window/WorkerThread.h"

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace targetsum {

class CompleteWindow;

/// Adds the way to the complete search to the main window without moving
/// or changing its controls: the action "Find every combination..."
/// (Ctrl+Shift+A) in the context menu of `button` and among the actions of
/// `result` (for its context menu), and a tooltip on `button` naming it.
/// The action reads the lines `records` gives and the text of `target` and opens
/// a CompleteWindow; it writes to none of the window's controls. Returns
/// the action, a child of `window`.
QAction* AttachCompleteSearch(QWidget& window, QPushButton& button, QLabel& result,
                              std::function<std::vector<std::string>()> records, const QLineEdit& target,
                              WindowHooks hooks);

/// Reads `lines` and `targetText` as amounts and, when they are good, opens
/// a CompleteWindow (a separate, non-modal window owned by `owner`) that
/// searches them. A problem with the input is shown through `messages` and
/// opens nothing. Changes nothing the user typed. Returns the window or null.
CompleteWindow* OpenCompleteWindow(QWidget& owner, const std::vector<std::string>& lines,
                                   const std::string& targetText, MessageSink& messages);

/// Lists the combinations of one complete search, sortable by any column
/// (the number of records among them) and copyable, and under the list the
/// one combination the search's rule picks (the fewest records where the
/// size allows). Fields above the list bound the records (fewest, most),
/// set the tolerance and the order (fewest records first by default); a
/// second tab takes a list of targets (pasted or opened) and shows their
/// assignment, no record serving two, as a sortable, copyable table. Each
/// search runs on a worker thread; after a short delay a progress bar and
/// Cancel show. Closing the window cancels the search and waits for it.
class CompleteWindow final : public QWidget {
  Q_OBJECT

 public:
  /// Most combinations the window lists.
  static constexpr std::size_t kLimit = 1000;

  /// Searches `amounts`; `lines` and `targetText` are what they were read
  /// from, read again when the tolerance or the targets change.
  CompleteWindow(AmountSet amounts, std::vector<std::string> lines, std::string targetText, QWidget* owner);
  ~CompleteWindow() override;

  /// True once the search ended (found, none, cancelled, gave up or failed).
  [[nodiscard]] bool Finished() const { return finished_; }
  /// The listed combinations, one text line each ("1(12.50) + 2(-3.20) =
  /// 9.30"), in the current sort order of the list.
  [[nodiscard]] QStringList CombinationLines() const;
  /// The line under the list: what was found, or why nothing was.
  [[nodiscard]] QString Status() const;
  /// The combination the search's rule picks ("Fewest records (2): ..."),
  /// or empty when there is none.
  [[nodiscard]] QString Pick() const;
  /// Asks the running search to stop.
  void Cancel();
  /// Copies the selected combinations, or all of them when none is selected.
  void CopyCombinations() const;
  /// Sets the fields and searches again: records from `least` to `most`
  /// (0: no bound), the tolerance as typed, fewest records first or not.
  void SetSearch(int least, int most, const QString& tolerance, bool fewestFirst);
  /// Assigns the targets, one amount a line, to the records.
  void AssignTargets(const QString& targets);
  /// Puts the text of the file at `path` in the targets' field, read as
  /// data files are; a file that cannot be read, is no regular file or is
  /// no text leaves the field as it was and says why under the assignment.
  void OpenTargets(const QString& path);
  /// The assignment's rows as text lines ("Target 1 (9.30): 1(12.50) +
  /// 2(-3.20) = 9.30", "Left over: ..."), in the table's current order.
  [[nodiscard]] QStringList AssignmentLines() const;
  /// The line under the assignment.
  [[nodiscard]] QString AssignmentStatus() const;
  /// Copies the selected assignment rows, or all of them.
  void CopyAssignment() const;
  /// How long the search runs before the progress bar and Cancel show.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Control;

  void Start();
  void StartJob(std::function<void()> job);
  void Poll();
  void ShowResult();
  void ShowAssignment();
  // Empty the tab's table when its status line says why nothing was
  // found: rows of an earlier search under it would read as its answer.
  void ClearCombinations();
  void ClearAssignment();
  // Copy is offered when the tab shown has rows to copy.
  void UpdateCopy();
  [[nodiscard]] CompleteOptions SearchOptions() const;
  void Refine();
  // Fewest records above Most records (which is not "any").
  [[nodiscard]] bool BoundsExcludeAll() const;
  // The title and the heading: the target and the tolerance searched for.
  void ShowWanted();
  void Stop();
  template <typename Handler>
  void Dispatch(Handler&& handler);

  AmountSet amounts_;
  std::vector<std::string> lines_;
  std::string targetText_;
  QTabWidget* tabs_ = nullptr;
  QSpinBox* least_ = nullptr;
  QSpinBox* most_ = nullptr;
  QLineEdit* tolerance_ = nullptr;
  QComboBox* order_ = nullptr;
  QPlainTextEdit* targets_ = nullptr;
  QTableWidget* assignmentTable_ = nullptr;
  QLabel* assignmentStatus_ = nullptr;
  bool assigning_ = false;
  QLabel* heading_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* pickLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* copy_ = nullptr;
  QTimer* poll_ = nullptr;
  int progressDelayMs_ = 300;
  int polls_ = 0;

  std::string failure_;  // how the last job failed, or empty
  bool finished_ = false;
  // Shared with the worker: it writes these, the window reads them once it
  // has joined it.
  std::unique_ptr<Control> control_;
  CompleteResult pick_;
  CompleteResult result_;
  TargetSet targetSet_;
  AssignmentResult assignment_;
  // Last, so that it is destroyed (and joined) before what the job uses.
  WorkerThread worker_;
};

}  // namespace targetsum
