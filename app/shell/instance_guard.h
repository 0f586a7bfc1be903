// One copy of the program per user and display. The first copy listens on a local socket named
// from the executable name, the user and the display; a later start connects, asks it to come to
// the front and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace corvane {

class InstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum class Start { kFirst, kSecond };

  // How long a second start waits for the first copy at each step before it gives up and ends.
  static constexpr int kAnswerTimeoutMs = 1000;

  explicit InstanceGuard(QString name, QObject* parent = nullptr);

  // The socket name for an executable name in this session.
  static QString NameFor(const QString& executable_name);

  // kSecond when another copy is listening: it has been asked to come to the front (or did not
  // answer in time). kFirst otherwise; this copy then listens. A stale socket left by a copy that
  // died is taken over; a socket that cannot be set up still counts as a first start.
  Start Claim();

  const QString& name() const { return name_; }

 signals:
  // A later start asked this copy to come to the front.
  void RaiseRequested();

 private:
  void OnNewConnection();

  QString name_;
  QLocalServer server_;
};

}  // namespace corvane
