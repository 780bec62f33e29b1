// orvane-cli process: the demo process from the command line, its progress, its result as the
// exit code, and Ctrl-C as a cancellation.

#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "platform/db/database.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

// Runs orvane-cli process as a child process against a test server and checks its progress lines,
// its totals and its exit code. Args() builds the connection and process parameters shared by the
// runs, and Start() launches the program and feeds it the password. The tests own the QProcess, so
// they can wait for it, read it while it runs or send it a signal. Totals are read from standard
// output, progress and failures from standard error.
class OrvaneCliProcessTest : public ::testing::Test {
 protected:
  QStringList Args(const QStringList& extra) const {
    // Year times 100 plus 1, so 2025 gives 202501. Taking it from today's date keeps the period in
    // the current year whenever the test runs.
    const int periodo = QDate::currentDate().year() * 100 + 1;
    return QStringList{"process",
                       "--server",
                       server_.Endpoint(),
                       "--user",
                       "ADMIN",
                       "--password-stdin",
                       "--param",
                       "COD_EMPR=smallint:1",
                       "--param",
                       QStringLiteral("PERIODO=integer:%1").arg(periodo),
                       "--param",
                       "COD_CONT=smallint:1"} +
           extra;
  }
  // Takes the process by reference and returns without waiting, since the cancellation test has to
  // act while the program is still running.
  void Start(QProcess& p, const QStringList& extra) {
    p.start(test::BinDir() + QStringLiteral("/orvane-cli"), Args(extra));
    p.write((test::TestServer::DemoPassword() + QLatin1Char('\n')).toUtf8());
    p.closeWriteChannel();
  }
  test::TestServer server_;
};

TEST_F(OrvaneCliProcessTest, RunsTheProcessOverWorkersAndShowsItsProgress) {
  QProcess p;
  Start(p, {"--threads", "3", "--key", "COD_EMPL", "--function", "NmAcumularCostos", "--query",
            "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1"});
  ASSERT_TRUE(p.waitForFinished(120000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("REGISTROS\t150\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("HILOS\t3\n")) << out.toStdString();
  EXPECT_TRUE(err.contains(" de 150 ")) << err.toStdString();
  EXPECT_TRUE(err.contains("transcurrido 0:00:")) << err.toStdString();
}

TEST_F(OrvaneCliProcessTest, TheExitCodeIsTheRunsResult) {
  // An employee the company does not have: the run fails, the others are done.
  QProcess fallido;
  // The second SELECT uses the company table just to add one row with the constant 77, so the run
  // gets the company's own keys and one that must fail.
  Start(fallido, {"--key", "COD_EMPL", "--query",
                  "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 UNION ALL SELECT 77 FROM "
                  "GN_EMPRE WHERE COD_EMPR = 1"});
  ASSERT_TRUE(fallido.waitForFinished(120000));
  EXPECT_EQ(fallido.exitCode(), 1);
  const QString out = QString::fromUtf8(fallido.readAllStandardOutput());
  // The failed key is not counted and does not stop the others: the total is still 150 while the
  // exit code is 1.
  EXPECT_TRUE(out.contains("EMPLEADOS\t150\n")) << out.toStdString();
  EXPECT_TRUE(QString::fromUtf8(fallido.readAllStandardError())
                  .contains("1 empleados no se pudieron procesar (hilo 1)"));

  QProcess mal;
  Start(mal, {"--threads", "2"});
  ASSERT_TRUE(mal.waitForFinished(60000));
  EXPECT_EQ(mal.exitCode(), 2) << "several workers without a query";
}

TEST_F(OrvaneCliProcessTest, CtrlCAsksTheServerToCancel) {
  // Forty times the demo's employees, each one a transaction of the costs process: a run long
  // enough to interrupt on any machine.
  {
    // The block closes the connection before the program starts, so it holds nothing open during
    // the run.
    auto db = db::Connection::Open(server_.DatabaseUrl());
    // 8 * A.N + B.N takes each value from 1 to 40 once, as A.N goes from 0 to 4 and B.N from 1 to
    // 8. With A.N = 2 and B.N = 3 it is 19, and employee 5 is copied as 1900005. The step of
    // 100000 keeps the copies apart as long as the original codes are below it.
    db->Execute(
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) SELECT 1, E.COD_EMPL + "
        "100000 * (8 * A.N + B.N), E.NOM_EMPL, E.APE_EMPL FROM BI_EMPLE E, (SELECT 0 AS N UNION "
        "ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) A, (SELECT 1 AS N "
        "UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL "
        "SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8) B WHERE E.COD_EMPR = 1");
  }
  QProcess p;
  Start(p, {"--key", "COD_EMPL", "--function", "NmAcumularCostos", "--progress-buffer", "1",
            "--query", "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1"});
  ASSERT_TRUE(p.waitForStarted());
  // Once the progress line shows, the workers run.
  QString err;
  // At most 600 waits of 100 ms, about a minute. The text is accumulated because one read may end
  // in the middle of the progress line.
  for (int i = 0; i < 600 && !err.contains(" de "); ++i) {
    p.waitForReadyRead(100);
    err += QString::fromUtf8(p.readAllStandardError());
  }
  ::kill(static_cast<pid_t>(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(120000));
  err += QString::fromUtf8(p.readAllStandardError());
  // 130 is the shell convention for a run ended by Ctrl-C, 128 plus signal number 2. Here the
  // program returns it itself, after writing both messages checked below.
  EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
  EXPECT_TRUE(err.contains("cancelación solicitada")) << err.toStdString();
  EXPECT_TRUE(err.contains("proceso cancelado")) << err.toStdString();
}

}  // namespace
}  // namespace orvane
