// The programs' command lines behave alike: a wrong one exits with 2 and says what is wrong, the
// password is asked for without echo on a terminal, and no run warns about the runtime folder.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "test_paths.h"

namespace orvane {
namespace {

// What a run leaves to check: its exit code, or -1 when it crashed or was killed for taking too
// long, and its standard error.
struct ProgramRun {
  int code = -1;
  QString err;
};

// Runs one program to its end, for at most a minute, with `input` as the whole of its standard
// input.
ProgramRun Start(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Qt warns on standard error when it needs this folder and the variable is not set. With the
  // variable inherited from a desktop session, the checks for that warning could not fail.
  env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // as under a service or in a container
  p.setProcessEnvironment(env);
  p.start(test::BinDir() + u'/' + program, args);
  p.write(input);
  // End of input right after the password, so a program that asks for more gets nothing instead of
  // waiting out the minute.
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    // kill() only sends the signal. Waiting for the end is what makes exitStatus() report the
    // crash that becomes -1 below.
    p.waitForFinished();
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardError())};
}

TEST(CommandLineTest, WrongCommandLinesExitWithTwoAndSayWhy) {
  QTemporaryDir dir;
  const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("x.sqlite"));
  // Complete except for the value of --server, which must stay last: each case appends an address,
  // so the address is the one thing wrong with the command line.
  const QStringList report = {QStringLiteral("--alias"),
                              QStringLiteral("ORVANE"),
                              QStringLiteral("--user"),
                              QStringLiteral("ADMIN"),
                              QStringLiteral("--password-stdin"),
                              QStringLiteral("--company"),
                              QStringLiteral("1"),
                              QStringLiteral("--type"),
                              QStringLiteral("1"),
                              QStringLiteral("--from"),
                              QStringLiteral("01/01/2025"),
                              QStringLiteral("--to"),
                              QStringLiteral("31/01/2025"),
                              QStringLiteral("--layout"),
                              QStringLiteral("1"),
                              QStringLiteral("--output"),
                              QStringLiteral("2"),
                              QStringLiteral("--server")};
  // Ends in --server for the same reason as the list above.
  const QStringList cli = {QStringLiteral("--user"), QStringLiteral("ADMIN"),
                           QStringLiteral("--password-stdin"), QStringLiteral("ping"),
                           QStringLiteral("--server")};
  // `message` is a fragment looked for in standard error, so text around it may change without
  // breaking the case.
  struct Case {
    const char* program;
    QStringList args;
    const char* message;
  };
  // The port cases take 0, values above 65535 and a word that is no number, while ":7211" has a
  // valid port but no host. The --init-demo cases put the wrong value beside otherwise complete
  // options.
  const Case cases[] = {
      {"orvane-appserver", {QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
      {"orvane-bridge", {QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
      {"orvane-cli", {QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
      {"orvane-report", {QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
      {"orvane-appserver", {QStringLiteral("--db")}, "Missing value after '--db'."},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("stray")},
       "unexpected argument: stray"},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("--config"),
        dir.filePath(QStringLiteral("missing.ini"))},
       "missing.ini does not exist"},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--listen"),
        QStringLiteral("nonsense")},
       "invalid listen address 'nonsense': expected HOST:PORT"},
      {"orvane-bridge",
       {QStringLiteral("--listen"), QStringLiteral("nonsense")},
       "invalid listen address 'nonsense'"},
      {"orvane-bridge",
       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1")},
       "invalid listen address '127.0.0.1'"},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("--idle-timeout"), QStringLiteral("soon")},
       "--idle-timeout must be a positive number"},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("--init-demo"),
        QStringLiteral("--demo-employees"), QStringLiteral("0")},
       "--demo-employees must be a number from 1 to 1000000"},
      {"orvane-appserver",
       {QStringLiteral("--db"), db, QStringLiteral("--demo-employees"), QStringLiteral("10")},
       "--demo-employees needs --init-demo"},
      {"orvane-cli", cli + QStringList{QStringLiteral("127.0.0.1:99999")},
       "the port of 127.0.0.1:99999 must be a number from 1 to 65535"},
      {"orvane-cli", cli + QStringList{QStringLiteral("localhost:abc")},
       "the port of localhost:abc must be a number from 1 to 65535"},
      {"orvane-cli", cli + QStringList{QStringLiteral("localhost:0")},
       "the port of localhost:0 must be a number from 1 to 65535"},
      {"orvane-report", report + QStringList{QStringLiteral("nomina01:70000")},
       "the port of nomina01:70000 must be a number from 1 to 65535"},
      {"orvane-report", report + QStringList{QStringLiteral(":7211")}, ":7211 names no computer"},
  };
  for (const Case& c : cases) {
    // Puts the command line into the failure text; all the cases share the same lines of checks
    // below.
    SCOPED_TRACE(
        QStringLiteral("%1 %2").arg(QLatin1String(c.program), c.args.join(u' ')).toStdString());
    // The input line answers --password-stdin in the cli and report cases; the other cases do not
    // ask for it.
    const ProgramRun r = Start(QLatin1String(c.program), c.args, "secreto\n");
    // EXPECT instead of ASSERT, so one wrong case does not keep the rest from running.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("XDG_RUNTIME_DIR"))) << r.err.toStdString();
  }
  // Nothing was made of the database that refused to start.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("reportes"))));
}

