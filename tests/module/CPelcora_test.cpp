// The library's exports, loaded with dlopen and found by name as the host program does.
#include "module/CPelcora.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include "platform/rtl/exception.h"
#include "platform/variant/automation_string.h"
#include "support/gui_application.h"
#include "support/server_process.h"
#include "support/test_paths.h"

namespace orvane {
namespace {

// The server process, its folder and the loaded library are static because they are set up once
// for the suite. Tests therefore share whatever the library keeps between calls, and the window
// test unloads at its end to leave no window behind.
class CPelcoraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt needs its application object before any widget is created, and the library will create
    // its window in this process.
    test::EnsureGuiApplication();
    // The window logs in when it shows: a demo server for it.
    folder_ = new QTemporaryDir();
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The real address
    // is known only to the running server, which is why it is asked for afterwards.
    server_ = new test::ServerProcess(
        QStringLiteral("orvane-appserver"),
        {QStringLiteral("--db"),
         QStringLiteral("sqlite:") + folder_->filePath(QStringLiteral("demo.sqlite")),
         QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--init-demo"),
         QStringLiteral("--demo-password"), QStringLiteral("clave-demo")});
    endpoint_ = server_->Endpoint();
    const QByteArray path =
        (test::BinDir() + QStringLiteral("/../lib/libCPelcora.so")).toLocal8Bit();
    // Resolving every symbol at once makes an unresolved function fail here and not in the middle
    // of a test. Local scope keeps the exports out of the general symbol lookup, so the tests
    // reach them through dlsym.
    library_ = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    // The library goes first, while the server is still there, and the folder last because it
    // holds the server's database file.
    if (library_) dlclose(library_);
    delete server_;
    delete folder_;
  }

  // F is a function type, often the decltype of a header's declaration, which names the signature
  // without linking to the function. The lookup by name does not check it, so a wrong F would go
  // unnoticed until the call.
  template <typename F>
  static F* Export(const char* name) {
    void* symbol = dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }

  // The nine texts a host passes; `u` the user.
  static uintptr_t LoadW(const char16_t* user) {
    auto* load = Export<decltype(QelLoadDllW)>("QelLoadDllW");
    return load(u"", u"DCOM", u"ORVANE", reinterpret_cast<const char16_t*>(endpoint_.utf16()), user,
                u"clave-demo", u"1D", u"\"AND A.COD_EMPL = 1\"", u"1.0;01/02/2026");
  }

  // Gives null when no widget in the process has this handle, which is how the tests see that a
  // window has been destroyed.
  static QWidget* Window(uintptr_t handle) { return QWidget::find(WId(handle)); }

  static void* library_;
  static QTemporaryDir* folder_;
  static test::ServerProcess* server_;
  static QString endpoint_;
};

void* CPelcoraTest::library_ = nullptr;
QTemporaryDir* CPelcoraTest::folder_ = nullptr;
test::ServerProcess* CPelcoraTest::server_ = nullptr;
QString CPelcoraTest::endpoint_;

TEST_F(CPelcoraTest, IdentityBeforeAnyLoadInBothForms) {
  const struct {
    const char* automation;
    const char* wide;
    QString expected;
  } getters[] = {
      {"getServerGuidNet", "getServerGuidNetW",
       QStringLiteral("{9D2A6C4E-1F3B-4A8D-B5E7-6C0F2A9D3B58}")},
      {"getServerNameNet", "getServerNameNetW", QStringLiteral("ZPelcoraBD.ZPelcora")},
      {"getServerPublicT", "getServerPublicTW", QStringLiteral("7e29f1a08bd4c635")},
  };
  for (const auto& g : getters) {
    // The two forms differ in ownership: the automation form returns a string that the caller must
    // free, while the wide form hands out a pointer to constant text that must not be freed.
    char16_t* owned = Export<char16_t*()>(g.automation)();
    EXPECT_EQ(automation::ToQString(owned), g.expected) << g.automation;
    automation::FreeString(owned);
    const char16_t* constant = nullptr;
    Export<void(const char16_t**)>(g.wide)(&constant);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(QString::fromUtf16(constant), g.expected) << g.wide;
  }
}

TEST_F(CPelcoraTest, LoadShowsTheWindowThatResizeAndUnloadAct) {
  const uintptr_t handle = LoadW(u"ADMIN");
  ASSERT_NE(handle, 0u);
  QWidget* window = Window(handle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  EXPECT_TRUE(window->isVisible());

  // The window's limits are the host's size less 18 in height and 2 in width, so 500 gives 482. In
  // the two-argument form height comes first: 600 and 800 give 582 high and 798 wide.
  Export<void(int32_t)>("CambiarAltura")(500);
  EXPECT_EQ(window->maximumHeight(), 482);
  Export<void(int32_t, int32_t)>("CambiarTamano")(600, 800);
  EXPECT_EQ(window->maximumHeight(), 582);
  EXPECT_EQ(window->maximumWidth(), 798);
  auto* sizeW = Export<decltype(CambiarTamanoW)>("CambiarTamanoW");
  sizeW(u"400", u"300");
  EXPECT_EQ(window->maximumHeight(), 382);
  EXPECT_EQ(window->maximumWidth(), 298);
  // Bad text must raise the error before anything is resized, so the height of 382 from the
  // previous call stands.
  EXPECT_THROW(sizeW(u"alto", u"300"), ConvertError);
  EXPECT_EQ(window->maximumHeight(), 382);

  // The automation form loads again in place of the first.
  char16_t* args[9];
  const QString texts[9] = {QString(),
                            QStringLiteral("DCOM"),
                            QStringLiteral("ORVANE"),
                            endpoint_,
                            QStringLiteral("ADMIN"),
                            QStringLiteral("clave-demo"),
                            QStringLiteral("1D"),
                            QString(),
                            QStringLiteral("1")};
  for (int i = 0; i < 9; ++i) args[i] = automation::AllocString(texts[i]);
  auto* load = Export<decltype(QelLoadDll)>("QelLoadDll");
  const uintptr_t second =
      load(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8]);
  // The caller owns these strings and frees them as soon as the load returns, so the library has
  // to keep copies of what it needs later.
  for (char16_t* a : args) automation::FreeString(a);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Window(handle), nullptr) << "the first window is gone";
  ASSERT_NE(Window(second), nullptr);

  auto* unload = Export<void()>("QelUnLoadDll");
  // Unloading destroys the window, and both a second unload and a resize without a window must be
  // harmless, as a host may call them in any order.
  unload();
  EXPECT_EQ(Window(second), nullptr);
  unload();                                     // nothing left to free
  Export<void(int32_t)>("CambiarAltura")(500);  // no window: nothing happens
}

}  // namespace
}  // namespace orvane
