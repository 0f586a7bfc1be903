#include "run_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace corvane {

RunPump::RunPump() { since_last_.start(); }

void RunPump::Pump(QWidget* widget, bool force) {
  if (!force && since_last_.elapsed() < kIntervalMs) return;
  if (widget != nullptr) widget->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_last_.restart();
}

void RunPump::Sleep(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 left = deadline.remainingTime();
    QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(left, 0, kIntervalMs)));
  }
  since_last_.restart();
}

}  // namespace corvane
