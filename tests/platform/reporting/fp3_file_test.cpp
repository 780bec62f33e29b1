#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/reporting/fp3_file.h"
#include "platform/rtl/exception.h"
#include "report_fixtures.h"

namespace orvane::reporting::test {
namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

TEST(PreparedFileTest, DamagedOrForeignFilesAreRefusedWithAClearError) {
  QTemporaryDir dir;
  auto builder = SmallBuilder();
  for (int i = 0; i < 30; ++i) {
    builder->AddDetail(Detail(QStringLiteral("detalle %1").arg(i)));
  }
  const QString good = dir.filePath("bueno.fp3");
  SavePreparedReport(builder->Finish(), good);
  const QByteArray bytes = Read(good);
  ASSERT_GT(bytes.size(), 200);

  auto flipped = [&](qsizetype at) {
    QByteArray b = bytes;
    b[at] = char(b[at] ^ 0x5a);
    return b;
  };
  QByteArray newer = bytes;
  newer[8] = 2;
  const struct {
    const char* name;
    QByteArray data;
    const char* message;
  } cases[] = {
      {"empty", QByteArray(), "no es un reporte preparado"},
      {"foreign", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000000000000000000000", 48),
       "no es un reporte preparado"},
      {"truncated", bytes.left(bytes.size() - 40), "dañado o incompleto"},
      {"cut in half", bytes.left(bytes.size() / 2), "dañado o incompleto"},
      {"page block byte", flipped(bytes.size() / 2), "dañado o incompleto"},
      {"directory byte", flipped(bytes.size() - 40), "dañado o incompleto"},
      {"header flags", flipped(13), "dañado o incompleto"},
      {"newer version", newer, "versión 2 del formato"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromUtf8(c.name) + ".fp3");
    Write(path, c.data);
    try {
      LoadPreparedReport(path);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.what();
      EXPECT_TRUE(e.Message().contains(path)) << c.name;
    }
  }

  EXPECT_THROW(LoadPreparedReport(dir.filePath("no-existe.fp3")), Exception);
  EXPECT_EQ(LoadPreparedReport(good).PageCount(), 3);
}

}  // namespace
}  // namespace orvane::reporting::test
