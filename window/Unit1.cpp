#include "window/Unit1.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <new>

#include "action/DoItAction.h"
#include "window/CompleteWindow.h"
#include "window/EventGuard.h"
#include "window/FileActions.h"
#include "window/FormDesign.h"
#include "window/LineView.h"
#include "window/QtControls.h"
#include "window/SearchRunner.h"

namespace targetsum {
namespace {

// The controls sit at fixed places in a client area of this size.
constexpr int kClientWidth = 671;
constexpr int kClientHeight = 399;
// Room for text in the 37-pixel target field: its 1-pixel border and the
// line edit's own 2-pixel margin on each side, and the caret.
constexpr int kTargetTextWidth = PlaceOf("Edit1").width - 2 - 4 - 1;

QFont FixedFont(int pixelHeight) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixelHeight);
  return font;
}

// Shows the input messages only after the tidied lines are back in the
// window, so that the user sees what the message is about.
class ShowingTidiedLines final : public MessageSink {
 public:
  ShowingTidiedLines(PlainTextLines& lines, std::function<void()> refresh, MessageSink& target)
      : lines_(lines), refresh_(std::move(refresh)), target_(target) {}
  void ShowMessage(std::string_view text) override {
    lines_.Flush();
    refresh_();
    target_.ShowMessage(text);
  }

 private:
  PlainTextLines& lines_;
  std::function<void()> refresh_;
  MessageSink& target_;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kClientWidth, kClientHeight);
  move(98, 213);
  CreateControls();
  SetFonts();
  DescribeControls();
  SetDefaults();
  SetTabOrder();
  ConnectEvents();
  // Not guarded: a window without its search is no window, so a failure
  // goes to whoever makes it.
  FormCreate();
}

TForm1::~TForm1() {
  // The worker uses the search, the records and the trace, which die with
  // this object's members, before Qt deletes the children: stop it first.
  delete runner_;
  runner_ = nullptr;
  FormDestroy();
}

void TForm1::CreateControls() {
  const auto place = [this](QWidget* widget, const char* name) {
    const ControlPlace& at = PlaceOf(name);
    widget->setParent(this);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(at.left, at.top, at.width, at.height);
  };
  // Labels grow to their text where the font is wider than their fixed size.
  Label2 = new QLabel(QStringLiteral("Target"));
  place(Label2, "Label2");
  Label5 = new QLabel(QStringLiteral("Result"));
  place(Label5, "Label5");

  // The records: an editable view over a line store, so that a file of a
  // million lines shows at once (a QPlainTextEdit lays out every line and
  // takes seconds for it).
  Memo1 = new LineView;
  place(Memo1, "Memo1");
  Memo1->SetEditable(true);

  Edit1 = new QLineEdit;
  place(Edit1, "Edit1");

  Memo2 = new LineView;
  place(Memo2, "Memo2");

  Button1 = new QPushButton(QStringLiteral("Do It"));
  place(Button1, "Button1");
  Button1->setAutoDefault(false);
  Button1->setDefault(false);

  Memo3 = new LineView;
  place(Memo3, "Memo3");

  Panel1 = new QLabel;
  place(Panel1, "Panel1");
  Panel1->setTextFormat(Qt::PlainText);
  Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setMargin(2);
  Panel1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Panel1->setFocusPolicy(Qt::StrongFocus);

  dataLines_ = std::make_unique<PlainTextLines>(*Memo1);
  targetField_ = std::make_unique<LineEditField>(*Edit1);
  summary_ = std::make_unique<LabelCaption>(*Panel1);
  messageBoxes_ = std::make_unique<MessageBoxes>(this, MessageBoxes::Kind::kInformation);
  errorBoxes_ = std::make_unique<MessageBoxes>(this, MessageBoxes::Kind::kError);
  messages_ = messageBoxes_.get();
  failures_ = errorBoxes_.get();
  runner_ = new SearchRunner(*this);
  for (LineView* view : {Memo1, Memo2, Memo3}) {
    view->SetMessageHandler([this](const QString& text) { messages_->ShowMessage(text.toStdString()); });
    view->SetFailureHandler([this](const QString& text) { ShowFailure(text); });
  }
}

