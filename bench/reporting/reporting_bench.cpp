// Speed of the reporting platform on a synthetic costs report of about 50,000 lines: 5,000
// employees with ten lines each, three months, grouped by employee, landscape Letter.
//   build/bench/reporting_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/report_builder.h"
#include "platform/reporting/xlsx_export.h"

using namespace orvane::reporting;

namespace {

// Builds one large grouped report and times each stage of its life: building, saving, loading into
// a preview, decoding the pages and exporting. The build benchmark makes its own report each time;
// the others share a single one made on first use, and they fetch it before their loops so that
// building it is not in their figures. Output goes to a temporary folder, and file sizes are read
// after the timing.
constexpr int kEmployees = 5000;
constexpr int kLinesPerEmployee = 10;

// Spanish separators with two decimals: 12345.5 becomes "12.345,50".
QString Amount(double v) { return QLocale(QLocale::Spanish).toString(v, 'f', 2); }

// Title, table, page header, column header and shading are set before the first group. Each
// employee is then one BeginGroup, ten details and one EndGroup, and Finish yields the report.
PreparedReport BuildReport() {
  const PageSetup setup = PageSetup::Letter(true);
  ReportBuilder builder(setup);
  builder.SetTitle(QStringLiteral("Reporte de Costos y Gastos"));
  TableDefinition table;
  table.titleLines = {QStringLiteral("Reporte de Costos y Gastos")};
  for (const char* title : {"Empleado", "Cuenta", "Nombre cuenta", "Concepto", "Centro costo",
                            "ENERO", "FEBRERO", "MARZO", "Total"}) {
    // A title equal to its own upper case marks a month: "ENERO" is a number column and "Cuenta"
    // is text. "Total" is mixed case, so it is named separately.
    const bool number = QByteArray(title).toUpper() == title || QByteArray(title) == "Total";
    table.columns.append({QString::fromUtf8(title), number ? CellType::Number : CellType::Text,
                          number ? QStringLiteral("#,##0.00") : QString()});
  }
  builder.SetTable(table);

  TextFormat bold;
  bold.font.bold = true;
  Band header(14);
  header.AddText(QRectF(0, 0, 150, 5), QStringLiteral("Compañía de Demostración S.A."), bold);
  header.AddText(QRectF(0, 5, 150, 4), QStringLiteral("NIT: 900123456"));
  TextFormat right;
  right.align = HAlign::Right;
  right.variables = true;
  header.AddText(QRectF(180, 0, 79, 4), QStringLiteral("Página [Page#] de [TotalPages#]"), right);
  header.AddText(QRectF(180, 4, 79, 4), QStringLiteral("Fecha: [Date]  Hora: [Time]"), right);
  builder.SetPageHeader(header);

  // Left edges and widths of the nine columns. Each edge plus its width gives the next edge, and
  // the last ends at 240 + 19 = 259, the width of the group band; keep both arrays in step.
  const double x[] = {0, 30, 60, 120, 140, 165, 190, 215, 240};
  const double w[] = {30, 30, 60, 20, 25, 25, 25, 25, 19};
  Band columns(5, RowRole::Header);
  for (int c = 0; c < 9; ++c) {
    columns.AddText(QRectF(x[c], 0, w[c], 5), table.columns[c].title, bold, c);
  }
  builder.SetColumnHeader(columns);
  builder.SetAlternateShading(QColor(233, 233, 233));

  TextFormat number;
  number.align = HAlign::Right;
  for (int e = 0; e < kEmployees; ++e) {
    Band group(5, RowRole::GroupHeader);
    group.AddText(QRectF(0, 0, 259, 5),
                  QStringLiteral("%1  PÉREZ GÓMEZ JUAN CARLOS %2  Contrato %3")
                      .arg(10000000 + e)
                      .arg(e)
                      .arg(e * 7),
                  bold);
    // The band's text spans the full width, so column 0 is given the bare employee number as a
    // cell of its own.
    group.AddCell(0, QString::number(10000000 + e));
    builder.BeginGroup(group);
    // Places 0 to 2 gather the months and place 3 the line sums, which lets the footer run over
    // columns 5 to 8 with one index.
    double totals[4] = {};
    for (int l = 0; l < kLinesPerEmployee; ++l) {
      Band line(4, RowRole::Detail);
      line.AddText(QRectF(x[1], 0, w[1], 4), QStringLiteral("51050%1").arg(l + 10), {}, 1);
      line.AddText(QRectF(x[2], 0, w[2], 4), QStringLiteral("SUELDOS Y SALARIOS DEL PERSONAL"), {},
                   2);
      line.AddText(QRectF(x[3], 0, w[3], 4), QString::number(100 + l), {}, 3);
      line.AddText(QRectF(x[4], 0, w[4], 4), QStringLiteral("CC-%1").arg(e % 40), {}, 4);
      double sum = 0;
      for (int m = 0; m < 3; ++m) {
        const double v = 1000.0 * (e % 97 + 1) + 13.25 * l + m;
        sum += v;
        totals[m] += v;
        line.AddNumber(QRectF(x[5 + m], 0, w[5 + m], 4), v, Amount(v), number, 5 + m);
      }
      totals[3] += sum;
      line.AddNumber(QRectF(x[8], 0, w[8], 4), sum, Amount(sum), number, 8);
      builder.AddDetail(line);
    }
    Band footer(5, RowRole::Subtotal);
    footer.AddText(QRectF(x[2], 0, w[2], 5), QStringLiteral("Total empleado"), bold, 2);
    for (int m = 0; m < 4; ++m) {
      footer.AddNumber(QRectF(x[5 + m], 0, w[5 + m], 5), totals[m], Amount(totals[m]), number,
                       5 + m);
    }
    builder.EndGroup(footer);
  }
  return builder.Finish();
}

const PreparedReport& Report() {
  // Built on the first call and kept to the end of the process; callers get a read-only reference.
  static const PreparedReport report = BuildReport();
  return report;
}

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    PreparedReport r = BuildReport();
    state.counters["pages"] = r.PageCount();
  }
}

