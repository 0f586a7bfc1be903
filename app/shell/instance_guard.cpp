#include "instance_guard.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <utility>

#include "settings.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace corvane {
namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "raised\n";

// Socket names become file names: keep only what is safe in one.
QString Sanitized(QString text) {
  for (QChar& c : text) {
    if (!c.isLetterOrNumber() && c != '-' && c != '_' && c != '.') c = '_';
  }
  return text;
}

QString Display() {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  return display;
}

#ifndef _WIN32
// A folder of this user's that nobody else can enter: owned by the user, no access for group or
// others, not a symbolic link. `make` creates it (mode 0700) when it is missing and tightens the
// mode of one the user already owns.
bool PrivateFolder(const QString& path, bool make) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QByteArray native = QFile::encodeName(path);
  if (make) ::mkdir(native.constData(), 0700);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid()) {
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    return make && ::chmod(native.constData(), 0700) == 0;
  }
  return true;
}

QString CacheFolder() {
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    cache = home + "/.cache";
  }
  // The cache folder itself may be shared with others' programs; only ours must be private.
  QDir().mkpath(cache);
  return cache + '/' + QString::fromLatin1(kSettingsOrganization);
}
#endif

}  // namespace

InstanceGuard::InstanceGuard(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

InstanceGuard::~InstanceGuard() {
  // Closing the server removes its socket file.
  QMetaObject::invokeMethod(
      worker_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

QString InstanceGuard::NameFor(const QString& executable_name) {
  const QString file = Sanitized(executable_name + '-' + Display());
#ifdef _WIN32
  // Named pipes live in a namespace of the session's own.
  return Sanitized(qEnvironmentVariable("USERNAME")) + '-' + file;
#else
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString cache = CacheFolder();
  const QString temporary = QDir::tempPath() + "/corvane-" + QString::number(::getuid());
  const std::pair<const QString&, bool> candidates[] = {
      {runtime, false}, {cache, true}, {temporary, true}};
  for (const auto& [folder, make] : candidates) {
    const QString path = folder + '/' + file;
    // A socket's path must fit its address.
    if (QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un{}.sun_path)) &&
        PrivateFolder(folder, make)) {
      return path;
    }
  }
  return {};
#endif
}

InstanceGuard::Start InstanceGuard::Claim() {
  if (name_.isEmpty()) return Start::kFirst;
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(kAnswerTimeoutMs)) {
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kAnswerTimeoutMs);
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerTimeoutMs)) {
      answer += socket.readAll();
    }
    socket.disconnectFromServer();
    if (answer == kRaiseAnswer) return Start::kSecond;
  }
  // No listener, a socket whose owner is gone, or a listener that is no copy of this program.
  QLocalServer::removeServer(name_);
  listening_ = Listen();
  return Start::kFirst;
}

bool InstanceGuard::Listen() {
  bool ok = false;
  QMetaObject::invokeMethod(
      worker_,
      [this, &ok] {
        server_ = new QLocalServer(worker_);
        connect(server_, &QLocalServer::newConnection, server_, [this] {
          while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
              while (socket->canReadLine()) {
                if (socket->readLine() != kRaiseRequest) continue;
                // Answered here at once; the raise itself waits for the user-interface thread.
                socket->write(kRaiseAnswer);
                socket->flush();
                QMetaObject::invokeMethod(this, [this] { emit RaiseRequested(); });
              }
            });
          }
        });
        ok = server_->listen(name_);
      },
      Qt::BlockingQueuedConnection);
  return ok;
}

}  // namespace corvane
