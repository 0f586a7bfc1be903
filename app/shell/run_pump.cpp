#include "run_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace corvane {
namespace {

int active_runs = 0;

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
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
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

QEventLoop::ProcessEventsFlags Flags() {
  return RunInput::Active() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

}  // namespace

RunInput::RunInput(QWidget* dialog) : dialog_(dialog) {
  ++active_runs;
  QCoreApplication::instance()->installEventFilter(this);
}

RunInput::~RunInput() {
  QCoreApplication::instance()->removeEventFilter(this);
  --active_runs;
}

bool RunInput::Active() { return active_runs > 0; }

bool RunInput::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type())) return true;
  // Only the running dialog may be closed by the window system: its close stops the run.
  if (event->type() == QEvent::Close && event->spontaneous() && watched != dialog_) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->isWindow()) {
      event->ignore();
      return true;
    }
  }
  return false;
}

RunPump::RunPump() { since_last_.start(); }

void RunPump::Pump(QWidget* widget, bool force) {
  if (!force && since_last_.elapsed() < kIntervalMs) return;
  if (widget != nullptr) widget->repaint();
  QCoreApplication::processEvents(Flags());
  since_last_.restart();
}

void RunPump::Sleep(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(Flags());
    const qint64 left = deadline.remainingTime();
    QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(left, 0, kIntervalMs)));
  }
  since_last_.restart();
}

}  // namespace corvane
