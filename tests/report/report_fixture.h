#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "costs_demo.h"

namespace orvane::test {
class TestServer;
}

namespace orvane {

// The report's tests share one real server on the demo data per suite, in a program with
// widgets; their dates lie in the demo period.
class ReporteDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static test::TestServer& Servidor() { return *server_; }

  static QString Fecha(int dia, int mes, int ano = test::DemoYear()) {
    return test::DemoDate(dia, mes, ano);
  }

 private:
  static test::TestServer* server_;
};

}  // namespace orvane
