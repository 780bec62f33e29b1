/*
 * Starts one demo server for each test suite, after the GUI application exists, and deletes it at
 * the suite's end.
 */
#include "report_fixture.h"

#include "support/gui_application.h"
#include "test_server.h"

namespace orvane {

test::TestServer* ReporteDemoTest::server_ = nullptr;

void ReporteDemoTest::SetUpTestSuite() {
  test::EnsureGuiApplication();
  server_ = new test::TestServer();
}

void ReporteDemoTest::TearDownTestSuite() {
  delete server_;
  server_ = nullptr;
}

}  // namespace orvane
