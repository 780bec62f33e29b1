#include "diagnostics/FrameworkUtilities.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "recording_launcher.h"
#include "scoped_folders.h"
#include "test_paths.h"

namespace orvane {
namespace {

TEST(FrameworkPaths, CleanUp) {
  struct Case {
    const char* path;
    const char* clean;
  } cases[] = {
      {"/home/u/Nexamark/Orvane//Wrk/x.log", "/home/u/Nexamark/Orvane/Wrk/x.log"},
      {"C:\\Orvane\\\\Wrk\\x.log", "C:/Orvane/Wrk/x.log"},
      {"\\\\servidor\\\\compartido\\x.txt", "//servidor/compartido/x.txt"},  // network path
      {"/a///b/x", "/a//b/x"},           // pairs left to right: three become two
      {"  /a/b/ x.txt", "/a/b/ x.txt"},  // blanks before the folder go, the name keeps its own
      {"/a/b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"x.txt", "x.txt"},  // no folder: left bare
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathCleanUp(QString::fromUtf8(c.path)), QString::fromUtf8(c.clean)) << c.path;
  }
}

TEST(FrameworkPaths, PerUserFolder) {
  test::ScopedFolders folders;
  EXPECT_EQ(PerUserPath(QStringLiteral("\\Wrk\\"), false), folders.UserFolder() + "Wrk/");
  EXPECT_FALSE(QFileInfo::exists(folders.UserFolder() + "Wrk"));
  EXPECT_EQ(PerUserPath(QStringLiteral("\\Tmp\\x.err"), true), folders.UserFolder() + "Tmp/x.err");
  EXPECT_TRUE(QFileInfo(folders.UserFolder() + "Tmp").isDir());
  EXPECT_FALSE(QFileInfo::exists(folders.UserFolder() + "Tmp/x.err"));
}

TEST(FrameworkFiles, WriteTextFile) {
  test::ScopedFolders folders;
  // A bare name goes to Tmp/, in the single-byte code page with CR LF lines.
  const QString tmp = WriteTextFile(QStringLiteral("Compañía\nlínea 2"), QStringLiteral("a.txt"),
                                    false, false, false);
  EXPECT_EQ(tmp, folders.UserFolder() + "Tmp/a.txt");
  EXPECT_EQ(test::ReadFileBytes(tmp), QByteArray("Compa\xF1\xED"
                                                 "a\r\nl\xED"
                                                 "nea 2\r\n"));

  // Appending leaves one empty line between the old lines and the new content.
  WriteTextFile(QStringLiteral("tres"), QStringLiteral("a.txt"), true, false, false);
  EXPECT_EQ(test::ReadFileBytes(tmp), QByteArray("Compa\xF1\xED"
                                                 "a\r\nl\xED"
                                                 "nea 2\r\n\r\ntres\r\n"));

  // Under the root: the name (with its folders) goes under the per-user folder; UTF-8 with a mark.
  const QString log =
      WriteTextFile(QStringLiteral("ñ"), QStringLiteral("\\Wrk\\P.log"), false, true, true);
  EXPECT_EQ(log, folders.UserFolder() + "Wrk/P.log");
  EXPECT_EQ(test::ReadFileBytes(log), QByteArray("\xEF\xBB\xBF\xC3\xB1\r\n"));
  WriteTextFile(QStringLiteral("é"), QStringLiteral("\\Wrk\\P.log"), true, true, true);
  EXPECT_EQ(test::ReadFileBytes(log), QByteArray("\xEF\xBB\xBF\xC3\xB1\r\n\r\n\xC3\xA9\r\n"));

  // Without append the file is replaced; a name with a folder stays where it says.
  const QString own = folders.Temp() + "sub//own.txt";
  EXPECT_EQ(WriteTextFile(QStringLiteral("x"), own, false, false, false),
            folders.Temp() + "sub/own.txt");
  WriteTextFile(QStringLiteral("y"), own, false, false, false);
  EXPECT_EQ(test::ReadFileBytes(folders.Temp() + "sub/own.txt"), QByteArray("y\r\n"));

  // The system's own folders map as every system path does.
  EXPECT_EQ(WriteTextFile(QStringLiteral("z"), QStringLiteral("C:\\Orvane\\Tmp\\z.txt"), false,
                          false, false),
            folders.Root() + "Tmp/z.txt");
}

TEST(FrameworkFiles, AnUnwritablePlaceRaises) {
  test::ScopedFolders folders;
  // A file stands where the folder should be: neither the folder nor the file can be made.
  const QString blocker =
      WriteTextFile(QStringLiteral("x"), folders.Temp() + "blocker", false, false, false);
  EXPECT_THROW(WriteTextFile(QStringLiteral("x"), blocker + "/x.txt", false, false, false),
               InOutError);
}

TEST(FrameworkFiles, OpenFile) {
  test::ScopedFolders folders;
  test::RecordingLauncher launcher({"gedit", "xdg-open"});
  const QString file =
      WriteTextFile(QStringLiteral("x"), QStringLiteral("e.err"), false, false, false);
  OpenFile(file, true);
  OpenFile(file, false);
  OpenFile(folders.Temp() + "missing.err", true);
  ASSERT_EQ(launcher.Launches().size(), 2u);
  EXPECT_EQ(launcher.Launches()[0].program, QStringLiteral("/usr/bin/gedit"));
  EXPECT_EQ(launcher.Launches()[0].arguments, QStringList({file}));
  EXPECT_EQ(launcher.Launches()[1].program, QStringLiteral("/usr/bin/xdg-open"));
}

TEST(FrameworkTexts, TimeStamp) {
  const rtl::DateTime moment = rtl::EncodeDate(2025, 12, 18) + rtl::EncodeTime(9, 5, 3, 0);
  struct Case {
    bool separators, date, time;
    const char* text;
  } cases[] = {
      {true, true, true, "2025-12-18 09:05:03"},
      {false, true, true, "20251218090503"},
      {true, true, false, "2025-12-18"},
      {true, false, true, "09:05:03"},
      {false, false, true, "090503"},
      {true, false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeStamp(moment, c.separators, c.date, c.time), QString::fromUtf8(c.text)) << c.text;
  }
  // The separators are the fixed ones, whatever the user's settings.
  rtl::FormatSettings odd = rtl::FormatSettings::Invariant();
  odd.TimeSeparator = QLatin1Char('.');
  rtl::ScopedFormatSettings scoped(odd);
  EXPECT_EQ(TimeStamp(moment, true, false, true), QStringLiteral("09:05:03"));
  EXPECT_EQ(TimeStamp(true, true, true).size(), 19);
}

TEST(FrameworkTexts, CutPadSplitAndFind) {
  const QString long4001(4001, QLatin1Char('x'));
  EXPECT_EQ(CutWithDots(long4001, 4000), QString(3997, QLatin1Char('x')) + "...");
  EXPECT_EQ(CutWithDots(long4001.left(4000), 4000), long4001.left(4000));
  EXPECT_EQ(CutWithDots(QStringLiteral("abcdef"), 2), QStringLiteral(".."));

  struct Pad {
    const char* text;
    int length;
    const char* padded;
  } pads[] = {{"7", 2, "07"}, {"123", 2, "23"}, {"12", 2, "12"}, {"", 3, "000"}};
  for (const auto& p : pads) {
    EXPECT_EQ(LeftPad(QString::fromUtf8(p.text), p.length, QLatin1Char('0')),
              QString::fromUtf8(p.padded));
  }

  struct Splits {
    const char* text;
    const char* separator;
    QStringList items;
  } splits[] = {
      {"COD_EMPR;COD_EMPL", ";", {"COD_EMPR", "COD_EMPL"}},
      {" a ;b;", ";,", {" a ", "b", ""}},  // blanks and empty pieces are items
      {"a b", "", {"a", "b"}},             // no separator: a blank
      {"", ";", {}},
  };
  for (const auto& s : splits) {
    EXPECT_EQ(Split(QString::fromUtf8(s.text), QString::fromUtf8(s.separator)), s.items) << s.text;
  }

  const QStringList names{" COD_EMPL ", "Nom_Empl"};
  EXPECT_TRUE(NameInList(QStringLiteral("nom_empl "), names));
  EXPECT_TRUE(NameInList(QStringLiteral("cod_empl"), names));
  EXPECT_FALSE(NameInList(QStringLiteral("COD_EMP"), names));
}

TEST(FrameworkVariants, ArrayHelpers) {
  const Variant five = NewArray(4);
  EXPECT_EQ(ElementCount(five), 5);
  EXPECT_TRUE(five[4].IsEmpty());
  EXPECT_EQ(ElementCount(Variant::Null()), 0);
  EXPECT_EQ(ElementCount(Variant()), 0);
  EXPECT_EQ(ElementCount(Variant::EmptyArray()), 0);
  EXPECT_EQ(ElementCount(Variant(7)), 0);
  EXPECT_TRUE(HasElements(five));
  EXPECT_FALSE(HasElements(Variant::EmptyArray()));
  EXPECT_TRUE(IsBlank(Variant()));
  EXPECT_TRUE(IsBlank(Variant::Null()));
  EXPECT_FALSE(IsBlank(Variant(0)));

  struct Same {
    Variant a, b;
    bool same;
  } cases[] = {
      {Variant({1, "x"}), Variant({1.0, "x"}), true},
      {Variant({1, "x"}), Variant({1, "y"}), false},
      {Variant({1}), Variant({1, 2}), false},
      {Variant::EmptyArray(), Variant::EmptyArray(), false},
      {Variant(1), Variant(1), false},  // single values are no arrays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameValues(c.a, c.b), c.same) << c.a.DebugText().toStdString();
  }
}

TEST(FrameworkEnvironment, NotUnderADebuggerInTests) {
  // The test runner is not traced (a debugger attached by hand would make this fail).
  EXPECT_FALSE(InDevelopmentEnvironment());
}

}  // namespace
}  // namespace orvane
