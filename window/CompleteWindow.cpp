/*
 * Searches for sets of records that add up to one target, or assigns records to many targets, on a
 * worker thread, and shows the outcome in sortable tables on two tabs. Both kinds of job go
 * through StartJob and share one worker, so a new job ends the one before. A timer calls Poll,
 * which joins the finished worker and fills the table of that job's tab. The job writes the result
 * fields, and the window reads them only after the join; progress and cancelling pass through
 * Control meanwhile.
 */
#include "window/CompleteWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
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

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "action/TextImport.h"
#include "base/LineList.h"
#include "base/Text.h"
#include "complete/Report.h"
#include "window/RowFitter.h"
#include "window/Wording.h"

namespace targetsum {
namespace {

// The order must match the header labels set in the constructor; the last name gives the number of
// columns. The same holds for the assignment's columns.
enum Column { kNumber, kRecords, kSeqs, kCombination, kTotal, kColumns };
enum AssignmentColumn { kLine, kTarget, kTargetRecords, kTargetSeqs, kTargetCombination, kTargetTotal, kStatus,
                        kAssignmentColumns };

// The size goes along, so a NUL inside the text does not cut it short.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A cell that sorts by number, not by text.
QTableWidgetItem* NumberItem(qlonglong value) {
  auto* item = new QTableWidgetItem;
  // Stored as a number, the value is also compared as one by the item's own operator<: 9 comes
  // before 10, where text would put 10 first.
  item->setData(Qt::DisplayRole, value);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// A cell shown as text that sorts by numbers: an amount by its value, a
// list of Seqs by its Seqs in turn (1 36 63 before 1 36 145), where text
// put -3.20 after -2.95 and 15.00 after 135.40. A cell without a key (an
// unmatched target's total) comes first.
class KeyedItem final : public QTableWidgetItem {
 public:
  KeyedItem(const QString& text, std::vector<qlonglong> key, bool alignRight = false)
      : QTableWidgetItem(text), key_(std::move(key)) {
    if (alignRight) setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // Vectors compare element by element, and the start of a longer list comes before it: {1, 36}
  // precedes {1, 36, 63}, and an empty key precedes any other. A cell of another type is compared
  // by its plain data.
  bool operator<(const QTableWidgetItem& other) const override {
    const auto* keyed = dynamic_cast<const KeyedItem*>(&other);
    return keyed != nullptr ? key_ < keyed->key_ : QTableWidgetItem::operator<(other);
  }

 private:
  std::vector<qlonglong> key_;
};

// The key is the integer the text was formatted from. Amounts in one table share one scale, so the
// integers order as the amounts do.
QTableWidgetItem* AmountItem(const std::string& text, std::int64_t value) {
  return new KeyedItem(FromUtf8(text), {static_cast<qlonglong>(value)}, true);
}

// A combination holds indexes into the set, not Seqs, so each is looked up for the key. The key
// keeps the combination's order.
QTableWidgetItem* SeqsItem(const AmountSet& set, const std::vector<int>& combination) {
  std::vector<qlonglong> seqs;
  for (int i : combination) seqs.push_back(set.seqs[static_cast<std::size_t>(i)]);
  return new KeyedItem(FromUtf8(SeqsText(set, combination)), std::move(seqs));
}

// The assignment's line column: targets by their line, the records left
// over after them in their order, whatever the column shows.
const QString kBoundsExcludeAll =
    QStringLiteral("Fewest records is above Most records: no combination could keep both.");

// The most lines a targets file opened into the targets field may have.
constexpr std::size_t kMostTargetLines = 100000;

// Where an assignment row keeps its line for Copy.
constexpr int kCopyLineRole = Qt::UserRole + 1;

// The sort key lies under UserRole, apart from the text, so that a record left over can show a
// blank line cell and still have its place after the targets.
class LineItem final : public QTableWidgetItem {
 public:
  LineItem(qlonglong key, const QString& text) : QTableWidgetItem(text) {
    setData(Qt::UserRole, key);
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // Both cells must carry a key under UserRole; ShowAssignment puts a LineItem in this column of
  // each row, so they do.
  bool operator<(const QTableWidgetItem& other) const override {
    return data(Qt::UserRole).toLongLong() < other.data(Qt::UserRole).toLongLong();
  }
};

// What the status line says of a job that failed.
std::string FailureText(const std::exception_ptr& failure) {
  // Rethrowing is the way to learn the exception's type, and the pointer must not be null.
  // bad_alloc is caught first because it derives from std::exception, whose handler would
  // otherwise take it.
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Out of memory: the search was stopped.";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unexpected failure: the search was stopped.";
  }
}

}  // namespace

// Passes the worker's progress to the window and the window's Cancel to
// the worker, through atomics only.
class CompleteWindow::Control final : public CompleteControl {
 public:
  // Called by the job on the worker's thread. Relaxed order is enough, as no other data is handed
  // over through these atomics: the results reach the window through the join.
  bool KeepGoing(std::uint64_t done, std::uint64_t total) override {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    return !cancel_.load(std::memory_order_relaxed);
  }
  // The flag is never lowered again, which is why StartJob makes a new Control for each job.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // The part done, or a negative number when the end is not known.
  [[nodiscard]] double Fraction() const {
    // A total of all ones means that the end is not known, and 0 that nothing was reported yet,
    // which must not become a division by zero. Otherwise 30 of 120 gives 0.25.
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

// Lets a plain function serve as a MessageSink. It holds the function by reference and so must not
// outlive it; below it lives for one call, inside the handler that owns the hooks.
class HookMessages final : public MessageSink {
 public:
  explicit HookMessages(const std::function<void(std::string_view)>& show) : show_(show) {}
  void ShowMessage(std::string_view text) override { show_(text); }

 private:
  const std::function<void(std::string_view)>& show_;
};

}  // namespace

// Makes one action and offers it on the button and the result label. The records callback is
// called anew at each trigger, so the search takes the records of that moment. The target field is
// captured by reference and must live as long as the action can be triggered.
QAction* AttachCompleteSearch(QWidget& window, QPushButton& button, QLabel& result,
                              std::function<std::vector<std::string>()> records, const QLineEdit& target,
                              WindowHooks hooks) {
  auto* action = new QAction(QStringLiteral("Find &every combination..."), &window);
  action->setObjectName(QStringLiteral("FindEveryCombination"));
  // Not Ctrl+E: the target field takes it for the end of the line.
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  action->setShortcutContext(Qt::WindowShortcut);
  action->setToolTip(QStringLiteral("Every set of records that adds up to the target, amounts with cents allowed"));
  QObject::connect(action, &QAction::triggered, &window,
                   [&window, records = std::move(records), &target, hooks = std::move(hooks)] {
    // The busy hook may be left empty; when it is set and says yes, the trigger does nothing.
    if (hooks.busy && hooks.busy()) return;
    // Reading the records and building the window can throw, and Qt does not support exceptions
    // that pass out of a slot.
    RunGuarded(
        [&] {
          HookMessages messages(hooks.showMessage);
          (void)OpenCompleteWindow(window, records(), target.text().toStdString(), messages);
        },
        hooks.showFailure,
        {QStringLiteral("Out of memory: the complete search was not started."),
         QStringLiteral("Unexpected failure: the complete search was not started.")});
  });
  // With this policy a right click lists the widget's own actions, so adding the action is all the
  // menu needs.
  button.setContextMenuPolicy(Qt::ActionsContextMenu);
  button.addAction(action);
  result.addAction(action);
  button.setToolTip(QStringLiteral("Do It: the fixed search for one combination.\n"
                                   "Right-click or Ctrl+Shift+A: Find every combination (amounts like 12.50 and -3.20 "
                                   "allowed) in a window of its own."));
  return action;
}

// Reads the amounts before making a window, so input that cannot be read ends in a message and a
// null pointer, with no empty window. The window deletes itself when closed, so the pointer
// returned is good only until then.
CompleteWindow* OpenCompleteWindow(QWidget& owner, const std::vector<std::string>& lines,
                                   const std::string& targetText, MessageSink& messages) {
  Result<AmountSet> reading = ReadAmounts(lines, targetText);
  if (!reading) {
    messages.ShowMessage(reading.error().message);
    return nullptr;
  }
  auto* window = new CompleteWindow(std::move(reading).value(), lines, targetText, &owner);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// The lines and the target text are kept beside the amounts read from them, because Refine reads
// them again with the tolerance typed in.
CompleteWindow::CompleteWindow(AmountSet amounts, std::vector<std::string> lines, std::string targetText,
                               QWidget* owner)
    : QWidget(owner, Qt::Window),
      amounts_(std::move(amounts)),
      lines_(std::move(lines)),
      targetText_(std::move(targetText)),
      control_(std::make_unique<Control>()) {
  setObjectName(QStringLiteral("CompleteWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 460);

  // What to search for: record bounds, tolerance and order.
  least_ = new QSpinBox;
  least_->setObjectName(QStringLiteral("FewestRecords"));
  least_->setRange(0, 999999);
  // Shown in place of the lowest value, 0, which sets no lower bound. In the other box 0 means no
  // upper bound, which SearchOptions turns into SIZE_MAX.
  least_->setSpecialValueText(QStringLiteral("any"));
  least_->setAccessibleName(QStringLiteral("Fewest records"));
  most_ = new QSpinBox;
  most_->setObjectName(QStringLiteral("MostRecords"));
  most_->setRange(0, 999999);
  most_->setSpecialValueText(QStringLiteral("any"));
  most_->setAccessibleName(QStringLiteral("Most records"));
  tolerance_ = new QLineEdit;
  tolerance_->setObjectName(QStringLiteral("Tolerance"));
  tolerance_->setPlaceholderText(QStringLiteral("0"));
  tolerance_->setMinimumWidth(90);
  tolerance_->setAccessibleName(QStringLiteral("Tolerance"));
  // Refine takes the tolerance from this field alone, so one that came with the amounts must stand
  // here or the next search would lose it.
  if (amounts_.tolerance != 0) tolerance_->setText(FromUtf8(FormatAmount(amounts_.tolerance, amounts_.scale)));
  order_ = new QComboBox;
  order_->setObjectName(QStringLiteral("Order"));
  // SearchOptions and SetSearch go by these positions: 0 is fewest first, 1 is by Seq.
  order_->addItems({QStringLiteral("Fewest records first"), QStringLiteral("By Seq")});
  order_->setAccessibleName(QStringLiteral("Order"));
  auto* search = new QPushButton(QStringLiteral("&Search"));
  search->setObjectName(QStringLiteral("Search"));
  connect(search, &QPushButton::clicked, this, [this] { Dispatch([this] { Refine(); }); });
  connect(tolerance_, &QLineEdit::returnPressed, this, [this] { Dispatch([this] { Refine(); }); });
  auto* fields = new QHBoxLayout;
  // The buddy lets the mnemonic in a label, such as the T of Tolerance, move the focus to its
  // field.
  auto addField = [&](const QString& label, QWidget* field) {
    auto* text = new QLabel(label);
    text->setBuddy(field);
    fields->addWidget(text);
    fields->addWidget(field);
  };
  addField(QStringLiteral("Fe&west records:"), least_);
  addField(QStringLiteral("&Most:"), most_);
  addField(QStringLiteral("&Tolerance:"), tolerance_);
  fields->addWidget(order_);
  fields->addWidget(search);

  heading_ = new QLabel;
  heading_->setWordWrap(true);
  // Writes into heading_, so the label must exist by now.
  ShowWanted();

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
  // A combination of many records wraps and its row grows to show it whole.
  new RowFitter(*table_, [this](const QString& text) { status_->setText(text); });
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copyAction = new QAction(QStringLiteral("&Copy"), table_);
  copyAction->setShortcut(QKeySequence::Copy);
  // Both tables have an action on the Copy key. Bound to its widget, each answers only while its
  // own table has the focus, and the two do not clash.
  copyAction->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAction, &QAction::triggered, this, [this] { Dispatch([this] { CopyCombinations(); }); });
  auto* selectAll = new QAction(SelectAllText(), table_);
  connect(selectAll, &QAction::triggered, table_, &QTableWidget::selectAll);
  table_->addActions({copyAction, selectAll});

  pickLabel_ = new QLabel;
  pickLabel_->setObjectName(QStringLiteral("Pick"));
  // Left to guess the format, a label could take text that looks like markup for rich text.
  pickLabel_->setTextFormat(Qt::PlainText);
  pickLabel_->setWordWrap(true);
  pickLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  pickLabel_->hide();

  status_ = new QLabel(SearchingText());
  status_->setObjectName(QStringLiteral("Status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  progress_ = new QProgressBar;
  // A thousand steps, to fit the fraction times 1000 that Poll sets.
  progress_->setRange(0, 1000);
  progress_->hide();
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("Cancel"));
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  copy_ = new QPushButton(QStringLiteral("Copy"));
  copy_->setObjectName(QStringLiteral("Copy"));
  copy_->setEnabled(false);
  connect(copy_, &QPushButton::clicked, this, [this] {
    Dispatch([this] {
      if (tabs_->currentIndex() == 1) CopyAssignment();
      else CopyCombinations();
    });
  });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(progress_);
  bottom->addWidget(cancel_);
  bottom->addWidget(copy_);
  auto* one = new QWidget;
  auto* oneLayout = new QVBoxLayout(one);
  oneLayout->setContentsMargins(0, 0, 0, 0);
  oneLayout->addWidget(heading_);
  oneLayout->addWidget(table_, 1);
  oneLayout->addWidget(pickLabel_);

  // Many targets: pasted or opened, and their assignment.
  auto* many = new QWidget;
  auto* manyLayout = new QVBoxLayout(many);
  manyLayout->setContentsMargins(0, 0, 0, 0);
  targets_ = new QPlainTextEdit;
  targets_->setObjectName(QStringLiteral("Targets"));
  targets_->setPlaceholderText(QStringLiteral("One target a line, for example the payments of a statement"));
  targets_->setAccessibleName(QStringLiteral("Targets"));
  targets_->setMaximumHeight(110);
  auto* open = new QPushButton(QStringLiteral("&Open..."));
  open->setObjectName(QStringLiteral("OpenTargets"));
  connect(open, &QPushButton::clicked, this, [this] {
    Dispatch([this] {
      const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open targets"));
      // The name is empty when the file dialog was cancelled.
      if (!name.isEmpty()) OpenTargets(name);
    });
  });
  auto* assign = new QPushButton(QStringLiteral("&Assign"));
  assign->setObjectName(QStringLiteral("Assign"));
  connect(assign, &QPushButton::clicked, this, [this] { Dispatch([this] { AssignTargets(targets_->toPlainText()); }); });
  auto* manyButtons = new QHBoxLayout;
  manyButtons->addWidget(open);
  manyButtons->addWidget(assign);
  manyButtons->addStretch(1);
  assignmentTable_ = new QTableWidget(0, kAssignmentColumns);
  assignmentTable_->setObjectName(QStringLiteral("Assignment"));
  assignmentTable_->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Target"),
                                               QStringLiteral("Records"), QStringLiteral("Seqs"),
                                               QStringLiteral("Combination"), QStringLiteral("Total"),
                                               QStringLiteral("Status")});
  assignmentTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  assignmentTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  assignmentTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  assignmentTable_->verticalHeader()->hide();
  assignmentTable_->horizontalHeader()->setSectionResizeMode(kTargetCombination, QHeaderView::Stretch);
  assignmentTable_->setAccessibleName(QStringLiteral("Assignment"));
  new RowFitter(*assignmentTable_, [this](const QString& text) { assignmentStatus_->setText(text); });
  assignmentTable_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copyAssignment = new QAction(QStringLiteral("&Copy"), assignmentTable_);
  copyAssignment->setShortcut(QKeySequence::Copy);
  copyAssignment->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAssignment, &QAction::triggered, this, [this] { Dispatch([this] { CopyAssignment(); }); });
  assignmentTable_->addAction(copyAssignment);
  assignmentStatus_ = new QLabel(QStringLiteral("Paste or open the targets, then Assign."));
  assignmentStatus_->setObjectName(QStringLiteral("AssignmentStatus"));
  assignmentStatus_->setTextFormat(Qt::PlainText);
  assignmentStatus_->setWordWrap(true);
  assignmentStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  manyLayout->addWidget(targets_);
  manyLayout->addLayout(manyButtons);
  manyLayout->addWidget(assignmentTable_, 1);
  manyLayout->addWidget(assignmentStatus_);

  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("Tabs"));
  // The order fixes the indexes used elsewhere: 1 stands for many targets in Dispatch, UpdateCopy,
  // AssignTargets and the Copy button.
  tabs_->addTab(one, QStringLiteral("One target"));
  tabs_->addTab(many, QStringLiteral("Many targets"));
  // One Copy for both tabs: it copies the rows of the tab shown.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { Dispatch([this] { UpdateCopy(); }); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(tabs_, 1);
  layout->addLayout(bottom);

  poll_ = new QTimer(this);
  // Poll also multiplies this interval by its count of calls to tell how long the job has run.
  poll_->setInterval(40);
  connect(poll_, &QTimer::timeout, this, [this] { Dispatch([this] { Poll(); }); });
  // Last, because it reads the bounds and the order from their fields, writes the status line and
  // starts the timer, all of which must exist.
  Start();
}

// The job holds a pointer to this window and writes to its fields, so it must have ended before
// they are destroyed.
CompleteWindow::~CompleteWindow() { Stop(); }

// The tab is looked up when the failure is shown, not when the handler starts, since a handler may
// change it: AssignTargets turns to the second tab first.
template <typename Handler>
void CompleteWindow::Dispatch(Handler&& handler) {
  // A failure is told on the tab the user is looking at.
  RunGuarded(std::forward<Handler>(handler),
             [this](const QString& text) {
               (tabs_->currentIndex() == 1 ? assignmentStatus_ : status_)->setText(QStringLiteral("Failed: ") + text);
             },
             {QStringLiteral("out of memory."), QStringLiteral("an unexpected failure.")});
}

void CompleteWindow::ShowWanted() {
  const QString wanted = FromUtf8(WantedText(amounts_));
  setWindowTitle(QStringLiteral("Every combination for ") + wanted);
  heading_->setText(QStringLiteral("Sets of distinct records whose sum is ") + wanted +
                    QStringLiteral(". Click a column title to sort."));
}

// A Most of 0 means any number and excludes nothing. Otherwise 5 and 3 exclude everything, while 3
// and 3 still allow sets of exactly three.
bool CompleteWindow::BoundsExcludeAll() const { return most_->value() != 0 && least_->value() > most_->value(); }

// Turns the fields into options for both kinds of job; AssignTargets then changes one of them for
// its own use.
CompleteOptions CompleteWindow::SearchOptions() const {
  CompleteOptions options;
  options.all = true;
  options.limit = kLimit;
  options.minRecords = static_cast<std::size_t>(least_->value());
  options.maxRecords = most_->value() == 0 ? SIZE_MAX : static_cast<std::size_t>(most_->value());
  options.order = order_->currentIndex() == 0 ? ListingOrder::kFewest : ListingOrder::kLastRecord;
  return options;
}

// Common start of both kinds of job. The caller sets assigning_ beforehand, as Poll goes by it to
// choose which result to show.
void CompleteWindow::StartJob(std::function<void()> job) {
  // The old job uses the present control through a plain pointer, so it must be joined before the
  // control is replaced.
  Stop();
  control_ = std::make_unique<Control>();
  failure_.clear();
  finished_ = false;
  // The delay before the progress bar appears is counted from here for each job.
  polls_ = 0;
  progress_->hide();
  cancel_->hide();
  // The worker touches only what the job captured, the control and the
  // result fields; the window reads those only once it has joined it.
  worker_.Start(std::move(job));
  poll_->start();
}

void CompleteWindow::Start() {
  Stop();  // first, so that a stopped assignment says so on its own tab
  // Changed only after Stop, which reads it to choose the tab that is told of the stopped job.
  assigning_ = false;
  status_->setText(SearchingText());
  // The job works on its own copy of the values, so it does not depend on amounts_ while it runs.
  SubsetProblem problem{amounts_.values, amounts_.target, amounts_.tolerance};
  // The options are read from the fields here, on the window's thread. The control is fetched
  // inside the job, when StartJob has already put the new one in place.
  StartJob([this, problem = std::move(problem), options = SearchOptions()] {
    PickAndListing found = FindPickAndListing(problem, options, control_.get());
    pick_ = std::move(found.pick);
    result_ = std::move(found.listing);
  });
}

// Reads the fields and searches again. Unusable bounds or a tolerance that cannot be read empty
// the table, so that no rows of an earlier search stand beside the message. On success the old
// rows stay until ShowResult replaces them.
void CompleteWindow::Refine() {
  Stop();
  if (BoundsExcludeAll()) {
    ClearCombinations();
    status_->setText(kBoundsExcludeAll);
    return;
  }
  // Kept in a variable because the string_view passed below points into it.
  const QByteArray tolerance = tolerance_->text().toUtf8();
  Result<AmountSet> reading =
      ReadAmounts(lines_, targetText_, std::string_view(tolerance.constData(), static_cast<std::size_t>(tolerance.size())));
  if (!reading) {
    ClearCombinations();
    status_->setText(FromUtf8(reading.error().message));
    return;
  }
  // Replaced only after a successful reading; a failed one leaves the earlier amounts in place.
  amounts_ = std::move(reading).value();
  ShowWanted();  // the tolerance may have changed
  pickLabel_->hide();
  Start();
}

// Goes through the fields, so that what they show and what is searched agree. Setting them starts
// nothing by itself, so just one search runs. The spin boxes hold the bounds to their range, 0 to
// 999999.
void CompleteWindow::SetSearch(int least, int most, const QString& tolerance, bool fewestFirst) {
  least_->setValue(least);
  most_->setValue(most);
  tolerance_->setText(tolerance);
  order_->setCurrentIndex(fewestFirst ? 0 : 1);
  Refine();
}

// Only fills the targets field; the assignment waits for its own button. A file that cannot be
// read or is too long leaves the field as it was.
void CompleteWindow::OpenTargets(const QString& path) {
  const Result<DecodedText> read = ReadTextFile(QFile::encodeName(path).toStdString());
  if (!read) {
    assignmentStatus_->setText(QString::fromStdString(read.error().message));
    return;
  }
  // The targets field lays out every line at once, on this thread: 2
  // million lines held the window for eight seconds. A statement's
  // payments are far fewer.
  const auto lines = static_cast<std::size_t>(std::count(read->text.begin(), read->text.end(), '\n'));
  // Exactly 100000 line breaks still pass; 100001 are refused.
  if (lines > kMostTargetLines) {
    assignmentStatus_->setText(FromUtf8("Cannot open " + Quoted(QFile::encodeName(path).toStdString()) + ": it has " +
                                        Decimal(static_cast<std::int64_t>(lines)) + " lines, more than the " +
                                        Decimal(static_cast<std::int64_t>(kMostTargetLines)) +
                                        " a targets file may have."));
    return;
  }
  // One edit, so that Undo brings back the targets typed before; the
  // block ends on every way out (left open, every later edit would join it).
  const QString text = QString::fromStdString(read->text);
  QTextCursor cursor(targets_->document());
  cursor.beginEditBlock();
  struct EndBlock {
    QTextCursor& cursor;
    ~EndBlock() { cursor.endEditBlock(); }
  } endBlock{cursor};
  // With the whole document selected, insertText replaces it. Unlike setPlainText, this keeps the
  // undo history.
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
}

void CompleteWindow::AssignTargets(const QString& targets) {
  // Comes first, while assigning_ still tells which kind of job is being stopped, and before
  // targetSet_ may change.
  Stop();
  // Turned to before anything can fail, so that the messages below appear on the tab in view.
  tabs_->setCurrentIndex(1);
  // The Assign button passes the field's own text, which then stays untouched: setPlainText would
  // drop its undo history.
  if (targets_->toPlainText() != targets) targets_->setPlainText(targets);
  if (BoundsExcludeAll()) {
    ClearAssignment();
    assignmentStatus_->setText(kBoundsExcludeAll);
    return;
  }
  const QByteArray text = targets.toUtf8();
  const QByteArray tolerance = tolerance_->text().toUtf8();
  Result<TargetSet> reading =
      ReadTargets(lines_, SplitLines(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))),
                  std::string_view(tolerance.constData(), static_cast<std::size_t>(tolerance.size())));
  if (!reading) {
    ClearAssignment();
    assignmentStatus_->setText(FromUtf8(reading.error().message));
    return;
  }
  // The job reads this field directly, not a copy, so it may change only while no job runs; the
  // Stop above sees to that.
  targetSet_ = std::move(reading).value();
  assigning_ = true;
  // Stands while the job runs: the Stop inside StartJob finds nothing left to join and so writes
  // no line over it.
  assignmentStatus_->setText(QStringLiteral("Assigning..."));
  CompleteOptions options = SearchOptions();
  options.all = false;
  StartJob([this, options] {
    assignment_ = FindAssignment(targetSet_.records.values, targetSet_.targets, targetSet_.records.tolerance, options,
                                 5000, control_.get());
  });
}

// Runs on the window's thread at each tick, so it may touch the widgets. The progress bar is left
// out for short jobs, which would only make it flash.
void CompleteWindow::Poll() {
  if (worker_.Done()) {
    // Stopped before the join, so that no later tick polls a worker already joined.
    poll_->stop();
    const std::exception_ptr failure = worker_.Join();
    // Ended, before anything that may fail in showing it.
    finished_ = true;
    progress_->hide();
    cancel_->hide();
    // An empty text means success to ShowResult and ShowAssignment.
    failure_ = failure != nullptr ? FailureText(failure) : std::string();
    if (assigning_) ShowAssignment();
    else ShowResult();
    return;
  }
  // Count times interval gives the time run so far: at 40 ms, a delay of 400 ms would be reached
  // on the tenth poll.
  if (++polls_ * poll_->interval() >= progressDelayMs_ && progress_->isHidden()) {
    progress_->show();
    cancel_->show();
  }
  const double fraction = control_->Fraction();
  if (fraction < 0) {
    // A range from 0 to 0 makes Qt draw a busy bar; the branch below must therefore set the range
    // again before the value.
    progress_->setRange(0, 0);  // busy, with no end known
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(fraction * 1000));
  }
}

