// A million records in the records area: opening a file, Do It's tidying
// written back, and its Undo, through the window's own paths; and the ways
// Qt's text document can be filled, for comparison.
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise
// (QT_QPA_PLATFORM=xcb DISPLAY=:7 for a real X server). Wall times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTest>

#include <thread>

#include "action/InputChecks.h"
#include "tests/ActionFakes.h"
#include "action/EditableLines.h"
#include "window/FileActions.h"
#include "window/LineView.h"
#include "window/QtControls.h"
#include "window/Unit1.h"

namespace {

using namespace targetsum;
using testing_support::RecordingMessages;

constexpr int kRecords = 1000000;

// Records of one to five digits, `padded` of them with blanks around.
QString Records(int count, int padded) {
  QString text;
  text.reserve(static_cast<qsizetype>(count) * 7);
  const int every = padded == 0 ? 0 : count / padded;
  for (int i = 0; i < count; ++i) {
    const QString number = QString::number(1 + (i * 7919) % 99999);
    text += every != 0 && i % every == every / 2 ? " " + number + " " : number;
    text += QLatin1Char('\n');
  }
  return text;
}

// Shows `edit` and lets Qt lay it out and paint it.
void Settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

void BM_SetPlainText(benchmark::State& state) {
  const QString text = Records(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(229, 345);
    edit.show();
    Settle();
    QElapsedTimer timer;
    timer.start();
    edit.setPlainText(text);
    Settle();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_SetPlainText)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The document filled on a worker and handed to the area: what the window
// waits for is only the hand-over, but Undo cannot reach past it.
void BM_DocumentBuiltOnAWorker(benchmark::State& state) {
  const QString text = Records(kRecords, 0);
  double handOver = 0;
  for (auto _ : state) {
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(229, 345);
    edit.show();
    Settle();
    QElapsedTimer timer;
    timer.start();
    QTextDocument* document = nullptr;
    std::thread worker([&] {
      document = new QTextDocument;
      document->setDocumentLayout(new QPlainTextDocumentLayout(document));
      document->setPlainText(text);
      document->moveToThread(QApplication::instance()->thread());
    });
    worker.join();
    QElapsedTimer shown;
    shown.start();
    document->setParent(&edit);
    edit.setDocument(document);
    Settle();
    handOver = static_cast<double>(shown.nsecsElapsed()) / 1e6;
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["window_blocked_ms"] = handOver;
}
BENCHMARK(BM_DocumentBuiltOnAWorker)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The main window with recording message sinks.
struct Window {
  Window() {
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.SetMessageSink(&messages);
    form.SetFailureSink(&failures);
    form.show();
    Settle();
  }
  TForm1 form;
  RecordingMessages messages;
  RecordingMessages failures;
};

// Ctrl+O of a file of a million records into the window's records area,
// until they are painted.
void BM_OpenMillionRecords(benchmark::State& state) {
  const QString path = QDir::temp().filePath(QStringLiteral("targetsum-records-bench.txt"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the data file");
    file.write(Records(kRecords, 0).toUtf8());
  }
  for (auto _ : state) {
    Window window;
    auto* files = window.form.findChild<FileActions*>(QStringLiteral("FileActions"));
    QElapsedTimer timer;
    timer.start();
    if (!files->OpenFile(path)) state.SkipWithError("the file was not opened");
    window.form.repaint();
    Settle();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  QFile::remove(path);
}
BENCHMARK(BM_OpenMillionRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Ctrl+V of a million records into the window's records area, whose text
// is all selected, until they are painted.
void BM_PasteMillionRecords(benchmark::State& state) {
  QApplication::clipboard()->setText(Records(kRecords, 0));
  for (auto _ : state) {
    Window window;
    auto* records = window.form.findChild<LineView*>(QStringLiteral("Memo1"));
    records->setFocus();
    records->SelectAll();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(records, Qt::Key_V, Qt::ControlModifier);
    window.form.repaint();
    Settle();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    if (records->LineCount() != kRecords + 1) state.SkipWithError("the records were not pasted");
  }
}
BENCHMARK(BM_PasteMillionRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Do It's input checks on a million records in the editable view of which
// `range(0)` need tidying, up to the tidied lines painted, and the Undo that
// brings them back.
void BM_TidyMillionRecords(benchmark::State& state) {
  const QString typed = Records(kRecords, static_cast<int>(state.range(0)));
  double undo = 0;
  for (auto _ : state) {
    LineView view;
    view.SetEditable(true);
    view.resize(229, 345);
    view.show();
    const QByteArray bytes = typed.toUtf8();
    view.LoadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Settle();
    PlainTextLines lines(view);
    StringField target("10");
    RecordingMessages messages;
    QElapsedTimer timer;
    timer.start();
    lines.Load();
    if (!CheckInput(lines, target, messages)) state.SkipWithError("the checks refused the records");
    lines.Flush();
    view.viewport()->repaint();
    Settle();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    QElapsedTimer undone;
    undone.start();
    view.Undo();
    view.viewport()->repaint();
    Settle();
    undo = static_cast<double>(undone.nsecsElapsed()) / 1e6;
    if (view.EditableText().Text() != bytes.toStdString()) state.SkipWithError("Undo did not bring the records back");
  }
  state.counters["undo_ms"] = undo;
}
BENCHMARK(BM_TidyMillionRecords)
    ->Arg(2)
    ->Arg(1000)
    ->Arg(kRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The same file read into lines kept in a line store, the records area's
// text as an editable line view would hold it: reading the file and
// replacing every line as one step of Undo.
void BM_OpenIntoEditableLines(benchmark::State& state) {
  const QByteArray bytes = Records(kRecords, 0).toUtf8();
  for (auto _ : state) {
    EditableLines lines;
    QElapsedTimer timer;
    timer.start();
    lines.Assign(SplitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    benchmark::DoNotOptimize(lines.LineCount());
  }
}
BENCHMARK(BM_OpenIntoEditableLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same file shown in the line view as an editable area, until painted.
void BM_OpenIntoEditableView(benchmark::State& state) {
  const QByteArray bytes = Records(kRecords, 0).toUtf8();
  for (auto _ : state) {
    LineView view;
    view.SetEditable(true);
    view.resize(229, 345);
    view.show();
    Settle();
    QElapsedTimer timer;
    timer.start();
    view.ReplaceAll(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    view.viewport()->repaint();
    Settle();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_OpenIntoEditableView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Enter typed in the middle of a million lines, and its Undo: the index
// after it moves by one line each time.
void BM_EnterInTheMiddleOfEditableLines(benchmark::State& state) {
  const QByteArray bytes = Records(kRecords, 0).toUtf8();
  EditableLines lines;
  lines.Assign(SplitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
  for (auto _ : state) {
    const EditableLines::Position at{kRecords / 2, 1};
    (void)lines.Replace(at, at, "\n", true);
    (void)lines.Undo();
  }
}
BENCHMARK(BM_EnterInTheMiddleOfEditableLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
