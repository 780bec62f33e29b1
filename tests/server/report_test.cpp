// GenerarReporte through the real server, on every test engine.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include "costs_demo.h"
#include "costs_selection.h"
#include "platform/db/database.h"
#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "support/gui_application.h"
#include "support/xlsx_reader.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

class ReportServerTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>(test::TestServerOptions{GetParam(), true, {}});
  }

  std::unique_ptr<rpc::DcomConnection> Connect(const QString& user = QStringLiteral("ADMIN"),
                                               int company = 1) {
    auto c = std::make_unique<rpc::DcomConnection>();
    c->SetComputerName(server_->Endpoint());
    c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    c->SetConnected(true);
    if (!user.isEmpty()) {
      Variant data{Variant(QStringLiteral("ORVANE")),    Variant(user),
                   Variant(TestServer::DemoPassword()),  Variant(QStringLiteral("D")),
                   Variant::FromInt32(company),          Variant(QStringLiteral("ZPelcora")),
                   Variant(QStringLiteral("127.0.0.1")), Variant(QStringLiteral("DCOM"))};
      Variant answer = Variant::EmptyArray(), error = QString();
      EXPECT_EQ(c->AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(),
                0)
          << error.ToString().toStdString();
    }
    return c;
  }

  struct Result {
    int code = -1;
    QString error;
  };
  static Result Generate(rpc::DcomConnection& c, const VariantList& params) {
    Variant array = Variant::NewArray(int(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
      array[int(i)] = params[i];
    }
    Variant out = Variant::EmptyArray(), error = QString();
    Result r;
    r.code = c.AppServer().Call(QStringLiteral("GenerarReporte"), {array, out, error}).ToInt();
    r.error = error.ToString();
    return r;
  }

  VariantList Params(int layout, const QString& format, const QString& path) const {
    return {"O",          Variant::FromInt32(layout), format, path, "1", "01/01/2025",
            "31/03/2025", "SELECT 1 FROM GN_EMPRE"};
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(ReportServerTest, BadRequestsAnswerOneWithTheirReasonAndTheServerGoesOn) {
  auto c = Connect();
  const QString path = server_->Folder() + QStringLiteral("/r.pdf");
  const struct {
    VariantList params;
    const char* message;
  } cases[] = {
      {Params(7, "PDF", path), "Tipo de reporte inválido: 7"},
      {Params(0, "DOC", path), "Formato de reporte inválido: DOC"},
      {Params(0, "PDF", "relativo.pdf"), "debe ser completa"},
      {{"O", 0}, "espera 8 parámetros"},
  };
  for (const auto& k : cases) {
    const Result r = Generate(*c, k.params);
    EXPECT_EQ(r.code, 1) << k.message;
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(k.message))) << r.error.toStdString();
  }
  Variant notAnArray = QStringLiteral("O"), out, error = QString();
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("GenerarReporte"), {notAnArray, out, error}).ToInt(),
            1);
  EXPECT_TRUE(error.ToString().contains("arreglo"));
  EXPECT_TRUE(server_->Process().Running());
}

TEST_P(ReportServerTest, OnlyUsersWhoMayRunProcessesGetReports) {
  const QString path = server_->Folder() + QStringLiteral("/r.pdf");
  for (const QString& user : {QStringLiteral("AUDITOR"), QStringLiteral("NOMINA")}) {
    auto c = Connect(user);
    const Result r = Generate(*c, Params(0, "PDF", path));
    EXPECT_EQ(r.code, 1) << user.toStdString();
    EXPECT_TRUE(r.error.contains("no tiene permiso para generar reportes"))
        << r.error.toStdString();
  }
  auto anonymous = Connect(QString());
  EXPECT_THROW(Generate(*anonymous, Params(0, "PDF", path)), Exception);
}

using test::CostsAmounts;
using test::FormattedAmount;
using test::kCostsLayoutNames;
const int kYear = test::DemoYear();

