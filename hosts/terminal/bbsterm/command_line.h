// bbsterm's command line:
//
//   bbsterm [--host H] [--port P] [--user U]
//   bbsterm --help | --version
//
// Any of --host, --port, --user connects at once (the missing ones from the
// connect dialog's remembered fields and the defaults); the password comes
// from ZEB_PASSWORD, else the connect dialog asks for it.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace zeb::bbsterm {

inline constexpr char kDefaultHost[] = "127.0.0.1";
inline constexpr quint16 kDefaultPort = 2323;

struct CommandLine {
  bool help = false;
  bool version = false;
  bool connectNow = false;
  std::optional<QString> host;
  std::optional<quint16> port;
  std::optional<QString> user;
};

// Sets up the parser's options (it keeps them for showHelp) and parses.
// Nothing, with the reason in *error, for an unknown option or a port that
// is not 1 to 65535.
std::optional<CommandLine> ParseCommandLine(QCommandLineParser& parser,
                                            const QStringList& arguments, QString* error);

// "bbsterm (ZEB Mail) 1.0.0.1"
QString VersionLine();

}  // namespace zeb::bbsterm
