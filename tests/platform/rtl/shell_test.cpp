/*
 * Checks how Windows-style paths, program names and command lines become files, programs and
 * argument lists on a Unix desktop. ScopedFolders supplies the root and user folder that Paths
 * reports, and RecordingLauncher states which programs count as installed and records what was
 * started. The calls under test are static and receive neither helper, so a helper has to be
 * constructed before the call it is meant to affect.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/rtl/paths.h"
#include "platform/rtl/shell.h"
#include "recording_launcher.h"
#include "scoped_folders.h"

namespace orvane::rtl {
namespace {

TEST(Paths, SystemPathsMapUnderTheRoot) {
  test::ScopedFolders folders;
  EXPECT_EQ(Paths::Root(), folders.Root());
  EXPECT_EQ(Paths::UserFolder(), folders.UserFolder());
  // This file has to exist before the mappings run: "version\textos.ini" takes the spelling found
  // on disk, while the missing SQL001.zqb keeps the spelling it was asked with.
  folders.WriteRootFile(QStringLiteral("Version/Textos.ini"), "[A]\r\n");

  struct Case {
    const char* system;
    QString mapped;
  } cases[] = {
      {"C:\\Orvane\\Version\\Textos.ini", folders.Root() + "Version/Textos.ini"},
      {"c:\\orvane\\version\\textos.ini", folders.Root() + "Version/Textos.ini"},  // case folds
      {"C:/ORVANE/Version/", folders.Root() + "Version/"},
      {"c:\\Orvane\\Consultas\\TFrmPelcora\\SQL001.zqb",  // not there yet
       folders.Root() + "Consultas/TFrmPelcora/SQL001.zqb"},
      {"C:\\Orvane", folders.Root()},
      {"C:\\OrvaneX\\a.txt", "C:/OrvaneX/a.txt"},  // not the root
      {"Wrk\\a.log", "Wrk/a.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Paths::Map(QString::fromUtf8(c.system)), c.mapped) << c.system;
  }
}

TEST(Paths, DefaultsWithoutOverrides) {
  // An empty root removes the override, which lets the environment variable count; with that gone
  // too, the built-in folder applies. The variable has no final slash, yet Root() returns one, so
  // callers can append a relative path directly.
  Paths::SetRoot(QString());
  qputenv("ORVANE_ROOT", "/srv/orvane");
  EXPECT_EQ(Paths::Root(), QStringLiteral("/srv/orvane/"));
  qunsetenv("ORVANE_ROOT");
  EXPECT_EQ(Paths::Root(), QStringLiteral("/opt/orvane/"));
  EXPECT_TRUE(Paths::UserFolder().endsWith(QStringLiteral("/Nexamark/Orvane/")));
}

TEST(Shell, SystemProgramsStandForTheDesktops) {
  struct Case {
    // Names the launcher reports as present; they resolve below /usr/bin.
    QStringList installed;
    const char* program;
    int result;
    QString started;
    QStringList arguments;
  } cases[] = {
      {{"localc", "libreoffice"}, "excel.exe", Shell::kStarted, "/usr/bin/localc", {"/r/x.xlsx"}},
      {{"libreoffice"},
       "EXCEL.EXE",
       Shell::kStarted,
       "/usr/bin/libreoffice",
       {"--calc", "/r/x.xlsx"}},
      {{"xdg-open"}, "excel.exe", Shell::kFileNotFound, {}, {}},  // no spreadsheet program: code 2
      {{"gedit"}, "notepad.exe", Shell::kStarted, "/usr/bin/gedit", {"/r/x.xlsx"}},
      {{"xdg-open"}, "notepad.exe", Shell::kStarted, "/usr/bin/xdg-open", {"/r/x.xlsx"}},
      {{}, "notepad.exe", Shell::kFileNotFound, {}, {}},
      {{"firefox"}, "iexplore.exe", Shell::kStarted, "/usr/bin/firefox", {"/r/x.xlsx"}},
      {{"calc-tool"}, "calc-tool", Shell::kStarted, "/usr/bin/calc-tool", {"/r/x.xlsx"}},
      {{"calc-tool"}, "calc-tool.exe", Shell::kStarted, "/usr/bin/calc-tool", {"/r/x.xlsx"}},
      {{}, "nothing.exe", Shell::kFileNotFound, {}, {}},
  };
  for (const auto& c : cases) {
    // A new launcher per case keeps installed programs and recorded launches from leaking into the
    // next one.
    test::RecordingLauncher launcher(c.installed);
    EXPECT_EQ(Shell::Run(QString::fromUtf8(c.program), {"/r/x.xlsx"}), c.result) << c.program;
    if (c.started.isEmpty()) {
      EXPECT_TRUE(launcher.Launches().empty()) << c.program;
    } else {
      // Stops here on a wrong count, because the next lines index the first launch.
      ASSERT_EQ(launcher.Launches().size(), 1u) << c.program;
      EXPECT_EQ(launcher.Launches()[0].program, c.started);
      EXPECT_EQ(launcher.Launches()[0].arguments, c.arguments);
    }
  }
  test::RecordingLauncher broken({"localc"});
  // The program is found but fails to start, which must give a different code from a program that
  // is missing.
  broken.Break(QStringLiteral("localc"));
  EXPECT_EQ(Shell::Run(QStringLiteral("excel.exe"), {}), Shell::kAccessDenied);
}

TEST(Shell, ExecuteOpensDocumentsAndRunsPrograms) {
  test::ScopedFolders folders;
  folders.WriteRootFile(QStringLiteral("Reportes/informe.pdf"), "%PDF");
  test::RecordingLauncher launcher({"xdg-open", "localc", "firefox"});

  // The parameters of a program are split as a command line, never handed to a shell.
  EXPECT_EQ(Shell::Execute(QStringLiteral("excel.exe"),
                           QStringLiteral("\"/r/Costos 2026.xlsx\" ; rm -rf ~")),
            Shell::kStarted);
  // Quotes keep the path with a space in one piece; the semicolon and the tilde arrive as ordinary
  // text.
  EXPECT_EQ(launcher.Launches().back().arguments,
            QStringList({"/r/Costos 2026.xlsx", ";", "rm", "-rf", "~"}));

  EXPECT_EQ(Shell::Execute(QStringLiteral("C:\\Orvane\\reportes\\INFORME.pdf")), Shell::kStarted);
  EXPECT_EQ(launcher.Launches().back().program, QStringLiteral("/usr/bin/xdg-open"));
  EXPECT_EQ(launcher.Launches().back().arguments,
            QStringList({folders.Root() + "Reportes/informe.pdf"}));

  // Both firefox and xdg-open are installed here, and a web address goes to the browser with its
  // query intact.
  EXPECT_EQ(Shell::Execute(QStringLiteral("http://intranet/consulta?K=1&b=2")), Shell::kStarted);
  EXPECT_EQ(launcher.Launches().back().program, QStringLiteral("/usr/bin/firefox"));
  EXPECT_EQ(launcher.Launches().back().arguments,
            QStringList({"http://intranet/consulta?K=1&b=2"}));

  // The count is taken first to show that a missing file is refused before any program starts.
  const size_t before = launcher.Launches().size();
  EXPECT_EQ(Shell::Open(folders.Root() + QStringLiteral("missing.pdf")), Shell::kFileNotFound);
  EXPECT_EQ(launcher.Launches().size(), before);

  test::RecordingLauncher bare;  // a desktop without an opener
  EXPECT_EQ(Shell::Open(folders.Root() + QStringLiteral("Reportes/informe.pdf")),
            Shell::kNoAssociation);
}

// Backslashes are literal unless they precede a quote: C:\Orvane keeps its own, \" gives a quote,
// and \\" gives one backslash and then opens quoting, so a\\"b c" becomes a\b c. A doubled quote
// inside quotes gives one quote, and an empty quoted pair still counts as an argument.
TEST(Shell, CommandLineSplitting) {
  struct Case {
    const char* line;
    QStringList args;
  } cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"\"C:\\Orvane\\Costos 1.xlsx\"", {"C:\\Orvane\\Costos 1.xlsx"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\\\"x\\\"", {"\"x\""}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"\"\"", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shell::SplitCommandLine(QString::fromUtf8(c.line)), c.args) << c.line;
  }
}

}  // namespace
}  // namespace orvane::rtl