TEST(CommandLineTest, HelpAndVersionExitWithZero) {
  for (const char* program : {"orvane-appserver", "orvane-bridge", "orvane-cli", "orvane-report"}) {
    SCOPED_TRACE(program);
    // Neither option is given a database or a server, so both must be answered before anything
    // else is required.
    EXPECT_EQ(Start(QLatin1String(program), {QStringLiteral("--help")}).code, 0);
    const ProgramRun version = Start(QLatin1String(program), {QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_FALSE(version.err.contains(QLatin1String("XDG_RUNTIME_DIR")));
  }
}

// Runs the program on a terminal of its own, types the password when asked, and answers what the
// terminal showed.
QByteArray TypePassword(const QString& program, const QStringList& args, const char* prompt) {
  std::vector<std::string> argv{(test::BinDir() + u'/' + program).toStdString()};
  for (const QString& a : args) argv.push_back(a.toStdString());
  // The pointers lead into the strings of `argv`, so that vector has to be complete first: a later
  // push_back could move the strings. execv needs the null pointer at the end.
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  int master = -1;
  // The child gets a new terminal as its standard input, output and error, and the parent keeps
  // the master side. A pipe would not do, since only a terminal has an echo to turn off.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(pointers[0], pointers.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and the unwritten output
    // that the fork copied from the test program.
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  QByteArray shown;
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    char buffer[512];
    fd_set read;
    FD_ZERO(&read);
    FD_SET(master, &read);
    // Set anew in each round, like the descriptor set, because select changes both on Linux.
    // Waiting a tenth of a second at a time keeps the deadline checked while the program is
    // silent.
    timeval wait{0, 100000};
    if (select(master + 1, &read, nullptr, nullptr, &wait) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      // On Linux, reading the master side fails once the program has closed its end, so an error
      // means the same as 0 here.
      if (n <= 0) break;  // the program ended
      shown.append(buffer, int(n));
    }
    // Searches everything shown so far, because the prompt may arrive in pieces.
    if (!typed && shown.contains(prompt)) {
      // Typed only once echo is off: a terminal echoes what arrives while it is on.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(::write(master, "secreto\n", 8), 8);
      // The prompt stays in `shown`, so without this flag the password would be typed again in
      // every round.
      typed = true;
    }
  }
  int status = 0;
  // Returns 0 when the program is still running, after the deadline or just before its end. It is
  // then killed, and the second waitpid collects it so that no zombie remains. Its exit status is
  // not looked at.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  // Fails the test when the prompt never came; otherwise a missing password in the output would
  // prove nothing.
  EXPECT_TRUE(typed) << shown.toStdString();
  return shown;
}

// No server is started for the cli and report cases, so these programs have to ask for the
// password before they depend on a connection.
TEST(CommandLineTest, PasswordStdinOnATerminalAsksWithoutEcho) {
  QTemporaryDir dir;
  // `prompt` is what TypePassword waits for before it types. It is compared byte by byte, so the
  // "ñ" also requires the program to write UTF-8 to the terminal.
  struct Case {
    const char* program;
    QStringList args;
    const char* prompt;
  };
  const Case cases[] = {
      {"orvane-cli",
       {QStringLiteral("--server"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--user"),
        QStringLiteral("ADMIN"), QStringLiteral("--password-stdin"), QStringLiteral("ping")},
       "Contraseña: "},
      {"orvane-report",
       {QStringLiteral("--server"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--alias"),
        QStringLiteral("ORVANE"), QStringLiteral("--user"), QStringLiteral("ADMIN"),
        QStringLiteral("--password-stdin"), QStringLiteral("--company"), QStringLiteral("1"),
        QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--from"),
        QStringLiteral("01/01/2025"), QStringLiteral("--to"), QStringLiteral("31/01/2025"),
        QStringLiteral("--layout"), QStringLiteral("1"), QStringLiteral("--output"),
        QStringLiteral("2")},
       "Contraseña: "},
      {"orvane-appserver",
       {QStringLiteral("--db"),
        QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("p.sqlite")),
        QStringLiteral("--set-password"), QStringLiteral("ADMIN")},
       "New password: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const QByteArray shown = TypePassword(QLatin1String(c.program), c.args, c.prompt);
    EXPECT_TRUE(shown.contains(c.prompt)) << shown.toStdString();
    // The terminal itself would have echoed the typed line into `shown` if the program had left
    // echo on.
    EXPECT_FALSE(shown.contains("secreto")) << shown.toStdString();
  }
}

}  // namespace
}  // namespace orvane