void CompleteWindow::ShowResult() {
  if (!failure_.empty()) {
    ClearCombinations();
    status_->setText(FromUtf8(failure_));
    return;
  }
  const CompleteResult& result = result_;
  // With sorting on, setting a cell in the sorted column could move its row at once, and the cells
  // after it would land in another row.
  table_->setSortingEnabled(false);
  table_->setRowCount(static_cast<int>(result.combinations.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const std::vector<int>& combination = result.combinations[static_cast<std::size_t>(row)];
    // Numbers the rows in the order the search gave, so that a sort by this column brings that
    // order back.
    table_->setItem(row, kNumber, NumberItem(row + 1));
    table_->setItem(row, kRecords, NumberItem(static_cast<qlonglong>(combination.size())));
    table_->setItem(row, kSeqs, SeqsItem(amounts_, combination));
    table_->setItem(row, kCombination, new QTableWidgetItem(FromUtf8(TermsText(amounts_, combination))));
    const std::int64_t total = CombinationTotal(amounts_, combination);
    table_->setItem(row, kTotal, AmountItem(FormatAmount(total, amounts_.scale), total));
  }
  table_->setSortingEnabled(true);
  // A column the user sorted by earlier would otherwise still rule; a new listing starts in the
  // search's own order.
  table_->sortByColumn(kNumber, Qt::AscendingOrder);
  table_->resizeColumnToContents(kNumber);
  table_->resizeColumnToContents(kRecords);
  table_->resizeColumnToContents(kTotal);
  UpdateCopy();
  // With no pick to tell, the label stays hidden, as the constructor or Refine left it before the
  // search.
  if (const std::string pick = PickLine(amounts_, pick_); !pick.empty()) {
    pickLabel_->setText(FromUtf8(pick));
    pickLabel_->show();
  }
  status_->setText(FromUtf8(StatusLine(amounts_, result)));
}

void CompleteWindow::ShowAssignment() {
  if (!failure_.empty()) {
    ClearAssignment();
    assignmentStatus_->setText(FromUtf8(failure_));
    return;
  }
  // A cancelled assignment shows no rows at all, whereas ShowResult lists whatever combinations
  // the result holds.
  if (assignment_.outcome == CompleteOutcome::kCancelled) {
    ClearAssignment();
    assignmentStatus_->setText(QStringLiteral("Assignment cancelled."));
    return;
  }
  const AmountSet& records = targetSet_.records;
  const std::size_t targets = targetSet_.targets.size();
  QTableWidget* table = assignmentTable_;
  table->setSortingEnabled(false);
  // Targets come first, then the records left over: 3 targets and 2 records fill rows 0 to 2 and 3
  // to 4. The code below tells the two kinds apart by row number, which holds because sorting is
  // off.
  table->setRowCount(static_cast<int>(targets + assignment_.leftOver.size()));
  auto text = [](const std::string& value) { return new QTableWidgetItem(FromUtf8(value)); };
  // Each row keeps its line for Copy, so that the copy follows the rows'
  // order however they are sorted.
  auto put = [&](int row, qlonglong key, std::optional<std::int64_t> target, const std::vector<int>& combination,
                 const char* status, const std::string& copyLine) {
    const bool isTarget = static_cast<std::size_t>(row) < targets;
    auto* line = new LineItem(key, isTarget ? QString::number(key) : QString());
    line->setData(kCopyLineRole, FromUtf8(copyLine));
    table->setItem(row, kLine, line);
    // A row without a target gets a blank cell with an empty key, not an amount of 0.
    table->setItem(row, kTarget,
                   target ? AmountItem(FormatAmount(*target, records.scale), *target) : new KeyedItem({}, {}));
    table->setItem(row, kTargetRecords, NumberItem(static_cast<qlonglong>(combination.size())));
    table->setItem(row, kTargetSeqs, SeqsItem(records, combination));
    table->setItem(row, kTargetCombination, text(TermsText(records, combination)));
    // An unmatched target has no records, and its total stays blank so that it cannot be taken for
    // a sum of 0. For a record left over, the total is its own amount.
    if (combination.empty()) {
      table->setItem(row, kTargetTotal, new KeyedItem({}, {}));
    } else {
      const std::int64_t total = CombinationTotal(records, combination);
      table->setItem(row, kTargetTotal, AmountItem(FormatAmount(total, records.scale), total));
    }
    table->setItem(row, kStatus, new QTableWidgetItem(QString::fromLatin1(status)));
  };
  // The targets, their line numbers and their combinations are parallel lists, all indexed by t.
  for (std::size_t t = 0; t < targets; ++t) {
    const std::vector<int>& combination = assignment_.combinations[t];
    put(static_cast<int>(t), targetSet_.seqs[t], targetSet_.targets[t], combination,
        combination.empty() ? "unmatched" : "matched", AssignmentLine(targetSet_, assignment_, t));
  }
  // Keys from 2^40 up lie far beyond any line number: the first record left over gets
  // 1099511627776 and the next one more, so they follow the targets in their own order.
  for (std::size_t i = 0; i < assignment_.leftOver.size(); ++i)
    put(static_cast<int>(targets + i), (qlonglong{1} << 40) + static_cast<qlonglong>(i), std::nullopt,
        {assignment_.leftOver[i]}, "left over", LeftOverLine(records, {assignment_.leftOver[i]}));
  table->setSortingEnabled(true);
  table->sortByColumn(kLine, Qt::AscendingOrder);
  table->resizeColumnToContents(kLine);
  table->resizeColumnToContents(kTarget);
  table->resizeColumnToContents(kTargetRecords);
  table->resizeColumnToContents(kStatus);
  UpdateCopy();
  assignmentStatus_->setText(FromUtf8(AssignmentSummaryLine(targets, assignment_) + "."));
}

// Reads the stored lines row by row, so they come in the order now shown. ShowAssignment gives
// each row a line cell, so the item is there.
QStringList CompleteWindow::AssignmentLines() const {
  QStringList lines;
  const QTableWidget* table = assignmentTable_;
  for (int row = 0; row < table->rowCount(); ++row) lines << table->item(row, kLine)->data(kCopyLineRole).toString();
  return lines;
}

QString CompleteWindow::AssignmentStatus() const { return assignmentStatus_->text(); }

// Copies the selected rows, or all of them when none is selected. Selection goes by whole rows, so
// the line cell speaks for its row.
void CompleteWindow::CopyAssignment() const {
  QStringList lines;
  const QStringList all = AssignmentLines();
  if (all.isEmpty()) return;  // nothing to copy: the clipboard keeps what it holds
  for (int row = 0; row < assignmentTable_->rowCount(); ++row)
    if (assignmentTable_->item(row, kLine)->isSelected()) lines << all[row];
  if (lines.isEmpty()) lines = all;
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Put together from the cells' text, so the lines follow the current sorting.
QStringList CompleteWindow::CombinationLines() const {
  QStringList lines;
  for (int row = 0; row < table_->rowCount(); ++row)
    lines << table_->item(row, kCombination)->text() + QStringLiteral(" = ") + table_->item(row, kTotal)->text();
  return lines;
}

QString CompleteWindow::Status() const { return status_->text(); }

// isHidden tells whether the label itself was hidden. isVisible would also be false while the
// other tab is in front, and the pick would seem to be missing.
QString CompleteWindow::Pick() const { return pickLabel_->isHidden() ? QString() : pickLabel_->text(); }

// The lines and the table have the same row order, so a row number finds its line in both.
void CompleteWindow::CopyCombinations() const {
  QStringList lines;
  const QStringList all = CombinationLines();
  if (all.isEmpty()) return;  // nothing to copy: the clipboard keeps what it holds
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, kCombination)->isSelected()) lines << all[row];
  if (lines.isEmpty()) lines = all;
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Only raises the flag and does not wait: the job ends when it next heeds KeepGoing, and Poll then
// shows the outcome. Stop, by contrast, waits and discards it.
void CompleteWindow::Cancel() { control_->Cancel(); }

void CompleteWindow::ClearCombinations() {
  table_->setRowCount(0);
  pickLabel_->hide();
  // After the rows are gone, as the button's state is taken from the row count.
  UpdateCopy();
}

void CompleteWindow::ClearAssignment() {
  assignmentTable_->setRowCount(0);
  UpdateCopy();
}

// To be called whenever the rows or the tab change, as the button serves the table of the tab in
// view.
void CompleteWindow::UpdateCopy() {
  copy_->setEnabled((tabs_->currentIndex() == 1 ? assignmentTable_ : table_)->rowCount() > 0);
}

void CompleteWindow::Stop() {
  // Without a job, neither status line is touched, so calling this again does no harm. Poll has
  // already joined a job whose result is shown.
  if (!worker_.Joinable()) return;
  // Raised before the join, which blocks the window's thread until the job returns; without it the
  // window would stand still for the whole search.
  control_->Cancel();
  (void)worker_.Join();  // what it found, or how it failed, is not shown
  poll_->stop();
  finished_ = true;
  progress_->hide();
  cancel_->hide();
  // What it found is not shown: the caller starts anew (and writes its own
  // status line) or closes. Until then the stopped job's line says so, not
  // that it still runs.
  if (assigning_)
    assignmentStatus_->setText(QStringLiteral("Assignment stopped."));
  else
    status_->setText(QStringLiteral("Search stopped."));
}

void CompleteWindow::closeEvent(QCloseEvent* event) {
  // Guarded, so that the event is accepted even if stopping fails. The destructor calls Stop again
  // and then normally finds no job.
  Dispatch([this] { Stop(); });
  event->accept();
}

}  // namespace targetsum
