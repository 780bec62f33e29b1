// What a client can make the server do: where it listens, what it writes to its log and its
// files, and how far one client can hold the server or its database from the others.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/rpc/dcom_connection.h"
#include "platform/rpc/row_codec.h"
#include "platform/rtl/exception.h"
#include "proto/orvane.grpc.pb.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

// The code is the program's exit code, or -1 if it did not end normally, or -2 if it ran out of
// time and was killed.
struct ProgramRun {
  int code = -1;
  QString out, err;
};

// Runs one of the built programs to its end and collects both outputs. Several tests expect a
// server to refuse to start; the time limit turns one that starts after all into code -2, where
// the test would otherwise hang.
ProgramRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                      int milliseconds = 60000) {
  QProcess p;
  p.start(test::BinDir() + QLatin1Char('/') + program, args);
  p.write(input);
  // Gives the program the end of its input once the written bytes are through, so one that reads
  // up to the end does not wait for more.
  p.closeWriteChannel();
  if (!p.waitForFinished(milliseconds)) {
    p.kill();
    // The second wait lets the killed process really end before its output is read and the
    // QProcess is destroyed.
    p.waitForFinished();
    return {-2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  // Qt's exit code has a meaning only after a normal exit, so a crash is mapped to -1 and cannot
  // pass for a code the program chose.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// A bare gRPC client, for messages and half-finished streams that the tests must control
// themselves instead of going through DcomConnection.
std::unique_ptr<wire::AppServer::Stub> Stub(const QString& endpoint) {
  return wire::AppServer::NewStub(
      grpc::CreateChannel(endpoint.toStdString(), grpc::InsecureChannelCredentials()));
}

// Starts a new server for each test and engine, so that a log, a port or a database file checked
// by one test holds nothing from another.
class LimitsTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override { server_ = std::make_unique<test::TestServer>(Options()); }
  virtual test::TestServerOptions Options() const { return {GetParam(), true, {}}; }

  std::unique_ptr<test::TestServer> server_;
};

// The two exit codes tell the reasons apart: 2 when the address itself is refused, 1 when the
// address is acceptable but the port cannot be had.
TEST_P(LimitsTest, ListeningTakesOnlyLoopbackOrTlsAndAPortOfItsOwn) {
  // Spelt like loopback, but another computer's name: not without TLS.
  const ProgramRun named = RunProgram(
      QStringLiteral("orvane-appserver"),
      server_->WithClientLogin({QStringLiteral("--db"), server_->DatabaseUrl(),
                                QStringLiteral("--listen"), QStringLiteral("127.lan.example:0")}));
  EXPECT_EQ(named.code, 2) << named.err.toStdString();
  EXPECT_TRUE(named.err.contains(QStringLiteral("without TLS"))) << named.err.toStdString();

  // The port of the running server is not shared with a second one, nor with a bridge.
  const QString taken = QStringLiteral("127.0.0.1:%1").arg(server_->Port());
  // If the port could be shared, this second server would start and keep running; it would then be
  // killed after 20 seconds and give -2 in place of the expected 1.
  const ProgramRun second =
      RunProgram(QStringLiteral("orvane-appserver"),
                 server_->WithClientLogin({QStringLiteral("--db"), server_->DatabaseUrl(),
                                           QStringLiteral("--listen"), taken}),
                 {}, 20000);
  EXPECT_EQ(second.code, 1) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains(QStringLiteral("cannot listen"))) << second.err.toStdString();
  const ProgramRun bridge =
      RunProgram(QStringLiteral("orvane-bridge"), {QStringLiteral("--listen"), taken}, {}, 20000);
  EXPECT_EQ(bridge.code, 1) << bridge.err.toStdString();

  // A full login and a query, to show that the two failed starts did not disturb the server that
  // owns the port.
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  EXPECT_EQ(c.ProviderOpenAll({QStringLiteral("DtsPQbe"), QStringLiteral("SELECT 1 FROM DUAL"), {}})
                .rows.size(),
            1u)
      << "the first server still has its clients";
}

TEST_P(LimitsTest, ClientValuesCannotForgeLogLines) {
  // Has the shape of the line for a successful login. If the line break in front of it were logged
  // as it is, the log would hold a line starting with exactly this text.
  const std::string forged = "orvane.server: user 'ADMIN' logged in to ZPelcora (session 1)";
  auto stub = Stub(server_->Endpoint());
  grpc::ClientContext context;
  wire::ConnectRequest request;
  request.set_program_id("ZPelcora.ZPelcoraDmr");
  // The first line break would begin the forged line, and the escape sequence at the end would
  // make a terminal erase the line it stands on.
  request.set_client_computer("pc\n" + forged + "\r\n\x1b[2K");
  wire::ConnectReply reply;
  ASSERT_TRUE(stub->Connect(&context, request, &reply).ok());

  rpc::DcomConnection c;
  c.SetComputerName(server_->Endpoint());
  c.SetServerName(QStringLiteral("ZPelcora.ZPelcoraDmr"));
  // The second way into the log: the user name of a login. The user does not exist, so the result
  // must be 1, and the name sent must still not open a line of its own.
  Variant data{
      Variant("ORVANE"),     Variant(QStringLiteral("NADIE\n") + QString::fromStdString(forged)),
      Variant("x"),          Variant("D"),
      Variant::FromInt32(1), Variant("ZPelcora"),
      Variant("127.0.0.1"),  Variant("DCOM")};
  Variant answer, error;
  EXPECT_EQ(c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(), 1);

  const QStringList lines = server_->Process().Log().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    EXPECT_FALSE(line.startsWith(QString::fromStdString(forged))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\x1b'))) << line.toStdString();
  }
  // The checks above would also pass if the server logged nothing. This one requires the message
  // to be there, with the line break written as a backslash and the letter n.
  EXPECT_TRUE(
      server_->Process().Log().contains(QStringLiteral("pc\\n") + QString::fromStdString(forged)))
      << "written escaped, on the line of its own message";
}

TEST_P(LimitsTest, TheServersFilesAreItsUsersAlone) {
  if (GetParam() != db::Engine::SQLite) GTEST_SKIP() << "PostgreSQL keeps its own files";
  // Cuts the "sqlite:" prefix off the URL, which leaves the path of the database file.
  const QString file = server_->DatabaseUrl().mid(QStringLiteral("sqlite:").size());
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);  // the journal files are there
  int seen = 0;
  // Hidden entries are asked for by name because Qt leaves them out otherwise, and folders are
  // listed as well as files, down through the subfolders.
  QDirIterator it(QFileInfo(file).absolutePath(),
                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    // The mask 077 keeps the permission bits of the group and of others. A file of mode 0600 gives
    // 0 and passes; one of mode 0644 gives 044 and fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << path.toStdString() << " mode " << std::oct << st.st_mode;
    ++seen;
  }
  // Keeps the loop from passing on an empty folder, where it would have checked nothing.
  EXPECT_GE(seen, 3) << "the database, its journal and the report folders";
}

