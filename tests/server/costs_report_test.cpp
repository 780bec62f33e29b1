// The costs report on a small hand-made company whose every total is known.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "costs_report.h"
#include "costs_report_parts.h"
#include "costs_selection.h"
#include "platform/db/database.h"
#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/xlsx_export.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "schema/schema.h"
#include "support/gui_application.h"
#include "support/xlsx_reader.h"
#include "test_database.h"

namespace orvane::server {
namespace {

using orvane::test::ReadFirstSheet;
using orvane::test::XlsxSheet;

// Checks the costs report against a hand-made company. SetUp writes ten movements to a test
// database; the tests then build a request, generate a report and read it back as a sheet,
// prepared pages or PDF text. Params and Generate are the usual path, while tests that need
// another statement, extra connections or a refusal call the generator themselves. The fixture's
// tests run once per database engine; those on selection statements and amounts need no database.
// With the data untouched, January has 3500, February 900 and March 300, 4700 in total.
QString Selection(const QString& criteria = {}) {
  return orvane::test::CostsSelection(1, criteria);
}

// Last year, so that January to March is wholly past on whatever day the tests run, even after the
// closing delay of 5 days that SetUp stores.
const int kYear = QDate::currentDate().year() - 1;

class CostsReportTest : public testing::TestWithParam<db::Engine> {
 protected:
  // Once for the suite, as a process can hold only one Qt application object.
  static void SetUpTestSuite() { orvane::test::EnsureGuiApplication(); }

  void SetUp() override {
    database_ = std::make_unique<orvane::test::TestDatabase>(GetParam());
    db_ = database_->Connect();
    folder_ = dir_.filePath("empresa1");
    // The folder must exist before a report is asked for: RefusalsOfTheServerLeaveNoFile shows
    // that a request without it is refused.
    ASSERT_TRUE(QDir().mkpath(folder_));
    server::schema::CreateTables(*db_);
    auto run = [this](const QString& sql, const db::Params& params) { db_->Execute(sql, params); };
    // Both companies get the same employees, accounts and accounting types under the same codes. A
    // query that forgot the company would therefore find matches, and company 2's movement of 555
    // would raise January from 3500 to 4055.
    for (int company : {1, 2}) {
      // The NIT is 900111222 plus this code, which gives company 1 the 900111223 that the PDF test
      // looks for.
      const Variant code = Variant::FromInt16(int16_t(company));
      run("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES (:E, :N, :NIT)",
          {{"E", code},
           {"N", company == 1 ? "Compañía Uno S.A." : "Otra S.A."},
           {"NIT", 900111222.0 + company}});
      // This row is what ties a company to its report folder; the last refusal test deletes it to
      // get the error for a company without one.
      run("INSERT INTO GN_PAKAC (COD_EMPR, ARC_PHAT) VALUES (:E, :F)",
          {{"E", code}, {"F", folder_}});
      run("INSERT INTO PE_CONFI (COD_EMPR, NRO_DPGD) VALUES (:E, 5)", {{"E", code}});
      run("INSERT INTO NM_NCIPR (COD_EMPR, COD_IPRO, NOM_IPRO) VALUES (:E, 1, 'NÓMINA')",
          {{"E", code}});
      run("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, COD_INTE, NOM_EMPL, APE_EMPL)"
          " VALUES (:E, 1001, 'I-1', 'ANA', 'PÉREZ')",
          {{"E", code}});
      run("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, COD_INTE, NOM_EMPL, APE_EMPL)"
          " VALUES (:E, 1002, 'I-2', 'LUIS', 'GÓMEZ')",
          {{"E", code}});
      for (int type : {1, 2}) {
        const Variant t = Variant::FromInt16(int16_t(type));
        run("INSERT INTO NM_NCCON (COD_EMPR, COD_CONT, NOM_CONT) VALUES (:E, :T, :N)",
            {{"E", code}, {"T", t}, {"N", type == 1 ? "NÓMINA MENSUAL" : "PROVISIONES"}});
        // The liability account 250505 gets a name as well, so its movement is left out because of
        // the account and not because a joined row is lacking.
        for (const auto& [account, name] :
             {std::pair{"510506", "SUELDOS"}, std::pair{"720510", "HORAS EXTRA"},
              std::pair{"250505", "SALARIOS POR PAGAR"}}) {
          run("INSERT INTO NM_NCMCO (COD_EMPR, COD_CONT, COD_CUEN, NOM_CUEN) VALUES (:E, :T, :C, "
              ":N)",
              {{"E", code}, {"T", t}, {"C", account}, {"N", name}});
        }
      }
    }
    // One movement as the table below writes it. The value is positive in both natures: "D" adds
    // to the cost and "C" takes away from it.
    struct M {
      int company, employee;
      const char* contract;
      int type;
      const char* account;
      const char* nature;
      double value;
      const char* centre;
      const char* project;
      int conc, month, day;
    };
    // January is 1000 + 2000 + 500 = 3500, February 1100 - 200 = 900 and March 300. The four rows
    // that must stay out have values of their own, so a wrong total tells which one slipped in:
    // 4255 in January, for example, is company 1's 3500 plus the 755 that no single row explains,
    // while 4277 points to the 777.
    const M movements[] = {
        {1, 1001, "C-1", 1, "510506", "D", 1000, "CC01", "PEP-A", 10, 1, 15},
        {1, 1001, "C-1", 1, "510506", "D", 1100, "CC01", "PEP-A", 10, 2, 15},
        {1, 1001, "C-1", 1, "510506", "C", 200, "CC01", "PEP-A", 10, 2, 20},  // a reversal
        {1, 1001, "C-1", 1, "720510", "D", 300, "CC02", "PEP-B", 20, 3, 10},
        {1, 1002, "C-7", 1, "510506", "D", 2000, "CC02", "PEP-A", 10, 1, 31},
        {1, 1002, "C-7", 1, "510506", "D", 500, "CC02", "PEP-A", 10, 1, 31},  // same description
        // Left out: a liability account, another accounting type, after the period, another
        // company.
        {1, 1002, "C-7", 1, "250505", "D", 999, "CC02", "PEP-A", 10, 1, 31},
        {1, 1002, "C-7", 2, "510506", "D", 777, "CC02", "PEP-A", 10, 1, 31},
        {1, 1001, "C-1", 1, "510506", "D", 888, "CC01", "PEP-A", 10, 4, 1},
        {2, 1001, "C-1", 1, "510506", "D", 555, "CC01", "PEP-A", 10, 1, 15},
    };
    // Movements are numbered from 1 in table order, and later tests address them by that number: 2
    // and 3 are the February rows, 4 is the overtime of March. Inserting a row in the middle of
    // the table would shift them.
    int id = 0;
    for (const M& m : movements) {
      run("INSERT INTO NM_DNCMO (COD_EMPR, RMT_MOVI, COD_EMPL, NRO_CONT, COD_CONT, COD_CUEN,"
          " COD_IPRO, NAT_TRAN, CCO_RELA, CAM_ADI2, COD_CONC, FEC_PROC, VAL_TRAN)"
          " VALUES (:E, :ID, :EMPL, :CONT, :T, :CUEN, 1, :NAT, :CC, :PEP, :CONC, :FEC, :VAL)",
          {{"E", Variant::FromInt16(int16_t(m.company))},
           {"ID", ++id},
           {"EMPL", double(m.employee)},
           {"CONT", m.contract},
           {"T", Variant::FromInt16(int16_t(m.type))},
           {"CUEN", m.account},
           {"NAT", m.nature},
           {"CC", m.centre},
           {"PEP", m.project},
           {"CONC", Variant::FromInt16(int16_t(m.conc))},
           {"FEC", Variant::FromDate(rtl::EncodeDate(kYear, m.month, m.day))},
           {"VAL", m.value}});
    }
  }