void TForm1::DescribeControls() {
  struct Description {
    QWidget* control;
    const char* name;
    const char* description;
  };
  const Description descriptions[] = {
      {Memo1, "Records", "The numbers to search, one per line"},
      {Edit1, "Target", "The sum to reach"},
      {Memo2, "Listing", "Every record with its Seq; found records end with an asterisk"},
      {Button1, "Do It", "Search for records that add up to the target"},
      {Memo3, "Trace", "The combination table after every record tried"},
      {Panel1, "Result", "The combination found, or why there is none"},
  };
  for (const Description& d : descriptions) {
    d.control->setAccessibleName(QString::fromUtf8(d.name));
    d.control->setAccessibleDescription(QString::fromUtf8(d.description));
  }
  Label2->setBuddy(Edit1);
}

void TForm1::SetFonts() {
  QFont formFont(QStringLiteral("MS Sans Serif"));
  formFont.setStyleHint(QFont::SansSerif);
  formFont.setPixelSize(11);
  setFont(formFont);
  Memo1->setFont(FixedFont(13));
  Memo2->setFont(FixedFont(13));
  Memo3->setFont(FixedFont(11));
  FitListing();
  FitTargetDigits();
  FitLabels();
}

// The target field is narrow: without the usual padding and with the digits
// drawn narrower, a six-digit target shows whole.
void TForm1::FitTargetDigits() {
  Edit1->setTextMargins(0, 0, 0, 0);
  Edit1->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; border: 1px solid palette(mid); }"));
  QFont font = Edit1->font();
  for (int stretch = 100; stretch >= 60; stretch -= 5) {
    font.setStretch(stretch);
    if (QFontMetrics(font).horizontalAdvance(QStringLiteral("000000")) <= kTargetTextWidth) break;
  }
  Edit1->setFont(font);
}

// The listing is narrow too: its lines are drawn narrower until one of a
// seven-digit record (an amount in cents up to 99,999.99) shows whole with
// its mark; at full width the mark fell outside the area.
void TForm1::FitListing() {
  Memo2->ensurePolished();
  const int room = Memo2->width() - 2 * Memo2->frameWidth() - Memo2->verticalScrollBar()->sizeHint().width() -
                   LineView::kLeftMargin - 1;
  const QString widest = QStringLiteral("99999 9999999*");
  QFont font = Memo2->font();
  for (int stretch = 100; stretch >= 70; stretch -= 5) {
    font.setStretch(stretch);
    if (QFontMetrics(font).horizontalAdvance(widest) <= room) break;
  }
  Memo2->setFont(font);
}

void TForm1::FitLabels() {
  for (QLabel* label : {Label2, Label5}) {
    const QSize wanted = label->sizeHint();
    label->resize(std::max(label->width(), wanted.width()), std::max(label->height(), wanted.height()));
  }
}

void TForm1::SetDefaults() {
  Memo1->LoadText("1\n2\n4\n1\n3\n5\n3\n2\n2\n1");
  Edit1->setText(QStringLiteral("10"));
  Memo2->Lines().Add("Memo2");
  Memo3->Lines().Add("Memo3");
  RefreshOutputs();
  Panel1->setText(QStringLiteral("Panel1"));
}

void TForm1::SetTabOrder() {
  QWidget::setTabOrder(Memo1, Edit1);
  QWidget::setTabOrder(Edit1, Memo2);
  QWidget::setTabOrder(Memo2, Button1);
  QWidget::setTabOrder(Button1, Memo3);
  QWidget::setTabOrder(Memo3, Panel1);
}

void TForm1::ConnectEvents() {
  connect(Button1, &QPushButton::clicked, this, [this] { Dispatch([this] { Button1Click(); }); });
  const WindowHooks hooks{[this](std::string_view text) { messages_->ShowMessage(text); },
                          [this](const QString& text) { ShowFailure(text); }, [this] { return Running(); }};
  // Files in and out, through context menus, shortcuts and drops; a child
  // of the window.
  new FileActions(*this, *Memo1, *Memo2, *Memo3, *Panel1, hooks);
  // Every combination, in a window of its own: Button1's context menu,
  // Panel1's actions, Ctrl+Shift+A and Button1's tooltip.
  AttachCompleteSearch(*this, *Button1, *Panel1, [this] { return TextLines(*Memo1); }, *Edit1, hooks);
}

void TForm1::SetMessageSink(MessageSink* sink) { messages_ = sink != nullptr ? sink : messageBoxes_.get(); }

void TForm1::SetFailureSink(MessageSink* sink) { failures_ = sink != nullptr ? sink : errorBoxes_.get(); }

