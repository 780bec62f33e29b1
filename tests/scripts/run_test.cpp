// ./run as a newcomer meets it: its usage, the demo report, and a demo server that only ./run
// stop ends, also when its folder was removed, and only when it is really the demo's.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "test_paths.h"

namespace orvane::test {
namespace {

// Drives the ./run script as a child process and checks its exit code, what it prints and the demo
// server it leaves running. Run gives the calls of one test the same temporary data home, so a
// later call meets the demo folder of an earlier one. ServerPid reads the server's process id from
// that folder, and Alive asks the system whether the process still exists. The server outlives the
// call that started it, so TearDown runs stop after each test. A code of -1 stands for a script
// that did not exit normally.
struct Result {
  int code = -1;
  QString out, err;
};

class RunScriptTest : public testing::Test {
 protected:
  Result Run(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path());
    env.insert(QStringLiteral("ORVANE_BUILD_DIR"), QFileInfo(BinDir()).absolutePath());
    env.insert(QStringLiteral("ORVANE_RUN_BUILD"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVANE_SOURCE_DIR "/run"), args);
    p.write(input);
    // Closing the channel gives the script an end of file after the input. A prompt that reads
    // more than the test supplied then fails at once instead of waiting out the three minutes
    // below.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(180000)) << args.join(u' ').toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  QString Demo() const { return home_.filePath(QStringLiteral("Nexamark/Orvane/demo")); }
  // Gives 0 when the file cannot be opened or holds no number, and Alive counts 0 as not running.
  qint64 ServerPid() const {
    QFile f(Demo() + QStringLiteral("/server.pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
  }
  // Signal 0 is not delivered; kill only reports whether the process could be signalled. The check
  // on pid comes first because kill(0, ...) addresses the caller's own process group and would
  // succeed.
  static bool Alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

  // Runs even when an ASSERT has ended the test early. home_ is destroyed after it, so stop still
  // finds the temporary data home.
  void TearDown() override { Run({QStringLiteral("stop")}); }

  QTemporaryDir home_;
};

TEST_F(RunScriptTest, UsageAndUnknownCommands) {
  const Result help = Run({QStringLiteral("--help")});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: ./run"))) << help.out.toStdString();
  const Result unknown = Run({QStringLiteral("reprot")});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("run: unknown command 'reprot'")))
      << unknown.err.toStdString();
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("usage: ./run")));
}

TEST_F(RunScriptTest, TheDemoReportAndAServerThatOnlyStopEnds) {
  const Result first = Run({});
  ASSERT_EQ(first.code, 0) << first.err.toStdString();
  // Takes what follows the phrase. Without the phrase the section is empty, and the isFile check
  // fails.
  const QString pdf = first.out.trimmed().section(QStringLiteral("run: the report is in "), 1);
  EXPECT_TRUE(QFileInfo(pdf).isFile()) << first.out.toStdString();
  const qint64 server = ServerPid();
  ASSERT_TRUE(Alive(server));

  // A pid file that names another process: ./run stop leaves it alone, and still finds its own.
  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("120")});
  ASSERT_TRUE(other.waitForStarted());
  QFile pidFile(Demo() + QStringLiteral("/server.pid"));
  ASSERT_TRUE(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
  pidFile.write(QByteArray::number(other.processId()));
  // Closed before the next Run so that the script reads the new number from disk, not one still in
  // this object's buffer.
  pidFile.close();
  EXPECT_EQ(Run({QStringLiteral("stop")}).code, 0);
  EXPECT_EQ(other.state(), QProcess::Running);
  other.kill();
  other.waitForFinished();
  // Polls for up to 5 seconds (50 times 100 ms), since the server may still be shutting down when
  // the script returns.
  for (int i = 0; i < 50 && Alive(server); ++i) QThread::msleep(100);
  EXPECT_FALSE(Alive(server));

  // The demo folder removed while the server runs: neither the next ./run nor ./run stop leaves
  // it behind.
  ASSERT_EQ(Run({}).code, 0);
  // Remembered before the folder goes, because the pid file is deleted with it.
  const qint64 orphan = ServerPid();
  ASSERT_TRUE(Alive(orphan));
  ASSERT_TRUE(QDir(Demo()).removeRecursively());
  const Result again = Run({});
  EXPECT_EQ(again.code, 0) << again.err.toStdString();
  EXPECT_TRUE(
      again.err.contains(QStringLiteral("stopping the demo server of the removed demo "
                                        "folder")))
      << again.err.toStdString();
  for (int i = 0; i < 50 && Alive(orphan); ++i) QThread::msleep(100);
  EXPECT_FALSE(Alive(orphan));
  // The second ./run has started a server of its own. Its folder is removed too, this time to try
  // stop instead of another start.
  const qint64 next = ServerPid();
  ASSERT_TRUE(QDir(Demo()).removeRecursively());
  EXPECT_EQ(Run({QStringLiteral("stop")}).code, 0);
  for (int i = 0; i < 50 && Alive(next); ++i) QThread::msleep(100);
  EXPECT_FALSE(Alive(next));
}

TEST_F(RunScriptTest, ReportTakesAnotherUserAndAServerWithTheDemoAlias) {
  // Sets up the demo and its server, whose endpoint file is read next.
  ASSERT_EQ(Run({}).code, 0);
  QFile endpoint(Demo() + QStringLiteral("/server.endpoint"));
  ASSERT_TRUE(endpoint.open(QIODevice::ReadOnly));
  const QString server = QString::fromUtf8(endpoint.readAll().trimmed());
  const QStringList report = {QStringLiteral("report"),
                              QStringLiteral("--company"),
                              QStringLiteral("1"),
                              QStringLiteral("--type"),
                              QStringLiteral("1"),
                              QStringLiteral("--from"),
                              QStringLiteral("01/01/%1").arg(QDate::currentDate().year() - 1),
                              QStringLiteral("--to"),
                              QStringLiteral("31/01/%1").arg(QDate::currentDate().year() - 1),
                              QStringLiteral("--layout"),
                              QStringLiteral("2"),
                              QStringLiteral("--output"),
                              QStringLiteral("2")};
  // The password of --user is read, not the demo's filled in.
  Result r = Run(report + QStringList{QStringLiteral("--user"), QStringLiteral("CONSULTA"),
                                      QStringLiteral("--server"), server},
                 "orvane-demo\n");
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("usuario CONSULTA"))) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo(r.out.trimmed()).isFile()) << r.out.toStdString();
  // The same user with a wrong password, and this time without --server. Refusal gives code 1,
  // unlike the 2 of an unknown command.
  r = Run(report + QStringList{QStringLiteral("--user"), QStringLiteral("CONSULTA")},
          "equivocada\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Usuario o contraseña no válidos")))
      << r.err.toStdString();
}

}  // namespace
}  // namespace orvane::test
