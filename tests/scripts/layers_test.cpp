// The layer checks fail on what they are there to catch: an include that goes up or sideways, a
// folder that no layer holds, a server that links the desktop's widgets or a database.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "test_paths.h"

namespace orvane::test {
namespace {

struct Result {
  int code = -1;
  QString errors;
};

Result RunScript(const QString& script, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(ORVANE_SOURCE_DIR "/scripts/") + script, args);
  EXPECT_TRUE(p.waitForFinished(120000)) << script.toStdString();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardError())};
}

bool CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo& entry :
       source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + u'/' + entry.fileName();
    if (entry.isDir() ? !CopyTree(entry.filePath(), target)
                      : !QFile::copy(entry.filePath(), target)) {
      return false;
    }
  }
  return true;
}

void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A copy of the real sources, so that a planted file meets the real table.
class LayersTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* top : {"src", "server", "tools"}) {
      ASSERT_TRUE(CopyTree(QStringLiteral(ORVANE_SOURCE_DIR "/") + QLatin1String(top),
                           dir_.filePath(QLatin1String(top))));
    }
  }
  QTemporaryDir dir_;
};

TEST_F(LayersTest, TheTreeAsItIsPasses) {
  const Result r = RunScript(QStringLiteral("check-layers"), {dir_.path()});
  EXPECT_EQ(r.code, 0) << r.errors.toStdString();
}

TEST_F(LayersTest, PlantedIncludesThatBreakTheOrderFail) {
  struct Case {
    const char* file;
    const char* include;
    const char* message;
  };
  const Case cases[] = {
      // upwards: the platform from a subsystem, a subsystem from the server's level
      {"src/platform/rtl/planted.cpp", "diagnostics/TnxDevLog.h",
       "planted.cpp:2: includes \"diagnostics/TnxDevLog.h\": platform/rtl may not use diagnostics"},
      {"src/remote/Planted.cpp", "module/CPelcora.h", "remote may not use module"},
      // sideways: a sibling the layer may not use
      {"src/platform/db/planted.cpp", "platform/rpc/channel.h",
       "platform/db may not use platform/rpc"},
      {"src/diagnostics/Planted.h", "qbe/TZVDBQbe.h", "diagnostics may not use qbe"},
      // windows where none may be shown
      {"src/platform/reporting/planted.cpp", "platform/reporting/preview_window.h",
       "platform/reporting may not use platform/reporting/preview_window"},
      {"server/planted.cpp", "platform/ui/dialogs.h", "server may not use platform/ui"},
      {"server/planted.cpp", "report/ReporteCostos.h", "server may not use report"},
      {"src/remote/Planted.cpp", "platform/ui/menu.h", "remote may not use platform/ui"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = dir_.filePath(QLatin1String(c.file));
    Write(path, QByteArray("#include <QString>\n#include \"") + c.include + "\"\n");
    const Result r = RunScript(QStringLiteral("check-layers"), {dir_.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors.contains(QLatin1String(c.message))) << r.errors.toStdString();
    QFile::remove(path);
  }
}

TEST_F(LayersTest, AllowedEdgesPassAndUnknownFoldersFail) {
  // Downwards and to the siblings the table allows.
  Write(dir_.filePath("src/forms/Planted.cpp"),
        "#include \"qbe/TZVDBQbe.h\"\n#include \"remote/TnxDCOM.h\"\n"
        "#include \"platform/ui/dialogs.h\"\n#include \"module/SessionContext.h\"\n");
  Write(dir_.filePath("server/planted.cpp"),
        "#include \"platform/reporting/renderer.h\"\n#include \"store.h\"\n");
  Result r = RunScript(QStringLiteral("check-layers"), {dir_.path()});
  EXPECT_EQ(r.code, 0) << r.errors.toStdString();

  Write(dir_.filePath("src/gadgets/Planted.h"), "#pragma once\n");
  r = RunScript(QStringLiteral("check-layers"), {dir_.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.errors.contains(QLatin1String("src/gadgets/Planted.h: its folder is in no layer")))
      << r.errors.toStdString();
}

TEST(LinksTest, TheServerAndTheBridgeLinkNoWidgetsAndTheBridgeNoDatabase) {
  EXPECT_EQ(RunScript(QStringLiteral("check-links"), {BinDir()}).code, 0);

  // Programs that do link them, under the servers' names.
  QTemporaryDir bin;
  ASSERT_TRUE(
      QFile::link(BinDir() + QStringLiteral("/orvane-report"), bin.filePath("orvane-appserver")));
  ASSERT_TRUE(
      QFile::link(BinDir() + QStringLiteral("/orvane-appserver"), bin.filePath("orvane-bridge")));
  const Result r = RunScript(QStringLiteral("check-links"), {bin.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.errors.contains(QLatin1String("orvane-appserver links libQt6Widgets")))
      << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains(QLatin1String("orvane-bridge links libsqlite3")) ||
              r.errors.contains(QLatin1String("orvane-bridge links libpq")))
      << r.errors.toStdString();
}

// The README's layout names every top-level folder of the tree, and only those.
TEST(ReadmeTest, TheLayoutListsTheFoldersOfTheTree) {
  QFile readme(QStringLiteral(ORVANE_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype start = text.indexOf(QStringLiteral("## Layout\n\n```\n"));
  ASSERT_GE(start, 0);
  const qsizetype end = text.indexOf(QStringLiteral("\n```"), start + 14);
  QSet<QString> listed;
  static const QRegularExpression folder(QStringLiteral(R"((?:^|\s)([.\w-]+)/)"));
  for (const QString& line : text.mid(start + 14, end - start - 14).split(u'\n')) {
    // The names a line starts with (and a second one on the same line): "cmake/", "src/platform/"
    for (auto it = folder.globalMatch(line.left(24)); it.hasNext();)
      listed.insert(it.next().captured(1));
  }
  QProcess git;
  git.start(QStringLiteral("git"),
            {QStringLiteral("-C"), QStringLiteral(ORVANE_SOURCE_DIR), QStringLiteral("ls-files")});
  ASSERT_TRUE(git.waitForFinished());
  QSet<QString> tree;
  for (const QString& path : QString::fromUtf8(git.readAllStandardOutput()).split(u'\n')) {
    if (path.contains(u'/')) tree.insert(path.section(u'/', 0, 0));
  }
  if (tree.isEmpty()) GTEST_SKIP() << "not a git checkout";
  EXPECT_EQ(listed, tree);
}

}  // namespace
}  // namespace orvane::test
