// bbsterm, the caller's terminal program for ZEB Mail; the manual page is
// bbsterm.1. A thin main: the command line, the main window, the ways the
// desktop asks it to end (signals, the window manager's close), and a call
// to the site at once when the command line names one.
#include <QApplication>

#include <cstdio>
#include <optional>

#include "hosts/terminal/bbsterm/close_requests.h"
#include "hosts/terminal/bbsterm/command_line.h"
#include "hosts/terminal/bbsterm/main_window.h"
#include "hosts/terminal/bbsterm/quit_signals.h"

using namespace zeb::bbsterm;

namespace {

// --help and --version answer before any window system is needed, so they
// work without a display.
std::optional<CommandLine> ReadCommandLine(int argc, char** argv, int* exitCode) {
  QCoreApplication probe(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("bbsterm"));
  QCommandLineParser parser;
  QString error;
  std::optional<CommandLine> line = ParseCommandLine(parser, QCoreApplication::arguments(), &error);
  if (!line) {
    std::fprintf(stderr, "bbsterm: %s\nTry 'bbsterm --help'.\n", qPrintable(error));
    *exitCode = 2;
    return std::nullopt;
  }
  if (line->help || line->version) {
    std::printf("%s", qPrintable(line->help ? parser.helpText() : VersionLine() + '\n'));
    *exitCode = 0;
    return std::nullopt;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const std::optional<CommandLine> line = ReadCommandLine(argc, argv, &exitCode);
  if (!line) return exitCode;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("bbsterm"));
  MainWindow window(TerminalPaths::Standard());
  window.resize(1000, 700);
  window.show();
  const auto quit = [&window] { window.Quit(); };
  QuitOnSignals(&window, quit);
  WatchBlockedCloseRequests(&window, quit);
  QObject::connect(&window, &MainWindow::quitFinished, &application,
                   [] { QCoreApplication::exit(0); });
  if (line->connectNow) {
    ConnectFields fields = RememberedFields(window.settings());
    if (line->host) fields.host = *line->host;
    if (line->port) fields.port = *line->port;
    if (line->user) fields.user = *line->user;
    fields.password = qEnvironmentVariable("ZEB_PASSWORD");
    window.ConnectTo(fields);
  }
  return QApplication::exec();
}
