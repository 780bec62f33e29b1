// The connection component against a real application server on loopback.

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <thread>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "proto/orvane.grpc.pb.h"
#include "test_server.h"

namespace orvane::rpc {
namespace {

using test::ServerProcess;

// Each test starts a server of its own, so connections and settings do not carry over between
// tests. The extra strings are handed on as options of the server, such as the idle timeout.
std::unique_ptr<test::TestServer> StartServer(QStringList extra = {}) {
  return std::make_unique<test::TestServer>(
      test::TestServerOptions{db::Engine::SQLite, true, extra});
}

// The connection comes back configured but still closed; the test opens it with
// SetConnected(true).
std::unique_ptr<DcomConnection> ConnectionTo(const test::TestServer& server) {
  auto c = std::make_unique<DcomConnection>();
  c->SetComputerName(server.Endpoint());
  c->SetServerName(QString::fromLatin1(kPelcoraServerProgId));
  return c;
}

// Name and class id are kept in step: setting either one looks up the other.
TEST(DcomConnectionTest, IdentitySettersLookUpTheRegistry) {
  DcomConnection c;
  c.SetServerName(QString::fromLatin1(kPelcoraServerProgId));
  EXPECT_EQ(c.ServerGUID(), QLatin1String(kPelcoraServerClassId));
  c.SetServerName(QStringLiteral("No.Registrado"));
  // An unknown name clears the id, so the one found for the previous name cannot be used by
  // mistake.
  EXPECT_EQ(c.ServerGUID(), QString());
  c.SetServerGUID(QString::fromLatin1(kPelcoraBridgeClassId));
  EXPECT_EQ(c.ServerName(), QLatin1String(kPelcoraBridgeProgId));
  // Text that is not a GUID at all raises, unlike a name that is merely not registered.
  EXPECT_THROW(c.SetServerGUID(QStringLiteral("{nope}")), ConvertError);
  // while streaming from a form nothing is looked up
  DcomConnection loading;
  loading.BeginLoading();
  loading.SetServerName(QString::fromLatin1(kPelcoraServerProgId));
  loading.Loaded();
  // Still empty after Loaded: the lookup is left out while loading and is not made up for at the
  // end.
  EXPECT_EQ(loading.ServerGUID(), QString());
}

TEST(DcomConnectionTest, ConnectsCallsAndDisconnects) {
  auto server = StartServer();
  auto c = ConnectionTo(*server);
  EXPECT_FALSE(c->Connected());
  c->SetConnected(true);
  ASSERT_TRUE(c->Connected());
  EXPECT_EQ(c->ConnectionId().size(), 32);

  const Variant date = c->AppServer().Call(QStringLiteral("BuscarFechaServidor"));
  EXPECT_EQ(date.Type(), VarType::Date);
  // Dates count in days, so 1.0 / 24 allows an hour between the server's clock and this one.
  EXPECT_NEAR(date.ToDateTime(), rtl::Now(), 1.0 / 24);

  // Set_Appserver is accepted before a login and changes nothing of its arguments
  Variant protocol(QStringLiteral("DCOM")), param(QStringLiteral("nomina01"));
  EXPECT_TRUE(c->AppServer().Call(QStringLiteral("Set_Appserver"), {protocol, param}).IsEmpty());
  EXPECT_EQ(param.ToString(), QStringLiteral("nomina01"));

  // Kept from the first session to show that connecting again opens a new one with a different id.
  const QString id = c->ConnectionId();
  c->SetConnected(false);
  EXPECT_FALSE(c->Connected());
  c->SetConnected(true);
  EXPECT_NE(c->ConnectionId(), id);
  // changing where it points disconnects
  c->SetComputerName(QStringLiteral("127.0.0.1:1"));
  EXPECT_FALSE(c->Connected());
}

TEST(DcomConnectionTest, RefusesAndReportsBadCalls) {
  auto server = StartServer();
  auto c = ConnectionTo(*server);
  c->SetConnected(true);
  // Returns the text of the exception, or "no error" when the call succeeds, which matches none of
  // the expected messages.
  auto message = [&](const QString& method, VariantList args) {
    try {
      c->AppServer().Call(method, args);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("no error");
  };
  // The connection is open but nobody has logged in, so this method is refused before its
  // arguments matter.
  EXPECT_EQ(message(QStringLiteral("Generic"), {Variant{Variant("&Ping")}, Variant::EmptyArray()}),
            QStringLiteral("Not logged in: call ProgramLogin first"));
  EXPECT_EQ(message(QStringLiteral("NoExiste"), {}),
            QStringLiteral("Unknown method 'NoExiste' of the application server"));
  EXPECT_EQ(message(QStringLiteral("BuscarFechaServidor"), {Variant(1)}),
            QStringLiteral("BuscarFechaServidor takes 0 arguments, not 1"));
  // An array where text is expected gets past the argument count and fails only inside the method.
  EXPECT_EQ(message(QStringLiteral("Set_Appserver"), {Variant("DCOM"), Variant{Variant(1)}}),
            QStringLiteral("Could not convert variant of type (Array Variant) into type (OleStr)"))
      << "a conversion error inside a method comes back as its text";
  // the server keeps serving after all of that
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("BuscarFechaServidor")).Type(), VarType::Date);
}

// Two failures before any session exists: an address where no server listens, and a name without a
// registered class.
TEST(DcomConnectionTest, ServerDownReportsTheTransportReason) {
  DcomConnection c;
  c.SetComputerName(QStringLiteral("127.0.0.1:1"));
  c.SetServerName(QString::fromLatin1(kPelcoraServerProgId));
  try {
    c.SetConnected(true);
    FAIL() << "connected to nothing";
  } catch (const Exception& e) {
    // Leaves out the first letter to accept both "Connect" and "connect", as the wording comes
    // from the transport.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("onnect"))) << e.what();
  }
  EXPECT_FALSE(c.Connected());

  DcomConnection unregistered;
  unregistered.SetServerName(QStringLiteral("No.Registrado"));
  try {
    unregistered.SetConnected(true);
    FAIL();
  } catch (const Exception& e) {
    // This text can be compared whole because it does not depend on the transport.
    EXPECT_EQ(e.Message(), QStringLiteral("Class not registered: No.Registrado"));
  }
}

TEST(DcomConnectionTest, IdleConnectionsExpireButHeldOnesStay) {
  // Long enough that a held connection's beats (three a lease) arrive on a loaded machine.
  auto server = StartServer({QStringLiteral("--idle-timeout"), QStringLiteral("5")});
  // A held connection pings on its own.
  auto held = ConnectionTo(*server);
  // Opened before the other client, so it has been without a call for longer by the time that one
  // expires.
  held->SetConnected(true);

  // A client that vanished without disconnecting: only its lease remains.
  auto channel =
      grpc::CreateChannel(server->Endpoint().toStdString(), grpc::InsecureChannelCredentials());
  // Uses the bare stub because a DcomConnection would ping and keep its lease alive.
  auto stub = wire::AppServer::NewStub(channel);
  wire::ConnectRequest request;
  request.set_class_id(kPelcoraServerClassId);
  wire::ConnectReply reply;
  // Taken before the request is sent. The lease cannot start earlier, so the time measured below
  // is never shorter than the real one.
  const auto connecting = std::chrono::steady_clock::now();
  {
    // A ClientContext serves a single call, hence the block here and another context for the call
    // further down.
    grpc::ClientContext context;
    ASSERT_TRUE(stub->Connect(&context, request, &reply).ok());
  }
  // Confirms that the option reached the server; with a longer lease the wait below would prove
  // something else.
  EXPECT_EQ(reply.lease_seconds(), 5u);
  // The server says when it lets the connection go; however busy the machine, not before the
  // lease ran out, and the held connection, older, went just as long without a call.
  const QString expired = QStringLiteral("connection %1 expired")
                              .arg(QString::fromStdString(reply.connection_id().substr(0, 8)));
  // An upper limit of two minutes for failure only; the loop looks at the log ten times a second
  // and leaves as soon as the line appears.
  QDeadlineTimer deadline(120000);
  while (!server->Process().Log().contains(expired) && !deadline.hasExpired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(server->Process().Log().contains(expired)) << server->Process().Log().toStdString();
  EXPECT_GE(std::chrono::steady_clock::now() - connecting, std::chrono::seconds(5));

  wire::InvokeRequest call;
  call.set_connection_id(reply.connection_id());
  call.set_method("BuscarFechaServidor");
  wire::InvokeReply answer;
  grpc::ClientContext context;
  const grpc::Status status = stub->Invoke(&context, call, &answer);
  // The expired id is refused in the gRPC status itself, just like an id that never existed.
  EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);

  // Had its pings stopped, this connection would have expired too and the call would raise.
  EXPECT_EQ(held->AppServer().Call(QStringLiteral("BuscarFechaServidor")).Type(), VarType::Date);
}

// Sends three bad requests to one server, each worse formed than the last, and then checks that
// the process is still running.
TEST(DcomConnectionTest, MalformedRequestsGetErrorReplies) {
  auto server = StartServer();
  auto channel =
      grpc::CreateChannel(server->Endpoint().toStdString(), grpc::InsecureChannelCredentials());
  auto stub = wire::AppServer::NewStub(channel);
  {
    grpc::ClientContext context;
    wire::ConnectRequest request;
    // Well formed as a class id but not registered, so it is the lookup that fails and not the
    // parsing.
    request.set_class_id("{00000000-0000-0000-0000-000000000001}");
    wire::ConnectReply reply;
    EXPECT_EQ(stub->Connect(&context, request, &reply).error_code(), grpc::StatusCode::NOT_FOUND);
  }
  {
    grpc::ClientContext context;
    wire::InvokeRequest request;
    request.set_connection_id("made-up");
    request.set_method("BuscarFechaServidor");
    wire::InvokeReply reply;
    EXPECT_EQ(stub->Invoke(&context, request, &reply).error_code(), grpc::StatusCode::NOT_FOUND);
  }
  {
    // not a protobuf message at all
    grpc::ClientContext context;
    // The typed stub can only send valid messages; the generic one sends raw bytes to the method
    // named by its path.
    grpc::GenericStub generic(channel);
    grpc::Slice junk("\xff\xff\xff\xff", 4);
    grpc::ByteBuffer buffer(&junk, 1);
    grpc::ByteBuffer reply;
    // The reply arrives on a gRPC thread, and the callback holds references to these locals. The
    // test must not leave the block before the callback has set finished.
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    grpc::Status status;
    generic.UnaryCall(&context, "/orvane.wire.AppServer/Invoke", grpc::StubOptions(), &buffer,
                      &reply, [&](grpc::Status s) {
                        std::lock_guard lock(m);
                        status = s;
                        finished = true;
                        // Notified with the lock still held, so the waiting test cannot go on and
                        // destroy the condition variable during the call.
                        done.notify_all();
                      });
    std::unique_lock lock(m);
    // The condition also covers a reply that arrived before the wait began, whose notification
    // would otherwise be missed.
    done.wait(lock, [&] { return finished; });
    EXPECT_FALSE(status.ok());
  }
  EXPECT_TRUE(server->Process().Running());
}

}  // namespace
}  // namespace orvane::rpc