void BM_SaveFp3(benchmark::State& state) {
  const PreparedReport& r = Report();
  for (auto _ : state) {
    SavePreparedReport(r, Dir().filePath("r.fp3"));
  }
  state.counters["MB"] = QFileInfo(Dir().filePath("r.fp3")).size() / 1e6;
}

void BM_LoadFp3AndShowFirstPage(benchmark::State& state) {
  // Writes its own file, so it does not depend on the save benchmark having run.
  SavePreparedReport(Report(), Dir().filePath("p.fp3"));
  for (auto _ : state) {
    // Loading is inside the loop: the time runs from the file on disk to a painted window,
    // including tearing both down.
    auto loaded = std::make_shared<PreparedReport>(LoadPreparedReport(Dir().filePath("p.fp3")));
    PreviewWindow window;
    window.SetReport(loaded);
    window.show();
    window.grab();  // paints the visible pages
  }
}

void BM_ExportPdf(benchmark::State& state) {
  const PreparedReport& r = Report();
  for (auto _ : state) {
    ExportPdf(r, Dir().filePath("r.pdf"));
  }
  state.counters["MB"] = QFileInfo(Dir().filePath("r.pdf")).size() / 1e6;
}

void BM_DecodeAllPages(benchmark::State& state) {
  const PreparedReport& r = Report();
  for (auto _ : state) {
    size_t items = 0;
    for (int p = 0; p < r.PageCount(); ++p) {
      // Asks for each page in turn, and the item count gives the loop a result to report.
      items += r.GetPage(p).items.size();
    }
    state.counters["items"] = double(items);
  }
}

void BM_ExportXlsx(benchmark::State& state) {
  const PreparedReport& r = Report();
  for (auto _ : state) {
    ExportXlsx(r, Dir().filePath("r.xlsx"));
  }
  state.counters["MB"] = QFileInfo(Dir().filePath("r.xlsx")).size() / 1e6;
}

// Iteration counts are fixed at one to three instead of letting the framework repeat until its
// timings settle.
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveFp3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadFp3AndShowFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeAllPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A platform
  // already set in the environment is kept; otherwise no display is needed.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // With this variable set, the program saves an image of the first page to the path it names and
  // runs no benchmark, which allows a look at the layout being measured.
  if (qEnvironmentVariableIsSet("REPORTING_BENCH_SAMPLE")) {
    RenderPageImage(Report(), 0, 100).save(qEnvironmentVariable("REPORTING_BENCH_SAMPLE"));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