void TForm1::ShowFailure(const QString& text) {
  try {
    failures_->ShowMessage(text.toStdString());
  } catch (...) {
    // Nothing more can be done about a failure to show a failure.
  }
}

template <typename Handler>
void TForm1::Dispatch(Handler&& handler) {
  RunGuarded(std::forward<Handler>(handler), [this](const QString& text) { ShowFailure(text); },
             ActionFailureWording(QStringLiteral("The records and the target are as far as the checks tidied them; "
                                                 "Undo in the records brings back what you typed.")));
}

bool TForm1::SetMemoryLimit(std::uint64_t bytes) {
  if (Running()) return false;
  search_->SetMemoryLimit(bytes);
  return true;
}

void TForm1::FormCreate() { search_ = std::make_unique<CombinationSearch>(); }

void TForm1::FormDestroy() { search_.reset(); }

void TForm1::RefreshOutputs() {
  Memo2->Refresh();
  Memo3->Refresh();
}

void TForm1::Button1Click() {
  if (Running()) return;
  dataLines_->Load();
  ShowingTidiedLines messages(*dataLines_, [this] { RefreshOutputs(); }, *messages_);
  DoItView view{*dataLines_, *targetField_, Memo2->Lines(), &Memo3->Lines(), *summary_, messages};
  std::optional<CheckedDoIt> checked;
  try {
    checked = CheckAndList(view);
  } catch (...) {
    // Show what the checks left before the failure is reported; a second
    // failure here must not hide the first.
    try {
      dataLines_->Flush();
      RefreshOutputs();
    } catch (...) {
    }
    throw;
  }
  // The tidied records show while the search runs.
  dataLines_->Flush();
  RefreshOutputs();
  if (!checked) return;

  // Until the worker runs, a failure puts the window back as it was.
  struct Unlock {
    TForm1& form;
    bool started = false;
    ~Unlock() {
      if (started) return;
      form.SetInputLocked(false);
      form.checked_.reset();
      form.pendingTrace_.reset();
    }
  } unlock{*this};
  checked_ = std::move(checked);
  pendingTrace_ = std::make_shared<TraceModel>();
  SetInputLocked(true);
  runner_->Start(*search_, checked_->target, *dataLines_, *pendingTrace_,
                 [this](SearchOutcome outcome, std::exception_ptr failure) {
                   Dispatch([&] { FinishDoIt(outcome, failure); });
                   // After the handler has returned, so the window is not destroyed under it.
                   if (closeRequested_) QTimer::singleShot(0, this, [this] { Dispatch([this] { CloseIfAsked(); }); });
                 });
  unlock.started = true;
}

void TForm1::FinishDoIt(SearchOutcome outcome, std::exception_ptr failure) {
  // Whatever happens below, the window takes input again.
  struct Unlock {
    TForm1& form;
    ~Unlock() {
      form.SetInputLocked(false);
      form.checked_.reset();
      form.pendingTrace_.reset();
    }
  } unlock{*this};
  // The blocks written before a failure stay to be seen, as do a cancelled
  // search's.
  Memo3->ShowTrace(std::move(pendingTrace_));
  if (failure) {
    RefreshOutputs();
    std::rethrow_exception(failure);
  }
  DoItView view{*dataLines_, *targetField_, Memo2->Lines(), &Memo3->Lines(), *summary_, *messages_};
  (void)PresentOutcome(view, *checked_, outcome, search_->ResultSeqs());
  RefreshOutputs();
}

void TForm1::SetInputLocked(bool locked) {
  Memo1->SetReadOnly(locked);
  Edit1->setReadOnly(locked);
}

bool TForm1::Running() const { return runner_ != nullptr && runner_->Running(); }

void TForm1::SetProgressDelay(int milliseconds) { runner_->SetProgressDelay(milliseconds); }

void TForm1::SetSearchPollHook(std::function<void()> hook) { runner_->SetPollHook(std::move(hook)); }

bool TForm1::CancelRequested() const { return runner_ == nullptr || runner_->CancelRequested(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (Running()) {
    // Closing in the middle of a search stops it; the window closes once
    // the search has stopped.
    runner_->RequestCancel();
    closeRequested_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::CloseIfAsked() {
  if (!closeRequested_ || Running()) return;
  closeRequested_ = false;
  close();
}

}  // namespace targetsum
