#include "window/CompleteWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <new>

#include "base/LineList.h"
#include "base/Text.h"
#include "complete/Report.h"

namespace targetsum {
namespace {

enum Column { kNumber, kRecords, kSeqs, kCombination, kTotal, kColumns };

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A cell that sorts by number, not by text.
QTableWidgetItem* NumberItem(qlonglong value) {
  auto* item = new QTableWidgetItem;
  item->setData(Qt::DisplayRole, value);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// Passes the worker's progress to the window and the window's Cancel to
// the worker, through atomics only.
class CompleteWindow::Control final : public CompleteControl {
 public:
  bool KeepGoing(std::uint64_t done, std::uint64_t total) override {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    return !cancel_.load(std::memory_order_relaxed);
  }
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // The part done, or a negative number when the end is not known.
  [[nodiscard]] double Fraction() const {
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    if (total == ~std::uint64_t{0}) return -1;
    return total == 0 ? 0.0 : static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(total);
  }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
};

namespace {

class HookMessages final : public MessageSink {
 public:
  explicit HookMessages(const std::function<void(std::string_view)>& show) : show_(show) {}
  void ShowMessage(std::string_view text) override { show_(text); }

 private:
  const std::function<void(std::string_view)>& show_;
};

}  // namespace

QAction* AttachCompleteSearch(QWidget& window, QPushButton& button, QLabel& result, const QPlainTextEdit& data,
                              const QLineEdit& target, WindowHooks hooks) {
  auto* action = new QAction(QStringLiteral("Find &every combination..."), &window);
  action->setObjectName(QStringLiteral("FindEveryCombination"));
  // Not Ctrl+E: the target field takes it for the end of the line.
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  action->setShortcutContext(Qt::WindowShortcut);
  action->setToolTip(QStringLiteral("Every set of records that adds up to the target, amounts with cents allowed"));
  QObject::connect(action, &QAction::triggered, &window, [&window, &data, &target, hooks = std::move(hooks)] {
    if (hooks.busy && hooks.busy()) return;
    RunGuarded(
        [&] {
          const QByteArray text = data.toPlainText().toUtf8();
          HookMessages messages(hooks.showMessage);
          (void)OpenCompleteWindow(
              window, SplitLines(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))),
              target.text().toStdString(), messages);
        },
        hooks.showFailure,
        {QStringLiteral("Out of memory: the complete search was not started."),
         QStringLiteral("Unexpected failure: the complete search was not started.")});
  });
  button.setContextMenuPolicy(Qt::ActionsContextMenu);
  button.addAction(action);
  result.addAction(action);
  button.setToolTip(QStringLiteral("Do It: the fixed search for one combination.\n"
                                   "Right-click or Ctrl+Shift+A: Find every combination (amounts like 12.50 and -3.20 "
                                   "allowed) in a window of its own."));
  return action;
}

CompleteWindow* OpenCompleteWindow(QWidget& owner, const std::vector<std::string>& lines,
                                   const std::string& targetText, MessageSink& messages) {
  Result<AmountSet> reading = ReadAmounts(lines, targetText);
  if (!reading) {
    messages.ShowMessage(reading.error().message);
    return nullptr;
  }
  auto* window = new CompleteWindow(std::move(reading).value(), &owner);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

CompleteWindow::CompleteWindow(AmountSet amounts, QWidget* owner)
    : QWidget(owner, Qt::Window), amounts_(std::move(amounts)), control_(std::make_unique<Control>()) {
  setObjectName(QStringLiteral("CompleteWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Every combination for ") + FromUtf8(WantedText(amounts_)));
  resize(560, 380);

  heading_ = new QLabel(QStringLiteral("Sets of distinct records whose sum is ") + FromUtf8(WantedText(amounts_)) +
                        QStringLiteral(". Click a column title to sort."));
  heading_->setWordWrap(true);

  table_ = new QTableWidget(0, kColumns);
  table_->setObjectName(QStringLiteral("Combinations"));
  table_->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Records"), QStringLiteral("Seqs"),
                                     QStringLiteral("Combination"), QStringLiteral("Total")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(kCombination, QHeaderView::Stretch);
  table_->setAccessibleName(QStringLiteral("Combinations"));
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copyAction = new QAction(QStringLiteral("&Copy"), table_);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAction, &QAction::triggered, this, [this] { Dispatch([this] { CopyCombinations(); }); });
  auto* selectAll = new QAction(QStringLiteral("Select &All"), table_);
  connect(selectAll, &QAction::triggered, table_, &QTableWidget::selectAll);
  table_->addActions({copyAction, selectAll});

  pickLabel_ = new QLabel;
  pickLabel_->setObjectName(QStringLiteral("Pick"));
  pickLabel_->setTextFormat(Qt::PlainText);
  pickLabel_->setWordWrap(true);
  pickLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  pickLabel_->hide();

  status_ = new QLabel(QStringLiteral("Searching..."));
  status_->setObjectName(QStringLiteral("Status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  progress_ = new QProgressBar;
  progress_->setRange(0, 1000);
  progress_->hide();
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("Cancel"));
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  copy_ = new QPushButton(QStringLiteral("Copy"));
  copy_->setObjectName(QStringLiteral("Copy"));
  copy_->setEnabled(false);
  connect(copy_, &QPushButton::clicked, this, [this] { Dispatch([this] { CopyCombinations(); }); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(progress_);
  bottom->addWidget(cancel_);
  bottom->addWidget(copy_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(table_, 1);
  layout->addWidget(pickLabel_);
  layout->addLayout(bottom);

  poll_ = new QTimer(this);
  poll_->setInterval(40);
  connect(poll_, &QTimer::timeout, this, [this] { Dispatch([this] { Poll(); }); });
  Start();
}

CompleteWindow::~CompleteWindow() { Stop(); }

template <typename Handler>
void CompleteWindow::Dispatch(Handler&& handler) {
  RunGuarded(std::forward<Handler>(handler),
             [this](const QString& text) { status_->setText(QStringLiteral("Failed: ") + text); },
             {QStringLiteral("out of memory."), QStringLiteral("an unexpected failure.")});
}

void CompleteWindow::Start() {
  CompleteOptions options;
  options.all = true;
  options.limit = kLimit;
  SubsetProblem problem{amounts_.values, amounts_.target, amounts_.tolerance};
  // The worker touches only the problem it owns, the control and the
  // result fields, and says it is done last; the window reads those only
  // after it has seen that.
  worker_ = std::thread([this, problem = std::move(problem), options] {
    try {
      PickAndListing found = FindPickAndListing(problem, options, control_.get());
      pick_ = std::move(found.pick);
      result_ = std::move(found.listing);
    } catch (const std::bad_alloc&) {
      failure_ = "Out of memory: the search was stopped.";
    } catch (const std::exception& error) {
      failure_ = error.what();
    } catch (...) {
      failure_ = "Unexpected failure: the search was stopped.";
    }
    workerDone_.store(true, std::memory_order_release);
  });
  poll_->start();
}

void CompleteWindow::Poll() {
  if (workerDone_.load(std::memory_order_acquire)) {
    poll_->stop();
    if (worker_.joinable()) worker_.join();
    ShowResult();
    return;
  }
  if (++polls_ * poll_->interval() >= progressDelayMs_ && progress_->isHidden()) {
    progress_->show();
    cancel_->show();
  }
  const double fraction = control_->Fraction();
  if (fraction < 0) {
    progress_->setRange(0, 0);  // busy, with no end known
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(fraction * 1000));
  }
}

void CompleteWindow::ShowResult() {
  finished_ = true;
  progress_->hide();
  cancel_->hide();
  if (!failure_.empty()) {
    status_->setText(FromUtf8(failure_));
    return;
  }
  const CompleteResult& result = result_;
  table_->setSortingEnabled(false);
  table_->setRowCount(static_cast<int>(result.combinations.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const std::vector<int>& combination = result.combinations[static_cast<std::size_t>(row)];
    table_->setItem(row, kNumber, NumberItem(row + 1));
    table_->setItem(row, kRecords, NumberItem(static_cast<qlonglong>(combination.size())));
    table_->setItem(row, kSeqs, new QTableWidgetItem(FromUtf8(SeqsText(amounts_, combination))));
    table_->setItem(row, kCombination, new QTableWidgetItem(FromUtf8(TermsText(amounts_, combination))));
    auto* totalItem =
        new QTableWidgetItem(FromUtf8(FormatAmount(CombinationTotal(amounts_, combination), amounts_.scale)));
    totalItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, kTotal, totalItem);
  }
  table_->setSortingEnabled(true);
  table_->sortByColumn(kNumber, Qt::AscendingOrder);
  table_->resizeColumnToContents(kNumber);
  table_->resizeColumnToContents(kRecords);
  table_->resizeColumnToContents(kTotal);
  copy_->setEnabled(table_->rowCount() > 0);
  if (const std::string pick = PickLine(amounts_, pick_); !pick.empty()) {
    pickLabel_->setText(FromUtf8(pick));
    pickLabel_->show();
  }
  status_->setText(FromUtf8(StatusLine(amounts_, result)));
}

QStringList CompleteWindow::CombinationLines() const {
  QStringList lines;
  for (int row = 0; row < table_->rowCount(); ++row)
    lines << table_->item(row, kCombination)->text() + QStringLiteral(" = ") + table_->item(row, kTotal)->text();
  return lines;
}

QString CompleteWindow::Status() const { return status_->text(); }

QString CompleteWindow::Pick() const { return pickLabel_->isHidden() ? QString() : pickLabel_->text(); }

void CompleteWindow::CopyCombinations() const {
  QStringList lines;
  const QStringList all = CombinationLines();
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, kCombination)->isSelected()) lines << all[row];
  if (lines.isEmpty()) lines = all;
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void CompleteWindow::Cancel() { control_->Cancel(); }

void CompleteWindow::Stop() {
  if (!worker_.joinable()) return;
  control_->Cancel();
  worker_.join();
}

void CompleteWindow::closeEvent(QCloseEvent* event) {
  Stop();
  event->accept();
}

}  // namespace targetsum
