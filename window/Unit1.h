// The main window: the input, listing and trace areas, the target and the
// Do It button.
#pragma once

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "action/Interfaces.h"
#include "action/DoItAction.h"
#include "search/CombinationSearch.h"
#include "search/TraceModel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace targetsum {

class LineView;
class PlainTextLines;
class LineEditField;
class LabelCaption;
class MessageBoxes;
class SearchRunner;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  /// Makes the window and its search. Throws where they cannot be made
  /// (out of memory), leaving nothing behind.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  /// Where input problems are shown; null restores the message boxes.
  void SetMessageSink(MessageSink* sink);
  /// Where failures that escape an action are shown; null restores the error box.
  void SetFailureSink(MessageSink* sink);
  /// How long a search runs before the progress dialog appears.
  void SetProgressDelay(int milliseconds);
  /// True while Do It's search runs on its worker.
  [[nodiscard]] bool Running() const;
  /// Called on the search's worker each time it asks whether to go on;
  /// tests use it to make a search last. Null removes it.
  void SetSearchPollHook(std::function<void()> hook);
  /// True once the running search was asked to stop. Safe from any thread.
  [[nodiscard]] bool CancelRequested() const;
  /// Replaces the machine's free memory figure for the searches (0
  /// restores it). False, changing nothing, while a search runs: the
  /// search belongs to its worker then.
  [[nodiscard]] bool SetMemoryLimit(std::uint64_t bytes);
  /// The search object the window owns, for inspection.
  [[nodiscard]] const CombinationSearch* Search() const { return search_.get(); }

  /// Shows a failure that escaped an event handler, and carries on.
  void ShowFailure(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void Button1Click();
  // Shows the outcome of the search Button1Click started, or its failure.
  void FinishDoIt(SearchOutcome outcome, std::exception_ptr failure);
  // Makes the records and the target read-only while a search runs.
  void SetInputLocked(bool locked);

  void CreateControls();
  void DescribeControls();
  void SetFonts();
  void FitListing();
  void FitTargetDigits();
  void FitLabels();
  void SetDefaults();
  void SetTabOrder();
  void ConnectEvents();
  void RefreshOutputs();
  void CloseIfAsked();
  // Runs an event handler; a failure that escapes it is shown, never
  // passed on into Qt's event loop.
  template <typename Handler>
  void Dispatch(Handler&& handler);

  QLabel* Label2 = nullptr;
  QLabel* Label5 = nullptr;
  LineView* Memo1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  LineView* Memo2 = nullptr;
  QPushButton* Button1 = nullptr;
  LineView* Memo3 = nullptr;
  QLabel* Panel1 = nullptr;

  std::unique_ptr<CombinationSearch> search_;
  std::unique_ptr<PlainTextLines> dataLines_;
  std::unique_ptr<LineEditField> targetField_;
  std::unique_ptr<LabelCaption> summary_;
  std::unique_ptr<MessageBoxes> messageBoxes_;
  std::unique_ptr<MessageBoxes> errorBoxes_;
  MessageSink* messages_ = nullptr;
  MessageSink* failures_ = nullptr;
  SearchRunner* runner_ = nullptr;  // a child of the window
  // What the running search was started with, and the trace it writes;
  // the window shows the trace once the search has ended.
  std::optional<CheckedDoIt> checked_;
  std::shared_ptr<TraceModel> pendingTrace_;
  bool closeRequested_ = false;
};

}  // namespace targetsum
