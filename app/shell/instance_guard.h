// One copy of the program per user and display. The first copy listens on a local socket in a
// folder that only its user can enter; a later start connects, asks it to come to the front and
// ends once it has answered. A listener that does not answer as this program does is not taken
// for a copy of it: that start goes on as the first.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class QLocalServer;

namespace corvane {

class InstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum class Start { kFirst, kSecond };

  // How long a start waits for a listener to answer before it takes it for no copy of this
  // program. The first copy answers from a thread of its own, so it answers at once even while
  // its user-interface thread is busy (the calibration, a run).
  static constexpr int kAnswerTimeoutMs = 2000;

  explicit InstanceGuard(QString name, QObject* parent = nullptr);
  ~InstanceGuard() override;

  // The socket for an executable name in this session, in the first of these folders that only
  // this user can enter: $XDG_RUNTIME_DIR; "Quendrel" in $XDG_CACHE_HOME (or ~/.cache); then
  // "corvane-<uid>" in the temporary folder ($TMPDIR or /tmp). The last two are made with mode
  // 0700 when they are missing. Empty when there is none: then no guard is kept.
  static QString NameFor(const QString& executable_name);

  // kSecond when a copy of this program listens and answered: it has been asked to come to the
  // front. kFirst otherwise, and this copy then listens: a socket left by a copy that died, or
  // held by a listener that does not answer as this program does, is taken over. A socket that
  // cannot be set up still counts as a first start.
  Start Claim();

  const QString& name() const { return name_; }
  bool listening() const { return listening_; }

 signals:
  // A later start asked this copy to come to the front. Emitted in the thread the guard lives in
  // (the user-interface thread): the listener's thread queues the emission there.
  void RaiseRequested();

 private:
  bool Listen();

  QString name_;
  QThread thread_;
  QObject* worker_ = nullptr;       // lives in thread_
  QLocalServer* server_ = nullptr;  // a child of worker_
  bool listening_ = false;
};

}  // namespace corvane
