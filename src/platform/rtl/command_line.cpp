/*
 * Handles the start of a command-line program: parsing options, reporting errors, asking for a
 * password, checking a server address and preparing the runtime folder. Errors and prompts go to
 * standard error, which leaves standard output to the program's results. The functions share no
 * state, but PrepareRuntimeFolder has to run before the Qt application object is created, while
 * ParseCommandLine needs that object.
 */
#include "platform/rtl/command_line.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::rtl {

namespace {

void PrintError(const QString& text) {
  std::fputs((text + u'\n').toUtf8().constData(), stderr);
  std::fflush(stderr);
}

}  // namespace

void CommandLineError(const QString& message) {
  const QString program = QCoreApplication::applicationName();
  PrintError(program + QStringLiteral(": ") + message);
  PrintError(QStringLiteral("Try '%1 --help'.").arg(program));
  std::exit(2);
}

void ParseCommandLine(QCommandLineParser& parser, const QCoreApplication& app) {
  // Uses parse() because process() would exit with 1 on an error. Errors are checked first, so
  // --help beside an unknown option still exits with 2.
  if (!parser.parse(app.arguments())) CommandLineError(parser.errorText());
  // showHelp and showVersion do not return; with both options given, help wins.
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
}

bool ReadPasswordLine(QString* password, const QString& prompt) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo is turned off; the terminal still edits by line, so backspace works.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards what was typed before the echo went off.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  int c = 0;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(char(c));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's own Enter was not echoed, so the cursor is still on the prompt's line.
    std::fputs("\n", stderr);
  }
  // An empty line counts as read and gives an empty password; only input that ends before any
  // character answers false. Taken before the carriage return is dropped, which may empty the
  // line.
  const bool read = c == '\n' || !line.empty();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *password = QString::fromUtf8(line);
  std::fill(line.begin(), line.end(), '\0');
  return read;
}

QString ServerAddressProblem(const QString& address) {
  const QString t = address.trimmed();
  QString host = t;
  QString port;
  bool hasPort = false;
  if (t.startsWith(u'[')) {
    const qsizetype close = t.indexOf(u']');
    if (close < 0) return QStringLiteral("%1 is not HOST[:PORT]: ']' is missing").arg(t);
    // For "[::1]:5000" the bracket closes at 4, so the host is "::1" and the port starts at 6.
    host = t.mid(1, close - 1);
    if (close + 1 < t.size()) {
      if (t[close + 1] != u':') return QStringLiteral("%1 is not HOST[:PORT]").arg(t);
      port = t.mid(close + 2);
      hasPort = true;
    }
  } else if (t.count(u':') == 1) {  // more than one: a bare IPv6 address
    host = t.left(t.indexOf(u':'));
    port = t.mid(t.indexOf(u':') + 1);
    hasPort = true;
  }
  if (host.isEmpty()) return QStringLiteral("%1 names no computer").arg(t);
  // A flag rather than a test for empty text, so "db1:" is refused for its missing number while
  // "db1" passes.
  if (hasPort) {
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
      return QStringLiteral("the port of %1 must be a number from 1 to 65535").arg(t);
    }
  }
  return QString();
}

void PrepareRuntimeFolder() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  // The user's number in the name gives each user a separate folder.
  const QByteArray folder =
      QDir::tempPath().toLocal8Bit() + "/runtime-orvane-" + QByteArray::number(getuid());
  // The result is not checked, as the folder may remain from an earlier run; the test below
  // decides. lstat there does not follow a symbolic link, so a link fails the directory test.
  mkdir(folder.constData(), 0700);
  struct stat info {};
  // Only a folder of ours that nobody else may enter; otherwise Qt's own fallback and warning.
  if (lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
      (info.st_mode & 0777) == 0700) {
    qputenv("XDG_RUNTIME_DIR", folder);
  }
}

}  // namespace orvane::rtl
