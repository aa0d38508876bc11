#include "window/SearchRunner.h"

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "window/QtControls.h"

namespace targetsum {
namespace {

// Often enough that the dialog follows the search and a finished search
// shows at once, seldom enough to cost nothing.
constexpr int kTickMs = 20;

QString Label(int record, int records) { return QStringLiteral("Searching: record %1 of %2").arg(record).arg(records); }

}  // namespace

// What the search asks on the worker: whether to go on. It only reads and
// writes atomics shared with the window.
class SearchRunner::Control final : public SearchControl {
 public:
  explicit Control(SearchRunner& runner) : runner_(runner) {}
  [[nodiscard]] bool KeepGoing(int recordsDone, int recordsTotal) override {
    runner_.recordsDone_.store(recordsDone, std::memory_order_relaxed);
    runner_.recordsTotal_.store(recordsTotal, std::memory_order_relaxed);
    if (runner_.pollHook_) runner_.pollHook_();
    return !runner_.CancelRequested();
  }

 private:
  SearchRunner& runner_;
};

SearchRunner::SearchRunner(QWidget& window) : QObject(&window), window_(window) {
  setObjectName(QStringLiteral("SearchRunner"));
  tick_ = new QTimer(this);
  tick_->setInterval(kTickMs);
  connect(tick_, &QTimer::timeout, this, [this] { Tick(); });
}

SearchRunner::~SearchRunner() {
  RequestCancel();
  (void)worker_.Join();  // a failure of a search nobody waits for is of no use
  CloseDialog();
}

void SearchRunner::Start(CombinationSearch& search, std::int32_t target, const LineList& data, TraceModel& trace,
                         Finished finished) {
  cancel_.store(false);
  recordsDone_.store(0);
  recordsTotal_.store(data.Count());
  outcome_ = SearchOutcome::kNotFound;
  finished_ = std::move(finished);
  started_.start();
  // May throw (no thread to be had); then nothing runs and nothing changed
  // but the fields above, which the next Start sets again.
  worker_.Start(
      [this, &search, target, &data, &trace] {
        Control control(*this);
        outcome_ = search.FindCombination(target, data, trace, &control);
      },
      // Wakes the window at once rather than at its next tick; a runner
      // destroyed meanwhile has joined the worker first, and Qt drops
      // what was posted to it.
      [this] { QMetaObject::invokeMethod(this, [this] { Tick(); }, Qt::QueuedConnection); });
  running_ = true;
  tick_->start();
}

// Called by Qt's event loop, which nothing may unwind into. `finished`
// reports its own failures (the window guards it); what else can fail
// here is making the dialog or its label, and then the search goes on
// without them until the next tick tries again.
void SearchRunner::Tick() {
  try {
    Step();
  } catch (...) {
  }
}

void SearchRunner::Step() {
  if (!running_) return;
  if (worker_.Done()) {
    Finish();
    return;
  }
  if (dialog_ == nullptr && started_.elapsed() >= progressDelayMs_) ShowDialog();
  // Cancel in the dialog, or the dialog closed by its title bar.
  if (dialog_ != nullptr && dialog_->wasCanceled()) RequestCancel();
  if (dialog_ != nullptr) {
    const int total = recordsTotal_.load(std::memory_order_relaxed);
    const int done = recordsDone_.load(std::memory_order_relaxed);
    dialog_->setMaximum(total);
    dialog_->setValue(std::min(done, total));
    dialog_->setLabelText(Label(std::min(done + 1, total), total));
  }
}

void SearchRunner::Finish() {
  // The search has ended whatever fails below, so that the window is
  // never left waiting for it: nothing calls Finish again.
  std::exception_ptr failure = worker_.Join();
  running_ = false;
  tick_->stop();
  // Taken before the call, which may start the next search.
  Finished finished = std::move(finished_);
  finished_ = nullptr;
  try {
    CloseDialog();
  } catch (...) {
    // A dialog left on screen does less harm than a window left locked.
  }
  if (finished) finished(outcome_, failure);
}

void SearchRunner::ShowDialog() {
  const int records = recordsTotal_.load(std::memory_order_relaxed);
  // Sized for its widest text, the last record's: sized for the first,
  // "record 262 of 5000" lost a letter at each end.
  // Kept only once shown: a dialog half made when something failed is
  // dropped, and the next tick makes it anew.
  std::unique_ptr<QProgressDialog> dialog(NewProgressDialog(window_, QStringLiteral("SearchProgress"),
                                                            Qt::NonModal, records, Label(records, records)));
  dialog->setFixedSize(dialog->sizeHint());
  dialog->setLabelText(Label(1, records));
  connect(dialog.get(), &QProgressDialog::canceled, this, [this] { RequestCancel(); });
  dialog->show();
  dialog_ = dialog.release();
}

void SearchRunner::CloseDialog() {
  if (dialog_ == nullptr) return;
  QProgressDialog* dialog = dialog_;
  dialog_ = nullptr;
  dialog->disconnect(this);
  dialog->hide();
  dialog->deleteLater();
}

}  // namespace targetsum
