#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "library/TDtmGnLibre.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"
#include "remote/VDCOMConnection.h"
#include "remote/VQuery.h"
#include "scoped_folders.h"
#include "test_server.h"

namespace orvane::test {

// Runs the call and answers the message of the error it raised.
template <typename Call>
QString ErrorOf(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

// The library on a real server and its database, on each engine: ADMIN logged in to company 1,
// the library's own connection and a caller's direct connection on the server's database, and a
// connection of the test's own to look at the tables.
class LibraryServerTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    TestServerOptions options;
    options.engine = GetParam();
    server_ = std::make_unique<TestServer>(options);
    LoginAs(cnx_, *server_);
    db_ = db::Connection::Open(server_->DatabaseUrl());
    libre_ = std::make_unique<TDtmGnLibre>();
    libre_->DBGnLibre->SetConnectionUrl(server_->DatabaseUrl());
    caller_.SetConnectionUrl(server_->DatabaseUrl());
  }

  long long Count(const QString& sql, const db::Params& params = {}) {
    return db_->SelectValue(sql, params).ToInt64();
  }

  ScopedFolders folders_;
  std::unique_ptr<TestServer> server_;
  VDCOMConnection cnx_;
  std::unique_ptr<db::Connection> db_;
  VDatabase caller_;  // the process's own connection, which InicLog moves the queries to
  std::unique_ptr<TDtmGnLibre> libre_;
};

}  // namespace orvane::test
