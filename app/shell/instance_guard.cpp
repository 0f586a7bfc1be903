#include "instance_guard.h"

#include <QLocalSocket>

#ifdef _WIN32
#include <QtGlobal>
#else
#include <unistd.h>
#endif

namespace corvane {
namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "raised\n";

QString UserPart() {
#ifdef _WIN32
  return qEnvironmentVariable("USERNAME");
#else
  return QString::number(::getuid());
#endif
}

// Socket names become file names: keep only what is safe in one.
QString Sanitized(QString text) {
  for (QChar& c : text) {
    if (!c.isLetterOrNumber() && c != '-' && c != '_' && c != '.') c = '_';
  }
  return text;
}

}  // namespace

InstanceGuard::InstanceGuard(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::OnNewConnection);
}

QString InstanceGuard::NameFor(const QString& executable_name) {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  return Sanitized(executable_name + '-' + UserPart() + '-' + display);
}

InstanceGuard::Start InstanceGuard::Claim() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(kAnswerTimeoutMs)) {
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kAnswerTimeoutMs);
    // The answer only tells that the request arrived; without one this start ends all the same.
    socket.waitForReadyRead(kAnswerTimeoutMs);
    socket.disconnectFromServer();
    return Start::kSecond;
  }
  const QLocalSocket::LocalSocketError error = socket.error();
  if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
    // Someone is there but does not take the connection in time: a copy busy starting up.
    return Start::kSecond;
  }
  // Refused means a socket file whose owner is gone.
  if (error == QLocalSocket::ConnectionRefusedError) QLocalServer::removeServer(name_);
  server_.listen(name_);
  return Start::kFirst;
}

void InstanceGuard::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      while (socket->canReadLine()) {
        if (socket->readLine() == kRaiseRequest) {
          emit RaiseRequested();
          socket->write(kRaiseAnswer);
          socket->flush();
        }
      }
    });
  }
}

}  // namespace corvane