// Runs the tests of LimitsTest above once for each engine that TestEngines() returns, with the
// engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, LimitsTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// Servers with tight limits, so that the tests reach them in seconds.
class TightLimitsTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  // Each test calls this first with its own limits; there is no SetUp, so server_ is null until
  // then. The settings become the lines of a [server] section, which the server reads through
  // --config. The function returns void because ASSERT_TRUE needs that.
  void Start(const QStringList& settings) {
    const QString config = dir_.filePath(QStringLiteral("limits.ini"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[server]\n" + settings.join(QLatin1Char('\n')) + "\n").toUtf8());
    // Closing writes out the buffered text, which must be on disk before another process opens the
    // file.
    f.close();
    server_ = std::make_unique<test::TestServer>(
        test::TestServerOptions{GetParam(), true, {QStringLiteral("--config"), config}});
  }

  struct Login {
    int result = -1;
    QString error;
  };
  // Returns the result and the error text and does not assert on them, so a test can expect a
  // refusal and compare its wording. It may be called repeatedly on one connection.
  Login LogIn(rpc::DcomConnection& c, const QString& user, const QString& password) {
    c.SetComputerName(server_->Endpoint());
    c.SetServerName(QStringLiteral("ZPelcora.ZPelcoraDmr"));
    Variant data{Variant("ORVANE"),     Variant(user),       Variant(password),    Variant("D"),
                 Variant::FromInt32(1), Variant("ZPelcora"), Variant("127.0.0.1"), Variant("DCOM")};
    Variant answer, error;
    Login l;
    l.result = c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt();
    l.error = error.ToString();
    return l;
  }

  // Declared before server_, so the server is destroyed first and its settings file is still there
  // while it stops.
  QTemporaryDir dir_;
  std::unique_ptr<test::TestServer> server_;
};

using Clock = std::chrono::steady_clock;
// The steady clock does not jump when the system time is set, so the time limits checked below
// stay meaningful.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One client that starts sending its changes and then sends nothing more holds neither the
// database nor the logins of the others, and is cut off after the stall limit.
TEST_P(TightLimitsTest, AnUnfinishedDeltaHoldsNothing) {
  Start({QStringLiteral("stall_timeout=3")});
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  auto stub = Stub(server_->Endpoint());
  grpc::ClientContext context;
  wire::ApplyUpdatesReply reply;
  auto writer = stub->ApplyUpdates(&context, &reply);
  wire::ApplyUpdatesRequest first;
  first.mutable_request()->set_connection_id(c.ConnectionId().toStdString());
  first.mutable_request()->set_provider("DtsPGnNotas");
  // generic notes: every user's to write and read
  for (const char* f : {"FOR_NOTA", "RMT_NOTA", "TEM_NOTA", "TIP_ALER"}) first.add_fields(f);
  first.set_max_errors(-1);
  // Writes straight into the message's own buffer. The values must come in the order of the fields
  // added above, and Finish() must be called before the message is sent.
  rpc::RowWriter values(first.mutable_rows()->mutable_values()->mutable_data());
  first.mutable_rows()->add_kinds(wire::CHANGE_INSERT);
  values.Write(Variant("Colgada"));
  values.Write(Variant(1));
  values.Write(Variant("sin fin"));
  values.Write(Variant("G"));
  values.Finish();
  // One change kind was added and one row written, so the count is 1.
  first.mutable_rows()->mutable_values()->set_row_count(1);
  // Taken just before the first message goes out, since both time bounds below are measured from
  // it.
  const auto start = Clock::now();
  ASSERT_TRUE(writer->Write(first));

  rpc::DcomConnection other;
  const Login l = LogIn(other, QStringLiteral("NOMINA"), test::TestServer::DemoPassword());
  EXPECT_EQ(l.result, 0) << l.error.toStdString();
  // The bound lies under the stall limit of 3 seconds, so a login that had waited for the
  // unfinished delta to be cut off would not pass.
  EXPECT_LT(SecondsSince(start), 2.5) << "the login did not wait for the delta";
  rpc::Delta delta{{QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"),
                    QStringLiteral("TEM_NOTA"), QStringLiteral("TIP_ALER")},
                   {{rpc::ChangeKind::Insert,
                     {},
                     {Variant("Otra"), Variant(1), Variant("nota"), Variant("G")}}}};
  // Writes through the same provider as the unfinished delta, and before that one has ended, so a
  // lock held by the first client would show here.
  const rpc::ApplyResult applied =
      other.ProviderApplyUpdates({QStringLiteral("DtsPGnNotas"), QString(), {}}, delta, -1);
  EXPECT_TRUE(applied.errors.empty())
      << (applied.errors.empty() ? std::string() : applied.errors.front().message.toStdString());

  // No end of the stream was announced, so this blocks until the server itself closes the call.
  // The status must be a failure, because the delta was never complete.
  const grpc::Status cut = writer->Finish();
  EXPECT_FALSE(cut.ok());
  EXPECT_LT(SecondsSince(start), 15) << "cut off after the stall limit";
  // The first client's row had been sent in full, yet nothing of it may remain; the second
  // client's row, applied meanwhile, must be kept.
  EXPECT_EQ(test::CountNotes(other, "Colgada"), 0);
  EXPECT_EQ(test::CountNotes(other, "Otra"), 1);
}

// More result streams that nobody reads than the server has database connections: logins go on
// (they have a reserve), other calls wait a bounded time, and the stalled streams are cut off.
TEST_P(TightLimitsTest, UnreadResultStreamsDoNotStarveLogins) {
  Start({QStringLiteral("stall_timeout=4"), QStringLiteral("pool_wait=1")});
  // Has to stay above the number of database connections the server keeps, or the logins would
  // never meet an exhausted pool.
  constexpr int kStreams = 18;
  std::vector<std::unique_ptr<rpc::DcomConnection>> clients;
  // A ClientContext can be neither copied nor moved and must outlive its call, hence the pointers.
  // Being declared before the readers, the contexts are destroyed after them.
  std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
  std::vector<std::unique_ptr<grpc::ClientReader<wire::OpenReply>>> readers;
  std::vector<std::unique_ptr<wire::AppServer::Stub>> stubs;
  // Three million rows, each with a text of 34 characters and a number, make over 100 million
  // characters. That is meant to be far more than the transport buffers, so the server has to stop
  // in the middle of sending when nobody reads.
  const char* big =
      "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 3000000) "
      "SELECT I, 'una fila que nadie lee, la número ' || I AS TEXTO FROM N";
  for (int i = 0; i < kStreams; ++i) {
    clients.push_back(std::make_unique<rpc::DcomConnection>());
    test::LoginAs(*clients.back(), *server_);
    stubs.push_back(Stub(server_->Endpoint()));
    contexts.push_back(std::make_unique<grpc::ClientContext>());
    wire::ProviderRequest request;
    request.set_connection_id(clients.back()->ConnectionId().toStdString());
    request.set_provider("DtsPTemporal");
    request.set_command_text(big);
    // Opens the stream and reads nothing from it. The reader is kept, because the stalled call
    // must stay open until the end of the test.
    readers.push_back(stubs.back()->Open(contexts.back().get(), request));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every stream has begun

  const auto start = Clock::now();
  rpc::DcomConnection late;
  const Login l = LogIn(late, QStringLiteral("NOMINA"), test::TestServer::DemoPassword());
  EXPECT_EQ(l.result, 0) << l.error.toStdString();
  // The bound of 3 seconds stays under the stall limit of 4, so that a login which got its
  // connection only from a cut-off stream would be too late.
  EXPECT_LT(SecondsSince(start), 3) << "the login found a connection of its own";

  // Once the stalled streams are cut off, the server serves again.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(5500));
  for (int i = 0; i < kStreams; ++i) {
    wire::OpenReply chunk;
    // Takes out what had arrived before the cut. Read() returns false once nothing more will come,
    // and then Finish() gives the status, which must show a failure and not a complete result.
    while (readers[i]->Read(&chunk)) {
    }
    EXPECT_FALSE(readers[i]->Finish().ok()) << "stream " << i;
  }
  // An ordinary call, not a login, gets a database connection again. No note has this name, so the
  // count is 0.
  EXPECT_EQ(test::CountNotes(late, "Nadie"), 0);
}

TEST_P(TightLimitsTest, StatementsHaveATimeLimit) {
  Start({QStringLiteral("statement_timeout=2")});
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  const auto start = Clock::now();
  // The recursion has no end condition, so the query cannot finish by itself and the statement
  // limit of 2 seconds has to stop it. The client sees this as a DatabaseError.
  EXPECT_THROW(c.ProviderOpenAll({QStringLiteral("DtsPTemporal"),
                                  QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL "
                                                 "SELECT I + 1 FROM N) SELECT COUNT(*) FROM N"),
                                  {}}),
               DatabaseError);
  EXPECT_LT(SecondsSince(start), 15);
  EXPECT_EQ(test::CountNotes(c, "Nadie"), 0) << "and the connection serves the next call";
}

TEST_P(TightLimitsTest, MessageSizesAreBoundedBeforeAndAfterLogin) {
  Start({QStringLiteral("max_message_kb=1024"), QStringLiteral("login_message_kb=16")});
  auto stub = Stub(server_->Endpoint());
  {
    grpc::ClientContext context;
    wire::ConnectRequest request;
    request.set_program_id("ZPelcora.ZPelcoraDmr");
    // 64 KB, four times what is allowed before a login, though well under the general limit of
    // 1024 KB.
    request.set_client_computer(std::string(64 * 1024, 'x'));
    wire::ConnectReply reply;
    EXPECT_EQ(stub->Connect(&context, request, &reply).error_code(),
              grpc::StatusCode::RESOURCE_EXHAUSTED);
  }
  grpc::ClientContext context;
  wire::ConnectRequest request;
  request.set_program_id("ZPelcora.ZPelcoraDmr");
  wire::ConnectReply connected;
  ASSERT_TRUE(stub->Connect(&context, request, &connected).ok());
  // Captures the connect reply by reference, so that replacing its connection id further down
  // makes the same call run on a logged-in connection.
  auto invoke = [&](size_t bytes) {
    grpc::ClientContext call;
    wire::InvokeRequest r;
    r.set_connection_id(connected.connection_id());
    r.set_method("BuscarFechaServidor");
    wire::InvokeReply reply;
    // One argument is the wrong count for this method. A message that passes the size check
    // therefore fails later and with another code, which tells "too large" from "taken and
    // examined".
    r.mutable_args()->Add()->set_string(std::string(bytes, 'y'));
    return stub->Invoke(&call, r, &reply).error_code();
  };
  EXPECT_EQ(invoke(64 * 1024), grpc::StatusCode::RESOURCE_EXHAUSTED) << "before the login";

  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  // From here on invoke() uses the id of the logged-in client, so the limit of 1024 KB applies: 64
  // KB is let through and 4 MB is not.
  connected.set_connection_id(c.ConnectionId().toStdString());
  EXPECT_EQ(invoke(64 * 1024), grpc::StatusCode::INVALID_ARGUMENT)
      << "taken after the login (and refused for its argument count)";
  EXPECT_EQ(invoke(4 * 1024 * 1024), grpc::StatusCode::RESOURCE_EXHAUSTED) << "over the limit";

  // A message far over the limit: what the transport holds of it stays bounded (it closes
  // connections to stay within its memory, maybe other clients' too), and the server goes on.
  const auto peak = [&] {
    // Linux gives the highest resident memory of a process, in kB, in the line VmHWM. As a
    // high-water mark it still shows memory that the server has already given back.
    QFile status(QStringLiteral("/proc/%1/status").arg(server_->Process().Pid()));
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n')) {
      // Drops the six characters of the label, trims the blanks and takes the number in front of
      // the unit. The return type is deduced, so the 0LL below must match toLongLong().
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return 0LL;
  };
  const long long before = peak();
  {
    auto flood = Stub(server_->Endpoint());
    grpc::ClientContext call;
    wire::ConnectRequest huge;
    huge.set_client_computer(std::string(256 * 1024 * 1024, 'z'));
    wire::ConnectReply reply;
    EXPECT_FALSE(flood->Connect(&call, huge, &reply).ok());
  }
  // 128 * 1024 kB is 128 MB, half of the message sent. A server that held the whole 256 MB would
  // go over it.
  EXPECT_LT(peak() - before, 128 * 1024) << "kB the server grew by";
  // A new client, because the flood may have cost the older ones their connections.
  rpc::DcomConnection next;
  test::LoginAs(next, *server_);
  EXPECT_EQ(test::CountNotes(next, "Nadie"), 0);
}

TEST_P(TightLimitsTest, ConnectionsWithoutALoginAreFewAndShortLived) {
  Start({QStringLiteral("connects_per_second=2"), QStringLiteral("connect_burst=10"),
         QStringLiteral("pending_per_address=8"), QStringLiteral("login_window=2")});
  auto stub = Stub(server_->Endpoint());
  // The id is handed back only where the caller passes a place for it.
  auto connect = [&](std::string* id) {
    grpc::ClientContext context;
    wire::ConnectRequest request;
    request.set_program_id("ZPelcora.ZPelcoraDmr");
    wire::ConnectReply reply;
    const grpc::Status status = stub->Connect(&context, request, &reply);
    if (id) *id = reply.connection_id();
    return status.error_code();
  };
  std::string first;
  EXPECT_EQ(connect(&first), grpc::StatusCode::OK);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(connect(nullptr), grpc::StatusCode::OK) << i;
  // Eight connections have used eight of the ten tokens in the burst, so this refusal comes from
  // the limit of eight pending per address and not from the rate.
  EXPECT_EQ(connect(nullptr), grpc::StatusCode::RESOURCE_EXHAUSTED) << "eight wait for a login";

  // Kept alive but never logged in, they go after the login window.
  const auto start = Clock::now();
  grpc::StatusCode alive = grpc::StatusCode::OK;
  // Asks every 200 ms until the answer changes. These calls must not prolong the login window of 2
  // seconds; the bound of 15 seconds ends the loop if the connection never goes.
  while (alive == grpc::StatusCode::OK && SecondsSince(start) < 15) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    grpc::ClientContext context;
    wire::ConnectionRef ref;
    ref.set_connection_id(first);
    wire::Empty empty;
    alive = stub->KeepAlive(&context, ref, &empty).error_code();
  }
  EXPECT_EQ(alive, grpc::StatusCode::NOT_FOUND);
  EXPECT_LT(SecondsSince(start), 6);
  // The rate: the burst is spent; a logged-in client still comes in once a token is back.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Two connects per second give back one token every 500 ms, so the 600 ms waited are enough for
  // this one.
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  EXPECT_EQ(test::CountNotes(c, "Nadie"), 0);
}

