// Corvane, the desktop program. --help and --version are answered before the application object
// exists: they need no display, and the port, which the program opens as it starts, stays shut.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>

#include "corvane_version.h"
#include "end_signals.h"
#include "exit_status.h"
#include "port_table.h"
#include "setuid_guard.h"
#include "standard_streams.h"
#include "writer_app.h"

namespace {

// %1: the five addresses of the port table.
const char kDescription[] =
    "Corvane programs, verifies and blank-checks PIC16C715 parts in a bit-banged programming\n"
    "adapter on a PC parallel port; corvane-cli does the same from the command line.\n"
    "\n"
    "The port is the Port dialog's choice (%1, a card at\n"
    "another address that the dialog lists, such as parport1 0xD010, or an FTDI cable or GPIO\n"
    "chip that it lists), driven through the backend that CORVLINK_PORT names: auto (the default:\n"
    "ppdev on the /dev/parportN at that address, else direct I/O, which drives only the DOS/V\n"
    "addresses), direct, ppdev:DEVICE, ftdi:[DEVICE][,OPTION]... for an FTDI cable,\n"
    "gpio:CHIP[,OPTION]... for a GPIO chip, or sim:FILE[,OPTION]... for a simulated part;\n"
    "CORVLINK_PORT, when set, rules over a cable or chip the dialog chose.\n"
    "CORVLINK_TRACE=FILE records every port access.\n"
    "The program opens the port as it starts and holds it until it ends.\n"
    "\n"
    "Other arguments are Qt's own (-platform NAME, -style NAME, ...).";

// The exit status after --help or --version; nothing when the window is to start.
std::optional<int> AnswerInformationOptions(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  // -platform and -reverse are Qt's options, not bundles of one-letter ones (-v among them).
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QString::fromUtf8(kDescription).arg(QString::fromStdString(corvane::PortAddressList())));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Print this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Print the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  // Any other option is Qt's to take or leave, as it always was: no error here.
  parser.parse(arguments);
  if (parser.isSet(version)) {
    std::printf("Corvane %s\n", CORVANE_VERSION);
    return 0;
  }
  if (!parser.isSet(help)) return std::nullopt;
  // Only for the usage line, which names the program as it was started.
  int core_argc = argc;
  const QCoreApplication core(core_argc, argv);
  std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before Qt or anything else opens a file: a closed standard descriptor would otherwise be
  // given to it, and Qt's own messages, or a child's output, would be written into that file.
  if (!corvane::OpenClosedStandardStreams()) {
    std::fputs(
        "Corvane: a standard descriptor (0, 1 or 2) was closed and /dev/null could not be "
        "opened in its place; start the program with them open\n",
        stderr);
    return corvane::kExitUsage;
  }
  // Before anything reads the environment or opens a file.
  if (const std::string refusal = corvane::SetIdRefusal("Corvane", corvlink::CurrentProcessIds());
      !refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return corvane::kExitUsage;
  }
  if (const auto status = AnswerInformationOptions(argc, argv)) return *status;
  // From here on SIGTERM, SIGHUP and SIGINT end the program as its close boxes do.
  corvane::EndSignals::Install();
  // The desktop entry's name, which Wayland compositors match the window to.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quendrel.Corvane"));
  corvane::WriterApp app(argc, argv);
  return app.InitInstance();
}