class DemoReportTest : public ReportServerTest {
 protected:
  void SetUp() override {
    test::EnsureGuiApplication();
    ReportServerTest::SetUp();
    db_ = db::Connection::Open(server_->DatabaseUrl());
    folder_ = db_->SelectValue(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1"))
                  .ToString()
                  .trimmed();
    ASSERT_TRUE(QFileInfo(folder_).isDir()) << folder_.toStdString();
  }

  VariantList Demo(int layout, const QString& format, const QString& criteria = {}) const {
    return {"O",
            Variant::FromInt32(layout),
            format,
            Path(layout, format),
            "1",
            QStringLiteral("01/01/%1").arg(kYear),
            QStringLiteral("31/03/%1").arg(kYear),
            test::CostsSelection(1, criteria)};
  }
  QString Path(int layout, const QString& format) const {
    return folder_ + QStringLiteral("/Reporte de Costos y Gastos %1 (prueba).%2")
                         .arg(QString::fromUtf8(kCostsLayoutNames[layout]), format);
  }

  std::map<QString, CostsAmounts> Sums(int layout) const { return test::CostsSums(*db_, layout); }

  std::unique_ptr<db::Connection> db_;
  QString folder_;
};

TEST_P(DemoReportTest, SpreadsheetOfEveryLayoutHoldsTheDatabasesOwnSums) {
  auto c = Connect();
  for (int layout = 0; layout < 5; ++layout) {
    SCOPED_TRACE(kCostsLayoutNames[layout]);
    const Result r = Generate(*c, Demo(layout, "XLSX"));
    ASSERT_EQ(r.code, 0) << r.error.toStdString();
    const auto sheet = test::ReadFirstSheet(Path(layout, "XLSX"));
    const test::CostsShape& shape = test::CostsLayoutShape(layout);
    const int header = 8;
    EXPECT_EQ(sheet.Value(1, 0).toString(), "Reporte de Costos y Gastos");
    EXPECT_EQ(sheet.Value(4, 0).toString(), QString::fromUtf8(kCostsLayoutNames[layout]));
    const QStringList months = {"ENERO", "FEBRERO", "MARZO", "TOTAL"};
    for (int m = 0; m < 4; ++m) {
      EXPECT_EQ(sheet.Value(header, shape.firstMonth + m).toString(), months[m]);
    }
    EXPECT_EQ(sheet.frozenAt, QStringLiteral("A%1").arg(header + 1));
    // The details are the sheet's table; subtotals and the grand total follow below it.
    EXPECT_TRUE(sheet.table.ref.startsWith(QStringLiteral("A%1:").arg(header)))
        << sheet.table.ref.toStdString();
    const int tableEnd =
        sheet.table.ref.section(u':', 1).remove(QRegularExpression("[A-Z]")).toInt();

    const std::map<QString, CostsAmounts> sums = Sums(layout);
    ASSERT_FALSE(sums.empty());
    std::map<QString, CostsAmounts> seen;
    std::map<QString, CostsAmounts> subtotals, employeeSums;  // detailed layout: by employee
    CostsAmounts grand{}, grandSeen{};
    for (int row = header + 1; row <= sheet.lastRow; ++row) {
      if (row == tableEnd + 1) {
        EXPECT_FALSE(sheet.Value(row, shape.firstMonth).isValid()) << "an empty row below";
        continue;
      }
      CostsAmounts a{};
      for (int m = 0; m < 4; ++m) {
        const auto cell = sheet.Cell(test::CellRef(row, shape.firstMonth + m));
        ASSERT_EQ(cell.value.typeId(), QMetaType::Double) << "row " << row;
        EXPECT_EQ(cell.numberFormat, "#,##0.00");
        a[size_t(m)] = cell.value.toDouble();
      }
      const bool total = sheet.Value(row, 0).toString() == "TOTAL GENERAL" ||
                         sheet.Value(row, 4).toString() == "TOTAL GENERAL";
      EXPECT_EQ(total || sheet.Value(row, 5).toString() == "Total empleado", row > tableEnd)
          << "row " << row;
      if (total) {
        EXPECT_EQ(row, sheet.lastRow) << "the grand total ends the table";
        grandSeen = a;
        continue;
      }
      if (layout == 0 && sheet.Value(row, 5).toString() == "Total empleado") {
        subtotals[sheet.Value(row, 0).toString() + u'|' + sheet.Value(row, 3).toString()] = a;
        continue;
      }
      QStringList key;
      for (int k : shape.keyColumns) key.append(sheet.Value(row, k).toString());
      EXPECT_TRUE(seen.emplace(key.join(u'|'), a).second)
          << "twice: " << key.join('|').toStdString();
    }
    ASSERT_EQ(seen.size(), sums.size());
    for (const auto& [key, expected] : sums) {
      const auto it = seen.find(key);
      ASSERT_NE(it, seen.end()) << "missing " << key.toStdString();
      for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(it->second[size_t(m)], expected[size_t(m)], 0.005) << key.toStdString();
        grand[size_t(m)] += expected[size_t(m)];
      }
      if (layout == 0) {
        CostsAmounts& e = employeeSums[key.section(u'|', 0, 1)];
        for (int m = 0; m < 4; ++m) e[size_t(m)] += expected[size_t(m)];
      }
    }
    for (int m = 0; m < 4; ++m) EXPECT_NEAR(grandSeen[size_t(m)], grand[size_t(m)], 0.01);
    if (layout == 0) {
      ASSERT_EQ(subtotals.size(), employeeSums.size());
      for (const auto& [employee, expected] : employeeSums) {
        for (int m = 0; m < 4; ++m) {
          EXPECT_NEAR(subtotals[employee][size_t(m)], expected[size_t(m)], 0.01)
              << employee.toStdString();
        }
      }
    }
  }
}

