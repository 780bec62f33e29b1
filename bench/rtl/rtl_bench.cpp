// The conversions that run once per cell of a report or per line of a log.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "platform/rtl/code_page.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/ini_file.h"

namespace {

using namespace orvane::rtl;

// Built once on first use and shared, so the benchmarks measure the conversions and not the making
// of the settings.
const FormatSettings& Settings() {
  static const FormatSettings s = FormatSettings::Invariant();
  return s;
}

// The value grows by a cent each time, so successive calls don't format the same number.
void BM_FormatFloatGrouped(benchmark::State& state) {
  const QString pattern = QStringLiteral("#,##0.00");
  double v = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFloat(pattern, v, Settings()));
    v += 0.01;
  }
}
BENCHMARK(BM_FormatFloatGrouped);

void BM_FloatToStr(benchmark::State& state) {
  // A third has no exact binary or short decimal form, so the conversion has many digits to
  // produce.
  double v = 1.0 / 3.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FloatToStr(v, Settings()));
    v += 1.0;
  }
}
BENCHMARK(BM_FloatToStr);

void BM_FormatDateTime(benchmark::State& state) {
  const QString pattern = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  // Date values count days: the half is noon, and 1/86400 below moves the time on by one second.
  DateTime v = EncodeDate(2026, 3, 5) + 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatDateTime(pattern, v, Settings()));
    v += 1.0 / 86400;
  }
}
BENCHMARK(BM_FormatDateTime);

void BM_StrToDate(benchmark::State& state) {
  const QString text = QStringLiteral("05/03/2026");
  DateTime v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TryStrToDate(text, &v, Settings()));
}
BENCHMARK(BM_StrToDate);

void BM_FormatPrintf(benchmark::State& state) {
  // The precision pads the number to three digits: n = 7 gives /srv/reportes/Costos_007.xlsx.
  const QString format = QStringLiteral("%s%s_%.3d%s");
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Format(format, {"/srv/reportes/", "Costos", n++, ".xlsx"}, Settings()));
  }
}
BENCHMARK(BM_FormatPrintf);

void BM_EncodeWindows1252(benchmark::State& state) {
  const QString line =
      QStringLiteral("[CLI 10:15:01] Nómina - Reporte de Costos y Gastos: año 2026 ");
  QString text;
  while (text.size() < 1 << 20) text += line;
  for (auto _ : state) benchmark::DoNotOptimize(EncodeWindows1252(text));
  // Counts UTF-16 units of the input. Each character of this text is one byte in Windows-1252, so
  // the figure equals the bytes written.
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_EncodeWindows1252);

void BM_IniReadString(benchmark::State& state) {
  QTemporaryDir dir;
  IniFile ini(dir.path() + QStringLiteral("/Textos.ini"));
  for (int i = 0; i < 20; ++i)
    ini.WriteString(QStringLiteral("S%1").arg(i), QStringLiteral("Key"), QStringLiteral("v"));
  // Written after twenty other sections and looked up below in lower case, so the search has to
  // deal with both.
  ini.WriteString(QStringLiteral("CORREO"), QStringLiteral("SERVIDOR"), QStringLiteral("smtp"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ini.ReadString(QStringLiteral("correo"), QStringLiteral("servidor"), QString()));
  }
}
BENCHMARK(BM_IniReadString);

}  // namespace

BENCHMARK_MAIN();