TEST_P(TightLimitsTest, FailedLoginsAreHeldBackWithTheSameAnswer) {
  Start({QStringLiteral("login_failures=3"), QStringLiteral("login_hold=2")});
  const QString good = test::TestServer::DemoPassword();
  rpc::DcomConnection c;
  // Measures one login on the shared connection, so that the time of a refusal can be compared as
  // well as its text.
  auto timed = [&](const QString& user, const QString& password, double* seconds) {
    const auto start = Clock::now();
    const Login l = LogIn(c, user, password);
    *seconds = SecondsSince(start);
    return l;
  };
  // wrongTime is overwritten on each pass and ends up as the time of the third wrong attempt, the
  // one that reaches login_failures.
  double wrongTime = 0, heldTime = 0, seconds = 0;
  Login wrong;
  for (int i = 0; i < 3; ++i)
    wrong = timed(QStringLiteral("NOMINA"), QStringLiteral("mala"), &wrongTime);
  EXPECT_EQ(wrong.result, 1);
  // Sent within the 2-second hold with the right password. It must look like a wrong one, or the
  // answer would tell that the password was good.
  const Login held = timed(QStringLiteral("NOMINA"), good, &heldTime);
  EXPECT_EQ(held.result, 1) << "held back, even with the right password";
  EXPECT_EQ(held.error, wrong.error) << "the same answer";
  // A refusal that skipped the work of checking a password would show by its speed. If a wrong
  // login takes 200 ms, a held one must take more than 50 ms.
  EXPECT_GT(heldTime, wrongTime / 4) << "and no quicker";
  // The hold belongs to the user name and not to the connection, since ADMIN gets in over the same
  // one.
  EXPECT_EQ(timed(QStringLiteral("ADMIN"), good, &seconds).result, 0) << "other users go on";

  // Guessing on lengthens the hold only up to its ceiling.
  for (int i = 0; i < 6; ++i) {
    // Six more wrong attempts, 1.1 seconds apart, go on for over 6 seconds while the user is held
    // or has just been released.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    timed(QStringLiteral("NOMINA"), QStringLiteral("mala"), &seconds);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  // The 2.2 seconds waited are just over login_hold. The login can succeed only if the further
  // attempts did not lengthen the hold beyond about 2 seconds.
  const Login after = timed(QStringLiteral("NOMINA"), good, &seconds);
  EXPECT_EQ(after.result, 0) << after.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, TightLimitsTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// A server that speaks only TLS on this computer is reached through "localhost", under the name
// its certificate gives.
TEST(LocalTlsTest, LocalClientsReachATlsServerThroughLocalhost) {
  QTemporaryDir dir;
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  // Makes a self-signed certificate for the name localhost, valid for two days. The key is left
  // without a passphrase (-nodes), so the server can load it unattended.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost")});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  test::TestServer server({db::Engine::SQLite,
                           true,
                           {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key}});
  // The self-signed certificate is its own issuer, so the same file serves the client as its CA.
  // The password goes through standard input, which keeps it off the command line.
  const ProgramRun ping = RunProgram(
      QStringLiteral("orvane-cli"),
      {QStringLiteral("--tls-ca"), cert, QStringLiteral("--server"),
       QStringLiteral("localhost:%1").arg(server.Port()), QStringLiteral("--user"),
       QStringLiteral("ADMIN"), QStringLiteral("--password-stdin"), QStringLiteral("ping")},
      (test::TestServer::DemoPassword() + QLatin1Char('\n')).toUtf8());
  EXPECT_EQ(ping.code, 0) << ping.err.toStdString();
  // The name comes from the server's answer to the ping, so the call went all the way through TLS
  // and the login.
  EXPECT_TRUE(ping.out.contains(QStringLiteral("orvane-appserver"))) << ping.out.toStdString();
}

}  // namespace
}  // namespace orvane
