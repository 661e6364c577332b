// SPDX-License-Identifier: GPL-3.0-or-later
// RunLongWork: a worker thread for the work, a local event loop on this thread until it ends,
// and two timers that read its counters (the dialog after 0.4 s, then its updates). The only
// signal from the worker is QThread::finished, which Qt queues to this thread.
//
// What a cancel waits for: the passes look at the stop request between listing entries and
// between reads, so one system call that hangs (a read or a listing on a network file system
// that no longer answers) holds the stop until it returns; the dialog says "Wird abgebrochen …"
// meanwhile. A close request of the main window does not wait for it: the program ends and
// leaves the worker behind.
#include "long_work.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "progress_dialog.h"
#include "safe_delete.h"
#include "undo_history.h"

namespace quorvane {
namespace {

constexpr int kDialogDelayMs = 400;     // shorter work shows no dialog at all
constexpr int kUpdateIntervalMs = 200;  // a few looks a second
constexpr int kShutdownWaitMs = 500;    // a close request ends the program within a second

bool running = false;
bool leftBehind = false;

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Drops the user's input to the main window while work runs, before the dialog appears too:
// queued, a click on a pair and one on the delete button would act on the new lists once a
// scan is over. The dialog is a window of its own, and a close request is no input, so both
// still act. The dialog is not modal in Qt's sense, since Qt would hold back that close request.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

  void SetDialog(QWidget* dialog) { dialog_ = dialog; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && dialog_ != nullptr && watched == &window_) {
      // As with a modal dialog: activating the main window brings the dialog to the front.
      QTimer::singleShot(0, dialog_, [dialog = dialog_] {
        dialog->raise();
        dialog->activateWindow();
      });
      return false;
    }
    if (!IsUserInput(event->type()) || !InMainWindow(watched)) {
      return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // taken as the control's own key, so that no shortcut fires
    }
    return true;
  }

 private:
  bool InMainWindow(QObject* object) const {
    if (object->isWidgetType()) {
      return static_cast<QWidget*>(object)->window() == &window_;
    }
    if (object->isWindowType()) {
      return object == window_.windowHandle();
    }
    if (const auto* shortcut = qobject_cast<QShortcut*>(object)) {
      const QWidget* owner = qobject_cast<const QWidget*>(shortcut->parent());
      return owner != nullptr && owner->window() == &window_;
    }
    return false;
  }

  QWidget& window_;
  QWidget* dialog_ = nullptr;
};

}  // namespace

bool LongWorkRunning() {
  return running;
}

bool LongWorkLeftBehind() {
  return leftBehind;
}

int RunLongWork(QWidget& window, const std::shared_ptr<LongWork>& work) {
  if (running) {
    return Cancelled;  // no work starts inside another
  }
  running = true;
  const std::shared_ptr<void> endRunning(nullptr, [](void*) { running = false; });
  InputBlocker blocker(window);

  QThread* thread = QThread::create([work] {
    try {
      work->result = work->body(*work);
    } catch (...) {
      work->failure = std::current_exception();
    }
  });
  thread->setObjectName(QStringLiteral("LongWork"));

  QEventLoop loop;
  bool finished = false;
  QObject::connect(thread, &QThread::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });

  std::unique_ptr<ProgressDialog> dialog;
  bool busyCursor = false;
  QTimer updates;
  updates.setInterval(kUpdateIntervalMs);
  QObject::connect(&updates, &QTimer::timeout, &loop, [&] { dialog->Update(*work); });
  QTimer appear;
  appear.setSingleShot(true);
  appear.setInterval(kDialogDelayMs);
  QObject::connect(&appear, &QTimer::timeout, &loop, [&] {
    dialog = std::make_unique<ProgressDialog>(&window);
    QObject::connect(dialog.get(), &ProgressDialog::CancelRequested, &loop, [&] {
      work->progress.RequestStop();
      dialog->ShowCancelling();
    });
    dialog->Update(*work);
    blocker.SetDialog(dialog.get());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    updates.start();
  });

  thread->start();
  appear.start();
  loop.exec();  // returns at once when the application is quitting already
  appear.stop();
  updates.stop();

  int result = Cancelled;
  if (finished) {
    thread->wait();
    result = work->result;
  } else {
    // The application was asked to quit (the main window's close request): that cancels.
    work->progress.RequestStop();
    if (!thread->wait(QDeadlineTimer(kShutdownWaitMs))) {
      // Stuck in one system call: left behind with its own lists, which nothing else uses, to
      // delete itself should it end while the event loop still runs.
      leftBehind = true;
      QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
      if (!thread->isFinished()) {
        thread = nullptr;
      }
    }
  }
  if (busyCursor) {
    QApplication::restoreOverrideCursor();
  }
  blocker.SetDialog(nullptr);
  if (dialog != nullptr) {
    dialog.reset();
    // The dialog had the focus; the window manager need not give it back to the window, and
    // without an active window the keyboard and a screen reader lose their place.
    window.activateWindow();
  }
  delete thread;
  if (!finished) {
    return Cancelled;  // quitting: nothing of the work is shown any more
  }
  if (work->failure) {
    std::rethrow_exception(work->failure);
  }
  return result;
}

std::optional<SearchResult> SearchWithProgress(QWidget& window, const std::string& folder,
                                               const ProgressHook& hook, std::int32_t mostRecords,
                                               std::shared_ptr<const ContentMemory> last) {
  // The new lists belong to the work until it has ended; the old ones stay untouched, so that
  // a cancel leaves everything as it was. A folder that cannot be listed gives empty lists, as a
  // folder without files does; a full catalogue is paired as far as it goes.
  auto lists = std::make_shared<SearchResult>();
  auto work = std::make_shared<LongWork>();
  work->body = [lists, folder, mostRecords, last](LongWork& self) {
    SearchLimits limits;
    limits.mostRecords = mostRecords;
    limits.remember = true;
    *lists = last ? Rescan({folder}, *last, self.progress, limits)
                  : Search({folder}, self.progress, limits);
    return lists->cancelled() ? Cancelled : 0;
  };
  if (hook) {
    hook(work->progress);
  }
  if (RunLongWork(window, work) == Cancelled) {
    return std::nullopt;
  }
  return std::move(*lists);
}

ActResult ActOnDuplicateWithProgress(QWidget& window, Ending ending, const std::string& path,
                                     const std::string& keptPath, const ProgressHook& hook) {
  // The answer belongs to the work until it has ended, as a search's lists do.
  auto answer = std::make_shared<ActResult>(ActOutcome::kCancelled);
  auto work = std::make_shared<LongWork>();
  work->progress.stage.store(ScanProgress::Stage::kCheckingBeforeDeletion,
                             std::memory_order_relaxed);
  // What the guard took away, for the way back.
  auto record = std::make_shared<UndoRecord>();
  work->body = [answer, ending, path, keptPath, record](LongWork& self) {
    *answer = ActOnDuplicate(ending, path, keptPath, &self.progress, {}, record.get());
    return answer->outcome == ActOutcome::kCancelled ? Cancelled : 0;
  };
  if (hook) {
    hook(work->progress);
  }
  if (RunLongWork(window, work) == Cancelled) {
    return ActOutcome::kCancelled;
  }
  if (answer->done()) {
    RememberForUndo(UndoStep{DoneText(1, ending), {std::move(*record)}});
  }
  return *answer;
}

}  // namespace quorvane