TEST_P(DemoReportTest, PdfAndPreparedReportShowTheSamePagesWithHeaderAndTotals) {
  auto c = Connect();
  const QString company =
      db_->SelectValue(QStringLiteral("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1"))
          .ToString()
          .trimmed();
  for (int layout = 0; layout < 5; ++layout) {
    SCOPED_TRACE(kCostsLayoutNames[layout]);
    ASSERT_EQ(Generate(*c, Demo(layout, "PDF")).code, 0);
    ASSERT_EQ(Generate(*c, Demo(layout, "FP3")).code, 0);
    QProcess text;
    text.start("pdftotext", {"-layout", Path(layout, "PDF"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    const double grand = test::CostsGrandTotal(Sums(layout));
    const reporting::PreparedReport pages = reporting::LoadPreparedReport(Path(layout, "FP3"));
    ASSERT_GT(pages.PageCount(), 0);
    EXPECT_EQ(content.count(u''), pages.PageCount()) << "one PDF page per prepared page";
    for (const QString& expected :
         {company, QStringLiteral("NIT: "), QStringLiteral("Reporte de Costos y Gastos"),
          QString::fromUtf8(kCostsLayoutNames[layout]),
          QStringLiteral("Tipo de contabilización: 1 - Contabilidad NIIF"),
          QStringLiteral("Periodo: 01/01/%1 a 31/03/%1").arg(kYear),
          QStringLiteral("Página %1 de %1").arg(pages.PageCount()), QStringLiteral("ENERO"),
          QStringLiteral("FEBRERO"), QStringLiteral("MARZO"), QStringLiteral("TOTAL GENERAL"),
          FormattedAmount(grand)}) {
      EXPECT_TRUE(content.contains(expected)) << expected.toStdString();
    }
    const QStringList firstPage = [&] {
      QStringList texts;
      for (const auto& item : pages.GetPage(0).items) texts.append(item.text);
      return texts;
    }();
    EXPECT_TRUE(firstPage.contains(company));
    EXPECT_TRUE(firstPage.contains(QString::fromUtf8(kCostsLayoutNames[layout])));
  }
}

TEST_P(DemoReportTest, PrintedAmountsFollowTheSeparatorsOfTheServersConfiguration) {
  const QString config = server_->Folder() + QStringLiteral("/separadores.ini");
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[server]\ndecimal_separator = .\nthousand_separator = ,\n");
  file.close();
  server_->Restart({QStringLiteral("--config"), config});
  auto c = Connect();
  ASSERT_EQ(Generate(*c, Demo(4, "FP3")).code, 0);
  const double grand = test::CostsGrandTotal(Sums(4));
  ASSERT_GE(grand, 1000) << "the total must show a thousands separator";
  QStringList texts;
  const reporting::PreparedReport pages = reporting::LoadPreparedReport(Path(4, "FP3"));
  for (int p = 0; p < pages.PageCount(); ++p) {
    for (const auto& item : pages.GetPage(p).items) texts.append(item.text);
  }
  EXPECT_TRUE(texts.contains(FormattedAmount(grand, u'.', u',')))
      << FormattedAmount(grand, u'.', u',').toStdString();
  EXPECT_FALSE(texts.contains(FormattedAmount(grand)));
}

TEST_P(DemoReportTest, AConsultationUserWhoMayRunProcessesGetsEveryFormatAndNothingElse) {
  auto c = Connect(QStringLiteral("CONSULTA"));  // type C, may run processes in company 1
  for (const char* format : {"PDF", "FP3", "XLSX"}) {
    QFile::remove(Path(1, format));
    const Result r = Generate(*c, Demo(1, format));
    EXPECT_EQ(r.code, 0) << format << ": " << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(Path(1, format))) << format;
  }
  // The files appear under their own names only: no temporary one stays behind, hidden or not.
  // (On PostgreSQL the company's folder also holds the reports of the other tests.)
  QStringList reports;
  for (int layout = 0; layout < 5; ++layout) {
    for (const char* format : {"PDF", "FP3", "XLSX"}) {
      reports << QFileInfo(Path(layout, format)).fileName();
    }
  }
  for (const QString& entry : QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
    EXPECT_TRUE(reports.contains(entry)) << entry.toStdString();
  }
}

TEST_P(DemoReportTest, EmptySelectionAndUnwritableFolderAnswerOne) {
  auto c = Connect();
  Result r = Generate(*c, Demo(1, "PDF", QStringLiteral(" AND 1 = 0")));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.error.contains("no tiene movimientos")) << r.error.toStdString();

  VariantList elsewhere = Demo(1, "PDF");
  elsewhere[3] = server_->Folder() + QStringLiteral("/fuera.pdf");
  r = Generate(*c, elsewhere);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.error.contains("carpeta de reportes de la empresa")) << r.error.toStdString();

  // The folder cannot be written: read-only for an ordinary user; gone under root, who writes
  // anyway.
  QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (QFileInfo(folder_).isWritable()) {
    QFile::setPermissions(folder_, QFile::permissions(folder_) | QFileDevice::WriteOwner);
    ASSERT_TRUE(QDir(folder_).removeRecursively());
  }
  r = Generate(*c, Demo(1, "XLSX"));
  QFile::setPermissions(folder_, QFile::permissions(folder_) | QFileDevice::WriteOwner);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.error.contains("No es posible escribir") || r.error.contains("no existe"))
      << r.error.toStdString();
  EXPECT_FALSE(QFile::exists(Path(1, "XLSX")));
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoReportTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, ReportServerTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