  // The order is the contract with ParseCostsReportRequest, and tests replace values by position:
  // 0 is "O", 1 the layout, 2 the format, 3 the path, 4 the accounting type, 5 and 6 the dates, 7
  // the selection.
  VariantList Params(int layout, const QString& format, const QString& path,
                     const QString& criteria = {}) const {
    return {"O",
            layout,
            format,
            path,
            "1",
            QStringLiteral("01/01/%1").arg(kYear),
            QStringLiteral("31/03/%1").arg(kYear),
            Selection(criteria)};
  }

  // The file name depends on layout and format but not on the criteria, so a second call with the
  // same two writes to the same path. Read the first file before asking for another.
  QString Generate(int layout, const QString& format, const QString& criteria = {}) {
    const QString path = folder_ + QStringLiteral("/Reporte de Costos y Gastos %1 (x).%2")
                                       .arg(CostsReportLayoutName(layout), format);
    GenerateCostsReport(
        *db_, 1, ParseCostsReportRequest(Params(layout, format, path, criteria), "dd/MM/yyyy"));
    return path;
  }

  // Rows of the table below the header, as texts and amounts.
  static std::vector<QStringList> Rows(const XlsxSheet& sheet, int header) {
    // Amounts become text with two decimals, so rows can be compared exactly without rounding
    // noise from doubles. Twelve columns are enough for the widest layout: eight of description,
    // three months and the total.
    std::vector<QStringList> rows;
    for (int r = header + 1; r <= sheet.lastRow; ++r) {
      QStringList row;
      for (int c = 0; c < 12; ++c) {
        const QVariant v = sheet.Value(r, c);
        row.append(v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                   : v.toString());
      }
      // Blank cells at the end are dropped, those in the middle stay. The separator line thus
      // becomes an empty list, which the layout test uses to find where the details end.
      while (!row.isEmpty() && row.last().isEmpty()) {
        row.removeLast();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Members are destroyed in reverse order: the connection closes first, then the database goes,
  // and the temporary folder is removed last.
  QTemporaryDir dir_;
  QString folder_;
  std::unique_ptr<orvane::test::TestDatabase> database_;
  std::unique_ptr<db::Connection> db_;
};

TEST_P(CostsReportTest, EveryLayoutAddsTheNetCostOfTheSelectedMovementsByMonth) {
  using RowList = std::vector<QStringList>;
  // Expected rows, with {} for the blank line before the totals. Layout 0 also totals each
  // employee: 1001 has 1000 in January, 1100 - 200 = 900 in February and 300 in March, 2200
  // together. The other layouts group the same movements differently, so they end in the same
  // grand total.
  const struct {
    int layout;
    QStringList header;
    RowList rows;
  } cases[] = {
      {0,
       {"Identificación", "Código interno", "Nombre", "Contrato", "Cuenta", "Nombre cuenta",
        "Concepto", "Centro costo", "ENERO", "FEBRERO", "MARZO", "TOTAL"},
       {{"1001", "I-1", "PÉREZ ANA", "C-1", "510506", "SUELDOS", "10", "CC01", "1000.00", "900.00",
         "0.00", "1900.00"},
        {"1001", "I-1", "PÉREZ ANA", "C-1", "720510", "HORAS EXTRA", "20", "CC02", "0.00", "0.00",
         "300.00", "300.00"},
        {"1002", "I-2", "GÓMEZ LUIS", "C-7", "510506", "SUELDOS", "10", "CC02", "2500.00", "0.00",
         "0.00", "2500.00"},
        {},
        {"1001", "I-1", "PÉREZ ANA", "C-1", "", "Total empleado", "", "", "1000.00", "900.00",
         "300.00", "2200.00"},
        {"1002", "I-2", "GÓMEZ LUIS", "C-7", "", "Total empleado", "", "", "2500.00", "0.00",
         "0.00", "2500.00"},
        {"", "", "", "", "TOTAL GENERAL", "", "", "", "3500.00", "900.00", "300.00", "4700.00"}}},
      {1,
       {"Identificación", "Código interno", "Nombre", "Contrato", "ENERO", "FEBRERO", "MARZO",
        "TOTAL"},
       {{"1001", "I-1", "PÉREZ ANA", "C-1", "1000.00", "900.00", "300.00", "2200.00"},
        {"1002", "I-2", "GÓMEZ LUIS", "C-7", "2500.00", "0.00", "0.00", "2500.00"},
        {},
        {"TOTAL GENERAL", "", "", "", "3500.00", "900.00", "300.00", "4700.00"}}},
      {2,
       {"Centro costo", "ENERO", "FEBRERO", "MARZO", "TOTAL"},
       {{"CC01", "1000.00", "900.00", "0.00", "1900.00"},
        {"CC02", "2500.00", "0.00", "300.00", "2800.00"},
        {},
        {"TOTAL GENERAL", "3500.00", "900.00", "300.00", "4700.00"}}},
      {3,
       {"Elemento PEP", "ENERO", "FEBRERO", "MARZO", "TOTAL"},
       {{"PEP-A", "3500.00", "900.00", "0.00", "4400.00"},
        {"PEP-B", "0.00", "0.00", "300.00", "300.00"},
        {},
        {"TOTAL GENERAL", "3500.00", "900.00", "300.00", "4700.00"}}},
      {4,
       {"Cuenta", "Nombre cuenta", "ENERO", "FEBRERO", "MARZO", "TOTAL"},
       {{"510506", "SUELDOS", "3500.00", "900.00", "0.00", "4400.00"},
        {"720510", "HORAS EXTRA", "0.00", "0.00", "300.00", "300.00"},
        {},
        {"TOTAL GENERAL", "", "3500.00", "900.00", "300.00", "4700.00"}}},
  };
  for (const auto& c : cases) {
    const XlsxSheet sheet = ReadFirstSheet(Generate(c.layout, "XLSX"));
    const int header = 8;  // six title lines and a blank one above
    // Rows count from 1 and columns from 0, so the seven lines above the header are 1 to 7, and
    // the layout's name is the fourth of them.
    EXPECT_EQ(sheet.Value(4, 0).toString(), CostsReportLayoutName(c.layout).trimmed());
    QStringList titles;
    for (int col = 0; col < c.header.size(); ++col) {
      titles.append(sheet.Value(header, col).toString());
    }
    EXPECT_EQ(titles, c.header) << "layout " << c.layout;
    EXPECT_EQ(Rows(sheet, header), c.rows) << "layout " << c.layout;
    // The details are the sheet's table, and only they: its amount columns add up to the grand
    // total below it.
    const int details =
        int(std::find(c.rows.begin(), c.rows.end(), QStringList()) - c.rows.begin());
    // The number of details is the position of the first blank row. In layout 2 that is 2, with
    // five columns, so the table must be A8:E10: header in row 8, last detail in row 10, totals
    // outside.
    EXPECT_EQ(sheet.table.ref, QStringLiteral("A%1:%2").arg(header).arg(orvane::test::CellRef(
                                   header + details, int(c.header.size()) - 1)))
        << "layout " << c.layout;
    EXPECT_EQ(sheet.table.columns, c.header);
    EXPECT_EQ(sheet.table.autoFilter, sheet.table.ref);
    for (int col = 0; col < c.header.size(); ++col) {
      // The first detail row decides whether a column holds amounts; text columns have nothing to
      // add up.
      if (sheet.Value(header + 1, col).typeId() != QMetaType::Double) continue;
      double sum = 0;
      for (int r = header + 1; r <= header + details; ++r) sum += sheet.Value(r, col).toDouble();
      // Half a cent of tolerance, because sums of doubles need not be exact.
      EXPECT_NEAR(sum, sheet.Value(sheet.lastRow, col).toDouble(), 0.005)
          << "layout " << c.layout << " column " << col;
    }

    // The preview's export of the prepared report writes the same table.
    const QString exported = dir_.filePath(QStringLiteral("vista%1.xlsx").arg(c.layout));
    // Exported outside the company's folder, from the pages of the FP3 file rather than from the
    // database, so the two spreadsheets reach the same cells by different ways.
    reporting::ExportXlsx(reporting::LoadPreparedReport(Generate(c.layout, "FP3")), exported);
    const XlsxSheet again = ReadFirstSheet(exported);
    for (int row = 1; row <= sheet.lastRow; ++row) {
      for (int col = 0; col < c.header.size(); ++col) {
        EXPECT_EQ(again.Value(row, col), sheet.Value(row, col))
            << "layout " << c.layout << " " << orvane::test::CellRef(row, col).toStdString();
      }
    }
    // The loop above stops at the last row of the first sheet; this catches extra rows in the
    // export.
    EXPECT_EQ(again.lastRow, sheet.lastRow);
  }
}

TEST_P(CostsReportTest, CriteriaOfTheSelectionNarrowTheReport) {
  // Without employee 1002 January loses 2000 + 500, which leaves 1000, and the grand total falls
  // from 4700 to 2200.
  const XlsxSheet sheet = ReadFirstSheet(Generate(2, "XLSX", " AND A.COD_EMPL = 1001"));
  EXPECT_EQ(Rows(sheet, 8), (std::vector<QStringList>{
                                {"CC01", "1000.00", "900.00", "0.00", "1900.00"},
                                {"CC02", "0.00", "0.00", "300.00", "300.00"},
                                {},
                                {"TOTAL GENERAL", "1000.00", "900.00", "300.00", "2200.00"}}));
}

TEST_P(CostsReportTest, MovementWithoutConceptCentreOrProjectElementIsReported) {
  // The overtime of March (movement 4) loses its optional columns.
  db_->Execute(
      "UPDATE NM_DNCMO SET COD_CONC = NULL, CCO_RELA = NULL, CAM_ADI2 = NULL"
      " WHERE COD_EMPR = 1 AND RMT_MOVI = 4");
  // In layout 0 the line keeps its place with blanks for concept and centre. In layouts 2 and 3
  // the movement forms a group with a label of its own, which comes first.
  const struct {
    int layout;
    size_t row;
    QStringList expected;
  } cases[] = {
      {0,
       1,
       {"1001", "I-1", "PÉREZ ANA", "C-1", "720510", "HORAS EXTRA", "", "", "0.00", "0.00",
        "300.00", "300.00"}},
      {2, 0, {"(Sin centro de costo)", "0.00", "0.00", "300.00", "300.00"}},
      {3, 0, {"(Sin elemento PEP)", "0.00", "0.00", "300.00", "300.00"}},
  };
  for (const auto& c : cases) {
    const std::vector<QStringList> rows = Rows(ReadFirstSheet(Generate(c.layout, "XLSX")), 8);
    ASSERT_GT(rows.size(), c.row) << "layout " << c.layout;
    EXPECT_EQ(rows[c.row], c.expected) << "layout " << c.layout;
    // The last four cells are the three months and the total, however many label columns the
    // layout has. They stay as before, so the movement has not been lost.
    EXPECT_EQ(rows.back().mid(rows.back().size() - 4),
              (QStringList{"3500.00", "900.00", "300.00", "4700.00"}))
        << "layout " << c.layout;
  }
}

TEST_P(CostsReportTest, AJoinThatRepeatsMovementsDoesNotCountThemTwice) {
  // A table joined by the selection dialog can match a movement more than once (here each of
  // the company's two accounting types).
  QString joined = Selection(" AND X.COD_EMPR = A.COD_EMPR");
  // NM_NCCON holds two rows for company 1 and the added criterion joins on the company alone, so
  // each movement comes back twice. Counting the copies would give 9400 instead of 4700.
  joined.replace("FROM NM_DNCMO A,", "FROM NM_NCCON X, NM_DNCMO A,");
  const QString path = folder_ + "/unido.xlsx";
  VariantList params = Params(2, "XLSX", path);
  // Position 7 is the selection; the other parameters stay valid.
  params[7] = joined;
  GenerateCostsReport(*db_, 1, ParseCostsReportRequest(params, "dd/MM/yyyy"));
  EXPECT_EQ(Rows(ReadFirstSheet(path), 8).back(),
            (QStringList{"TOTAL GENERAL", "3500.00", "900.00", "300.00", "4700.00"}));
}

TEST_P(CostsReportTest, ValuesThatDifferOnlyInBlanksAddUpOnOneLine) {
  // The engine hands over each distinct value once converted; blanks around it do not make
  // another contract, cost centre or project element.
  db_->Execute(
      "UPDATE NM_DNCMO SET CCO_RELA = ' CC01 ', CAM_ADI2 = 'PEP-A  ', NRO_CONT = 'C-1 '"
      " WHERE COD_EMPR = 1 AND RMT_MOVI IN (2, 3)");
  // Movements 2 and 3 are the 1100 and the reversal of 200. If the blanks counted, their net 900
  // would leave the line of movement 1 and form a second CC01, PEP-A or C-1 line.
  const struct {
    int layout;
    std::vector<QStringList> rows;
  } cases[] = {
      {0,
       {{"1001", "I-1", "PÉREZ ANA", "C-1", "510506", "SUELDOS", "10", "CC01", "1000.00", "900.00",
         "0.00", "1900.00"},
        {"1001", "I-1", "PÉREZ ANA", "C-1", "720510", "HORAS EXTRA", "20", "CC02", "0.00", "0.00",
         "300.00", "300.00"},
        {"1002", "I-2", "GÓMEZ LUIS", "C-7", "510506", "SUELDOS", "10", "CC02", "2500.00", "0.00",
         "0.00", "2500.00"}}},
      {2,
       {{"CC01", "1000.00", "900.00", "0.00", "1900.00"},
        {"CC02", "2500.00", "0.00", "300.00", "2800.00"}}},
      {3,
       {{"PEP-A", "3500.00", "900.00", "0.00", "4400.00"},
        {"PEP-B", "0.00", "0.00", "300.00", "300.00"}}},
  };
  for (const auto& c : cases) {
    std::vector<QStringList> rows = Rows(ReadFirstSheet(Generate(c.layout, "XLSX")), 8);
    // Only the detail lines at the top are compared, so the separator and totals are cut off.
    // Taking the smaller size keeps a result that is too short from being padded with empty rows.
    rows.resize(std::min(rows.size(), c.rows.size()));
    EXPECT_EQ(rows, c.rows) << "layout " << c.layout;
  }
}

TEST_P(CostsReportTest, TheSelectionReadInPartsGivesTheSameFigures) {
  // Employees enough for a dozen parts, so that some lie on each side of every bound.
  for (int e = 0; e < 30; ++e) {
    db_->Execute(
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, COD_INTE, NOM_EMPL, APE_EMPL)"
        " VALUES (1, :E, :I, 'EMPLEADO', 'OTRO')",
        {{"E", 3000 + e}, {"I", QStringLiteral("I-%1").arg(3000 + e)}});
    db_->Execute(
        "INSERT INTO NM_DNCMO (COD_EMPR, RMT_MOVI, COD_EMPL, NRO_CONT, COD_CONT, COD_CUEN,"
        " COD_IPRO, NAT_TRAN, CCO_RELA, CAM_ADI2, COD_CONC, FEC_PROC, VAL_TRAN)"
        " VALUES (1, :ID, :E, 'C-9', 1, '720510', 1, 'D', 'CC03', 'PEP-C', 20, :FEC, 1)",
        {{"ID", 100 + e}, {"E", 3000 + e}, {"FEC", Variant::FromDate(rtl::EncodeDate(kYear, 1, 15))}});
  }
  // Layout 0 keeps employees apart, while layout 4 adds an account up across them, so amounts from
  // different parts have to meet on one line.
  for (int layout : {0, 4}) {
    const QString whole = Generate(layout, "XLSX");
    const QString inParts = folder_ + QStringLiteral("/partes%1.xlsx").arg(layout);
    int lent = 0;
    // Lends three connections of its own and then answers null, so the report also has to cope
    // with being refused another one.
    const SpareConnection spare = [&]() -> std::shared_ptr<db::Connection> {
      if (lent == 3) return nullptr;
      ++lent;
      return database_->Connect();
    };
    GenerateCostsReport(
        *db_, 1, ParseCostsReportRequest(Params(layout, "XLSX", inParts), "dd/MM/yyyy"), spare);
    // Three is the most that can be lent, so this shows the generator took every connection on
    // offer and did not quietly read the selection whole.
    EXPECT_EQ(lent, 3);
    const std::vector<QStringList> rows = Rows(ReadFirstSheet(inParts), 8);
    EXPECT_EQ(rows, Rows(ReadFirstSheet(whole), 8)) << "layout " << layout;
    EXPECT_EQ(rows.back().mid(rows.back().size() - 4),
              (QStringList{"3530.00", "900.00", "300.00", "4730.00"}))
        << "layout " << layout;
  }
}

// Parts by employee only where each part selects the movements of its employees that the whole
// selects: the whole WHERE stays one condition, and nothing after it counts or cuts rows.
TEST(CostsReportSelection, TheSelectionIsReadInPartsOnlyWhereThePartsMakeTheWhole) {
  // ORDER BY changes no choice of rows and is accepted. GROUP BY, LIMIT and UNION act on the
  // result as a whole, so applying them part by part could give other rows: LIMIT 10 over three
  // parts could give up to 30. A comment could hide the bracket that has to close the condition.
  const struct {
    QString criteria;
    bool inParts;
  } cases[] = {
      {"", true},
      {" AND B.NOM_EMPL LIKE 'A%' ORDER BY B.NOM_EMPL", true},
      {" OR B.NOM_EMPL LIKE 'A%'", true},  // bounded as a whole: (… OR …)
      {" AND B.NOM_EMPL LIKE 'A%' -- note", false},
      {" AND B.NOM_EMPL LIKE 'A%' /* note */", false},
      {" GROUP BY A.RMT_MOVI", false},
      {" LIMIT 10", false},
      {" UNION SELECT * FROM NM_DNCMO A", false},
  };
  for (const auto& c : cases) {
    const QString statement =
        costs::EmployeeRangeStatement(costs::MovementStatement(Selection(c.criteria)));
    // An empty statement is the answer for a selection that cannot be divided.
    EXPECT_EQ(!statement.isEmpty(), c.inParts) << c.criteria.toStdString();
    if (c.inParts) {
      // The range includes its lower bound and excludes the upper, so an employee on the border of
      // two parts is read once. The bracket after AND keeps an OR in the selection from escaping
      // the range.
      EXPECT_TRUE(statement.contains(QStringLiteral(
          "WHERE A.COD_EMPL >= :ORV_EMPL_DESDE AND A.COD_EMPL < :ORV_EMPL_HASTA AND (")))
          << statement.toStdString();
    }
  }
  // A compound before the WHERE: the bound would reach only the query that holds it.
  EXPECT_TRUE(costs::EmployeeRangeStatement(costs::MovementStatement(
                  "SELECT A.COD_EMPL FROM NM_DNCMO A UNION SELECT A.COD_EMPL FROM NM_DNCMO A"
                  " WHERE A.COD_EMPR = 1"))
                  .isEmpty());
}

TEST(CostsReportSelection, ThePeriodsEndBoundsTheMovementsFirstWhereTheSelectionRequiresIt) {
  // The period's end placed ahead of the selection's own condition, with that condition in
  // brackets.
  const QString bound = QStringLiteral("WHERE A.FEC_PROC <= :PFEC_FINA AND (");
  // The extra bound may be added only where a row has to meet it anyway. An OR at the outer level
  // lets in rows of other dates, which the bound would lose. In the third case the OR and the open
  // bracket are inside a quoted text and must not count.
  const struct {
    QString criteria;
    bool first;
  } cases[] = {
      {"", true},
      {" AND B.NOM_EMPL LIKE 'A%' ORDER BY B.NOM_EMPL", true},
      {" AND B.NOM_EMPL = 'OR (x'", true},
      {" OR B.NOM_EMPL LIKE 'A%'", false},  // rows outside the period
      {" AND B.NOM_EMPL LIKE 'A%' -- note", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(costs::MovementStatement(Selection(c.criteria)).contains(bound), c.first)
        << c.criteria.toStdString();
  }
  // Three selections that still contain the period's end but no longer require it: negated, as an
  // argument of a function, and beside an alternative that is true for any row. If a replace found
  // nothing, the plain selection would remain, which does get the bound, and the test would fail.
  QString negated = Selection();
  negated.replace("AND (A.FEC_PROC >= :PFEC_INIC", "AND NOT (A.FEC_PROC >= :PFEC_INIC");
  QString called = Selection();
  called.replace("AND (A.FEC_PROC >= :PFEC_INIC", "AND COALESCE(A.FEC_PROC >= :PFEC_INIC");
  QString alternative = Selection();
  alternative.replace("A.FEC_PROC <= :PFEC_FINA)", "A.FEC_PROC <= :PFEC_FINA OR 1 = 1)");
  for (const QString& selection : {negated, called, alternative}) {
    EXPECT_FALSE(costs::MovementStatement(selection).contains(bound)) << selection.toStdString();
  }
}

TEST(CostsReportAmounts, TheLengthOfAnAmountIsThatOfItsText) {
  // The separators are the defaults, comma for decimals and point for thousands.
  const CostsReportRequest request;
  // Many of these lie where the length changes: 999.99 has six characters and 1000.0 eight, as a
  // digit and a separator come in together. Small negatives are here because one that rounds to
  // zero has no minus sign to count.
  for (const double value :
       {0.0, -0.0, 0.004, -0.004, -0.005, 0.995, 9.995, 999.99, 999.995, -999.995, 1000.0,
        123456.78, -1234567.891, 999999999.999, 1e14, -98765432109876.5, 1e16, -3e20}) {
    EXPECT_EQ(costs::AmountLength(value), costs::Amount(value, request).size()) << value;
  }
}

TEST(CostsReportAmounts, AmountsAreRoundedToCentsAndGroupedInThousands) {
  CostsReportRequest request;
  // As a double, 0.995 lies slightly below its decimal value, yet the text must be 1,00; printing
  // it directly with two decimals would give 0.99. A value that rounds to zero loses its sign,
  // while -0.006 rounds to a cent and keeps it.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0,00"},
      {-0.004, "0,00"},
      {-0.006, "-0,01"},
      {0.995, "1,00"},
      {999.99, "999,99"},
      {1000.0, "1.000,00"},
      {-1234567.891, "-1.234.567,89"},
      {123456.78, "123.456,78"},
      {45678901234.56, "45.678.901.234,56"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(costs::Amount(c.value, request), QString::fromLatin1(c.text)) << c.value;
  }
  // The separators come from the request, not from the system's locale, so swapping them must
  // change the text and nothing else.
  request.decimalSeparator = u'.';
  request.thousandSeparator = u',';
  EXPECT_EQ(costs::Amount(-1234567.891, request), QStringLiteral("-1,234,567.89"));
}

TEST_P(CostsReportTest, MovementsAfterTheCompanysClosingDelayAreLeftOut) {
  // The delay reaches back to 5 March of the period: the overtime of 10 March is left out.
  const int days = int(QDate(kYear, 3, 5).daysTo(QDate::currentDate()));
  db_->Execute("UPDATE PE_CONFI SET NRO_DPGD = :D WHERE COD_EMPR = 1", {{"D", days}});
  const XlsxSheet sheet = ReadFirstSheet(Generate(4, "XLSX"));
  // Only the 300 of March goes, which takes 4700 to 4400. The month keeps its column with 0.00,
  // since the columns follow the period asked for.
  EXPECT_EQ(Rows(sheet, 8).back(),
            (QStringList{"TOTAL GENERAL", "", "3500.00", "900.00", "0.00", "4400.00"}));
}

TEST_P(CostsReportTest, PreparedReportAndPdfShowTheSamePages) {
  const QString fp3 = Generate(0, "FP3");
  const reporting::PreparedReport pages = reporting::LoadPreparedReport(fp3);
  ASSERT_EQ(pages.PageCount(), 1);
  // Text of the page's items, where amounts are already formatted: 4.700,00 here, against the
  // plain number 4700 in the spreadsheet.
  QStringList previewed;  // what the preview shows
  for (const auto& item : pages.GetPage(0).items) previewed.append(item.text);
  EXPECT_TRUE(previewed.contains(QStringLiteral("4.700,00")));
  const QString pdf = Generate(0, "PDF");
  QProcess text;
  // The final "-" sends the text to standard output, and -layout keeps words of one line together,
  // so that phrases with blanks can be searched for.
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString content = QString::fromUtf8(text.readAllStandardOutput());
  for (const QString& expected :
       {QStringLiteral("Compañía Uno S.A."), QStringLiteral("NIT: 900111223"),
        QStringLiteral("Reporte de Costos y Gastos"), QStringLiteral("Detallado por Trabajador"),
        QStringLiteral("Tipo de contabilización: 1 - NÓMINA MENSUAL"),
        QStringLiteral("Periodo: 01/01/%1 a 31/03/%1").arg(kYear), QStringLiteral("Página 1 de 1"),
        QStringLiteral("ENERO"), QStringLiteral("MARZO"), QStringLiteral("PÉREZ ANA"),
        QStringLiteral("Total empleado"), QStringLiteral("TOTAL GENERAL"),
        QStringLiteral("4.700,00")}) {
    EXPECT_TRUE(content.contains(expected)) << expected.toStdString();
  }
  EXPECT_TRUE(
      content.contains(QStringLiteral("Fecha: ") + QDate::currentDate().toString("dd/MM/yyyy")));
}

// The words of a PDF with their boxes, page by page (pdftotext -bbox).
struct PdfWord {
  QString text;
  QRectF box;
};
struct PdfPage {
  double width = 0;
  std::vector<PdfWord> words;
};
// A single expression matches either a page tag or a word, in the order of the document. Group 1
// is filled only for a page, which opens a new entry; a word goes to the page opened last.
std::vector<PdfPage> PdfWords(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-bbox", pdf, "-"});
  EXPECT_TRUE(p.waitForFinished());
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<PdfPage> pages;
  static const QRegularExpression tag(
      R"re(<page width="([\d.]+)"|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" )re"
      R"re(yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (!m.captured(1).isEmpty()) {
      // The width is kept for the check that no word passes the right edge.
      pages.push_back({m.captured(1).toDouble(), {}});
    } else if (!pages.empty()) {
      const QRectF box(QPointF(m.captured(2).toDouble(), m.captured(3).toDouble()),
                       QPointF(m.captured(4).toDouble(), m.captured(5).toDouble()));
      QString text = m.captured(6);
      text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
      pages.back().words.push_back({text, box});
    }
  }
  return pages;
}

// Real payroll data has long names, long account descriptions, long codes and large amounts:
// every layout shows them whole, wrapped or shortened with an ellipsis, and no text runs into
// another or off the page.
TEST_P(CostsReportTest, LongNamesAndLargeAmountsStayLegibleInEveryLayout) {
  db_->Execute(
      "UPDATE BI_EMPLE SET APE_EMPL = 'RODRÍGUEZ DE LA ASUNCIÓN', NOM_EMPL = 'MARÍA FERNANDA DEL "
      "PILAR', COD_INTE = 'INT-998877' WHERE COD_EMPL = 1001");
  db_->Execute(
      "UPDATE NM_NCMCO SET NOM_CUEN = 'SUELDOS DEL PERSONAL ADMINISTRATIVO DE PLANTA FIJA EN "
      "SEDES' "
      "WHERE COD_CUEN = '510506'");
  db_->Execute(
      "UPDATE GN_EMPRE SET NOM_EMPR = 'CORPORACIÓN INTERNACIONAL DE SERVICIOS PROFESIONALES Y "
      "TÉCNICOS DE COLOMBIA SAS' WHERE COD_EMPR = 1");
  db_->Execute(
      "UPDATE NM_DNCMO SET VAL_TRAN = 45678901234.56, CCO_RELA = 'CC-ADMINISTRACION-GENERAL-0001',"
      " CAM_ADI2 = 'PEP-PROYECTO-2025-XL' WHERE COD_EMPR = 1 AND RMT_MOVI = 1");
  // Parts of the employee's name that must each appear uncut. The name may wrap over several
  // lines, so words are looked for instead of the full text.
  const QStringList whole = {"RODRÍGUEZ", "ASUNCIÓN", "FERNANDA", "PILAR"};
  for (int layout = 0; layout < 5; ++layout) {
    SCOPED_TRACE(testing::Message() << "layout " << layout);
    const std::vector<PdfPage> pages = PdfWords(Generate(layout, "PDF"));
    ASSERT_FALSE(pages.empty());
    QStringList words;
    bool billions = false;
    for (const PdfPage& page : pages) {
      for (size_t i = 0; i < page.words.size(); ++i) {
        const PdfWord& a = page.words[i];
        words << a.text;
        EXPECT_GE(a.box.left(), 0) << a.text.toStdString();
        EXPECT_LE(a.box.right(), page.width) << a.text.toStdString();
        static const QRegularExpression large(R"(^-?\d{1,3}(\.\d{3}){3,},\d\d$)");
        billions = billions || large.match(a.text).hasMatch();
        // Starting at i + 1 compares each pair of words on the page once.
        for (size_t j = i + 1; j < page.words.size(); ++j) {
          // Boxes of neighbouring words or lines may touch a little. It counts as running into
          // each other only when they share more than 0.5 in width and more than 1 in height.
          const QRectF both = a.box.intersected(page.words[j].box);
          EXPECT_FALSE(both.width() > 0.5 && both.height() > 1)
              << "\"" << a.text.toStdString() << "\" runs into \""
              << page.words[j].text.toStdString() << "\"";
        }
      }
    }
    EXPECT_TRUE(billions) << "an amount of tens of billions, whole";
    // Only layouts 0 and 1 have a column for the employee's name.
    if (layout <= 1) {
      for (const QString& w : whole) EXPECT_TRUE(words.contains(w)) << w.toStdString();
    }
    // Layouts 0 and 4 are the ones that show the account's name.
    if (layout == 0 || layout == 4) {
      for (const char* w : {"ADMINISTRATIVO", "PLANTA", "FIJA"}) {
        EXPECT_TRUE(words.contains(QLatin1String(w))) << w;
      }
    }
    // Where the cost centre is the line's own label, its code must come out as one word. Layout 0
    // prints the centre too but is not held to this.
    if (layout == 2) {
      EXPECT_TRUE(words.contains("CC-ADMINISTRACION-GENERAL-0001"));
    }
    if (layout == 3) {
      EXPECT_TRUE(words.contains("PEP-PROYECTO-2025-XL"));
    }
    // The company's name is whole, or shortened after a word with an ellipsis.
    const qsizetype name = words.indexOf("CORPORACIÓN");
    ASSERT_GE(name, 0);
    // Follows the words of the name from its first one and ends at SAS, when the name is whole, or
    // at the first word with an ellipsis.
    for (qsizetype i = name; i < words.size() && words[i] != "SAS"; ++i) {
      // Without the ellipsis the word must be one of the name's own: "COLOMBIA…" passes, "COLOM…"
      // does not.
      if (words[i].endsWith(QChar(0x2026))) {
        EXPECT_TRUE(QStringLiteral("CORPORACIÓN INTERNACIONAL DE SERVICIOS PROFESIONALES Y "
                                   "TÉCNICOS DE COLOMBIA SAS")
                        .split(' ')
                        .contains(words[i].chopped(1)))
            << "cut after a whole word: " << words[i].toStdString();
        break;
      }
    }
  }
}

TEST_P(CostsReportTest, TheCompanysLogoHeadsThePages) {
  // A single colour, so that one pixel read back later is enough to recognise the image.
  QImage logo(60, 32, QImage::Format_RGB32);
  logo.fill(QColor(200, 10, 10));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(logo.save(&buffer, "PNG"));
  db_->Execute("UPDATE GN_EMPRE SET BMP_REPO = :L WHERE COD_EMPR = 1", {{"L", Variant(png)}});

  const reporting::PreparedReport pages = reporting::LoadPreparedReport(Generate(0, "FP3"));
  ASSERT_GE(pages.PageCount(), 1);
  for (int i = 0; i < pages.PageCount(); ++i) {
    const reporting::Page page = pages.GetPage(i);
    // The first image item of the page; the end iterator means that the page has none, and the
    // assertion stops before it is used.
    const auto image = std::find_if(page.items.begin(), page.items.end(), [](const auto& item) {
      return item.kind == reporting::ItemKind::Image;
    });
    ASSERT_NE(image, page.items.end()) << "page " << i + 1;
    EXPECT_LT(image->y, 30.0f) << "the logo belongs to the page header";
    // For an image item, style is the number under which the report keeps the picture.
    EXPECT_EQ(pages.Image(image->style).pixelColor(5, 5), QColor(200, 10, 10));
  }
}

TEST_P(CostsReportTest, BadParametersAreRefusedWithAClearText) {
  const QString path = folder_ + "/r.PDF";
  // Works on a copy of valid parameters with one value replaced, so that each refusal has a single
  // cause.
  auto with = [&](int index, const Variant& value) {
    VariantList p = Params(0, "PDF", path);
    p[size_t(index)] = value;
    return p;
  };
  VariantList seven = Params(0, "PDF", path);
  seven.pop_back();
  // Each text is a fragment of the expected message. Layouts go from 0 to 4, so 5 is refused, and
  // so is "1" as text instead of a number. January to 30 April is four months, one too many; 30
  // March is not the end of its month; December to March spans two years.
  const struct {
    VariantList params;
    const char* message;
  } cases[] = {
      {seven, "espera 8 parámetros"},
      {with(0, "X"), "debe ser \"O\""},
      {with(1, 5), "Tipo de reporte inválido: 5"},
      {with(1, "1"), "Tipo de reporte inválido"},
      {with(2, "DOCX"), "Formato de reporte inválido: DOCX"},
      {with(3, ""), "Falta la ruta"},
      {with(3, folder_ + "/r.xlsx"), "debe terminar en .PDF"},
      {with(3, "r.pdf"), "debe ser completa"},
      {with(4, "A1"), "Tipo de contabilización inválido: A1"},
      {with(5, "31/02/2025"), "Fecha inicial inconsistente: 31/02/2025"},
      {with(6, "mañana"), "Fecha final inconsistente: mañana"},
      {with(5, QStringLiteral("01/04/%1").arg(kYear)), "posterior a la fecha inicial"},
      {with(5, QStringLiteral("15/01/%1").arg(kYear)), "primer día del mes"},
      {with(6, QStringLiteral("30/03/%1").arg(kYear)), "último día del mes"},
      {with(5, QStringLiteral("01/12/%1").arg(kYear - 1)), "mismo año"},
      {with(6, QStringLiteral("30/04/%1").arg(kYear)), "hasta tres meses"},
      {with(7, "  "), "Falta la selección"},
  };
  for (const auto& c : cases) {
    try {
      ParseCostsReportRequest(c.params, "dd/MM/yyyy");
      // Reached only when nothing was thrown, so a bad value that gets through is reported by
      // name.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message)))
          << c.message << " / " << e.what();
    }
  }
  // The unchanged parameters are accepted, which shows that the refusals above come from the
  // replaced values.
  EXPECT_NO_THROW(ParseCostsReportRequest(Params(0, "PDF", path), "dd/MM/yyyy"));

  // Dates as the module accepts them: without zeros, with a two-digit year, in the alias's order
  // and separator.
  const struct {
    const char* format;
    QString from, to;
  } typed[] = {
      {"dd/MM/yyyy", QStringLiteral("1/1/%1").arg(kYear % 100),
       QStringLiteral("31/3/%1").arg(kYear % 100)},
      {"yyyy-MM-dd", QStringLiteral("%1-01-01").arg(kYear), QStringLiteral("%1-3-31").arg(kYear)},
  };
  // With a two-digit year, 24 for 2024, the parsed dates must still fall in kYear, not a century
  // earlier.
  for (const auto& t : typed) {
    VariantList p = Params(0, "PDF", path);
    p[5] = t.from;
    p[6] = t.to;
    const CostsReportRequest r = ParseCostsReportRequest(p, t.format);
    EXPECT_EQ(r.from, QDate(kYear, 1, 1)) << t.format;
    EXPECT_EQ(r.to, QDate(kYear, 3, 31)) << t.format;
  }
}

TEST_P(CostsReportTest, RefusalsOfTheServerLeaveNoFile) {
  // Parsing is inside the try as well, but these parameters are meant to pass it: the errors
  // expected here depend on the database or the disk.
  auto fails = [&](int company, const VariantList& params, const char* message) {
    try {
      GenerateCostsReport(*db_, company, ParseCostsReportRequest(params, "dd/MM/yyyy"));
      ADD_FAILURE() << message << ": no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(message))) << e.what();
    }
  };
  const QString inFolder = folder_ + "/r.pdf";
  // Three ways to miss the company's folder: a path beside it, one that starts inside and climbs
  // out with "..", and a subfolder that does not exist.
  fails(1, Params(0, "PDF", dir_.filePath("fuera.pdf")), "carpeta de reportes de la empresa");
  fails(1, Params(0, "PDF", folder_ + "/../fuera.pdf"), "carpeta de reportes de la empresa");
  fails(1, Params(0, "PDF", folder_ + "/no-existe/r.pdf"), "carpeta de reportes de la empresa");
  // SetUp creates companies 1 and 2 only.
  fails(3, Params(0, "PDF", inFolder), "La empresa 3 no existe");
  VariantList type9 = Params(0, "PDF", inFolder);
  type9[4] = "9";
  fails(1, type9, "Tipo de contabilización inválido.");
  VariantList otherYear = Params(0, "PDF", inFolder);
  // Whole months in good order, so the request is valid, but the fixture has no movements that far
  // back.
  otherYear[5] = QStringLiteral("01/01/%1").arg(kYear - 5);
  otherYear[6] = QStringLiteral("31/01/%1").arg(kYear - 5);
  fails(1, otherYear, "no tiene movimientos");
  fails(1, Params(0, "PDF", inFolder, " AND A.COD_EMPL = 4242"), "no tiene movimientos");
  fails(1, Params(0, "PDF", inFolder, " AND NO_SUCH_COLUMN = 1"), "no se pudo ejecutar");
  VariantList writes = Params(0, "PDF", inFolder);
  // Two attempts to write: a statement that is no selection at all, and a valid selection with a
  // second statement behind it.
  writes[7] = "DELETE FROM NM_DNCMO";
  fails(1, writes, "no es una consulta de los movimientos");
  writes[7] = Selection() + "; DELETE FROM NM_DNCMO";
  fails(1, writes, "no se pudo ejecutar");
  // The ten movements of SetUp are still there, so neither DELETE was carried out.
  EXPECT_EQ(db_->SelectValue("SELECT COUNT(*) FROM NM_DNCMO").ToInt(), 10);

  // A report folder that is gone, or that is a file.
  ASSERT_TRUE(QDir(folder_).removeRecursively());
  fails(1, Params(0, "PDF", inFolder), "no existe");
  QFile file(folder_);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  fails(1, Params(0, "PDF", inFolder), "no existe");
  db_->Execute("DELETE FROM GN_PAKAC WHERE COD_EMPR = 1");
  fails(1, Params(0, "PDF", inFolder), "no tiene carpeta de reportes");
  // Just the plain file made above is left at this level, so no refused request wrote its
  // fuera.pdf here.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
            QStringList{"empresa1"});
}

// Runs the fixture's tests for each engine that TestEngines gives, with the engine's name as part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, CostsReportTest, testing::ValuesIn(orvane::test::TestEngines()),
                         orvane::test::EngineName);

}  // namespace
}  // namespace orvane::server
