// bbsterm's command line; see command_line.h.
#include "hosts/terminal/bbsterm/command_line.h"

namespace zeb::bbsterm {

// Turns the argument list into a CommandLine, checking it in order: options the parser does not
// know, stray words, then the port's range. The first problem ends the work with its text in the
// caller's string, so a returned value has passed all three checks. The parser belongs to the
// caller, who can still ask it for the help text afterwards.
QString VersionLine() {
  return QStringLiteral("bbsterm (ZEB Mail) " ZEB_BBSTERM_VERSION);
}

std::optional<CommandLine> ParseCommandLine(QCommandLineParser& parser,
                                            const QStringList& arguments, QString* error) {
  parser.setApplicationDescription(
      QStringLiteral("The caller's terminal for ZEB Mail: Internet mail from a BBS."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Shows the version and exits."));
  const QCommandLineOption host(QStringLiteral("host"),
                                QStringLiteral("Connects at once to the site on host H."),
                                QStringLiteral("H"));
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("The site's port (default %1).").arg(kDefaultPort),
                                QStringLiteral("P"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Logs in as the user U."),
                                QStringLiteral("U"));
  parser.addOptions({version, host, port, user});
  // parse() only reports a problem; process() would print it and end the program itself.
  if (!parser.parse(arguments)) {
    *error = parser.errorText();
    return std::nullopt;
  }
  if (!parser.positionalArguments().isEmpty()) {
    *error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    return std::nullopt;
  }
  CommandLine line{.help = parser.isSet(help), .version = parser.isSet(version)};
  if (parser.isSet(host)) line.host = parser.value(host);
  if (parser.isSet(user)) line.user = parser.value(user);
  if (parser.isSet(port)) {
    bool ok = false;
    const uint value = parser.value(port).toUInt(&ok);
    // toUInt clears ok for text that is no number and for a negative one. The range test stops 0
    // and, for example, 70000, which the cast below would turn into 4464.
    if (!ok || value == 0 || value > 65535) {
      *error = QStringLiteral("The port must be a number from 1 to 65535, not '%1'.")
                   .arg(parser.value(port));
      return std::nullopt;
    }
    line.port = static_cast<quint16>(value);
  }
  // Asks whether an option was given, not what it holds, so an empty --host value counts too.
  line.connectNow = line.host || line.port || line.user;
  return line;
}

}  // namespace zeb::bbsterm
