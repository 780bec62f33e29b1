// libQelNota.so: prints the record notes that the notes window's command text selects, with
// their lines, alert, free text, employees and files. The notes window loads it by name and calls
// PImprimirNota, which shows the report in the preview window (print and PDF from there);
// PExportarNotaPdf writes the same report to a PDF file without a window.

#include <QMessageBox>
#include <QWidget>
#include <memory>
#include <vector>

#include "notes/QelNotaApi.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/report.h"
#include "platform/reporting/report_builder.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace {

using orvane::Exception;
using orvane::data::ClientDataSet;
using orvane::data::DataSet;
using orvane::reporting::Band;
using orvane::reporting::HAlign;
using orvane::reporting::TextFormat;

QString Texto(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }
// The pointer belongs to the string and is good while that string lives unchanged, so callers must
// keep it alive through the call that uses it.
const char16_t* U16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// Appends instead of assigning, so an answer handed over in several pieces is joined in the order
// it arrives. destino must be the QByteArray that Abrir passes along with this function.
void Recibir(void* destino, const char* datos, int64_t largo) {
  static_cast<QByteArray*>(destino)->append(datos, qsizetype(largo));
}

// entero tells the receiver which value counts: valor when it is true, texto when it is false.
struct Parametro {
  QString nombre;
  QString texto;
  bool entero = false;
  qint64 valor = 0;
};

// The rows of a statement, asked of the notes window's connection.
std::unique_ptr<ClientDataSet> Abrir(const TQelNotaServidor* servidor, const QString& proveedor,
                                     const QString& sql, const std::vector<Parametro>& params) {
  // Tamano is compared before the function pointer is read, because a caller built with a smaller
  // structure may not have that member at all. A larger structure is accepted.
  if (!servidor || servidor->Tamano < sizeof(TQelNotaServidor) || !servidor->Abrir) {
    throw Exception(QStringLiteral("La impresión de notas no recibió la conexión con el servidor"));
  }
  // The raw entries borrow the text of params and copy nothing, so params must outlive the call
  // below.
  std::vector<TQelNotaParametro> crudos;
  for (const Parametro& p : params) {
    crudos.push_back({U16(p.nombre), p.entero ? 1 : 0, U16(p.texto), p.valor});
  }
  // One buffer serves both results: the data packet when the call returns 0, the UTF-8 text of the
  // error otherwise. The return code has to be looked at before the bytes are read as either.
  QByteArray respuesta;
  const int32_t r = servidor->Abrir(servidor->Contexto, U16(proveedor), U16(sql), crudos.data(),
                                    int32_t(crudos.size()), Recibir, &respuesta);
  if (r != 0) throw Exception(QString::fromUtf8(respuesta));
  auto ds = std::make_unique<ClientDataSet>();
  ds->LoadDataPacket(respuesta);
  return ds;
}

// A field that the statement did not select and a field that is null both give an empty string, so
// the report leaves a gap instead of stopping. Trimming also removes the padding of fixed-width
// columns, which the comparisons with "S" and "G" in Preparar depend on.
QString Valor(const DataSet& ds, const char* campo) {
  const orvane::data::Field* f = ds.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

QString Fecha(const DataSet& ds, const char* campo) {
  const orvane::data::Field* f = ds.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? orvane::rtl::DateTimeToStr(f->AsDateTime()) : QString();
}

// Anything but a capital "S" reads as No, an empty or null field included.
QString SiNo(const QString& v) { return v == u"S" ? QStringLiteral("Sí") : QStringLiteral("No"); }

// An unknown or empty code leaves the place after "Prioridad:" blank.
QString Prioridad(const QString& codigo) {
  if (codigo == u"0") return QStringLiteral("Alta");
  if (codigo == u"1") return QStringLiteral("Media");
  if (codigo == u"2") return QStringLiteral("Baja");
  return QString();
}

// A band of one line of text (stretched to its words), indented.
Band Linea(double ancho, const QString& texto, const TextFormat& formato, double sangria = 0) {
  // The indent is taken off the width as well as added to the left, so the right edge stays in
  // place: with sangria 4 the text starts at 4 and is ancho - 4 wide.
  Band b(4.6);
  b.AddText(QRectF(sangria, 0.3, ancho - sangria, 4), texto, formato);
  return b;
}

// Owned copies of the caller's strings. The member order matters, since Leer fills the structure
// by position.
struct Pedido {
  QString usuario, forma, campo, tema, alias, comando;
};

// Runs the caller's command text for the notes, then two more statements for each note, one for
// employees and one for files. Any failed statement throws out of here, so the caller gets a whole
// report or none. Both exports call this function, which keeps the preview and the PDF alike.
orvane::reporting::PreparedReport Preparar(const TQelNotaServidor* servidor, const Pedido& p) {
  const std::unique_ptr<ClientDataSet> notas =
      Abrir(servidor, QStringLiteral("DtsPGnNotas"), p.comando, {});

  orvane::reporting::ReportBuilder builder(orvane::reporting::PageSetup::Letter());
  builder.SetTitle(QStringLiteral("Notas Orvane"));
  const double ancho = builder.Setup().ContentWidth();

  TextFormat normal;
  normal.wrap = true;
  TextFormat negrita = normal;
  negrita.font = negrita.font.Bold();
  TextFormat titulo;
  titulo.font = titulo.font.Bold().Sized(12);
  TextFormat derecha;
  derecha.align = HAlign::Right;
  // The two texts that use this format hold [Page#] and [Date], which are to be replaced when the
  // page is made and not printed as written.
  derecha.variables = true;

  Band cabecera(18);
  cabecera.AddText(QRectF(0, 0, ancho * 0.7, 6), QStringLiteral("Notas Orvane"), titulo);
  // Empty parts bring no separator with them: a form "F" with no field and the subject "T" gives
  // "F - T".
  QString sujeto = p.forma;
  if (!p.campo.isEmpty()) sujeto += QStringLiteral(" - ") + p.campo;
  if (!p.tema.isEmpty()) sujeto += QStringLiteral(" - ") + p.tema;
  cabecera.AddText(QRectF(0, 7, ancho * 0.7, 4.5), sujeto, TextFormat());
  cabecera.AddText(QRectF(ancho * 0.7, 0, ancho * 0.3, 4), QStringLiteral("Página: [Page#]"),
                   derecha);
  cabecera.AddText(QRectF(ancho * 0.7, 4.5, ancho * 0.3, 4), QStringLiteral("Fecha: [Date]"),
                   derecha);
  cabecera.AddLine(QPointF(0, 16), QPointF(ancho, 16), Qt::black, 0.3);
  builder.SetPageHeader(cabecera);
  Band pie(6);
  pie.AddLine(QPointF(0, 0.5), QPointF(ancho, 0.5), Qt::black, 0.2);
  pie.AddText(QRectF(0, 1.5, ancho, 4), QStringLiteral("Usuario: ") + p.usuario, TextFormat());
  builder.SetPageFooter(pie);

  // With no rows the loop below does not run, so this line is what the body of the report says.
  if (notas->IsEmpty()) {
    builder.AddBand(Linea(ancho, QStringLiteral("No hay notas para imprimir."), normal));
  }
  const QColor sombra(203, 219, 234);
  for (notas->First(); !notas->Eof(); notas->Next()) {
    const QString forma = Valor(*notas, "FOR_NOTA");
    // The number is kept as text for the heading and turned into an integer for the key further
    // down. Text that is not an integer would become 0 there.
    const QString numero = Valor(*notas, "RMT_NOTA");
    Band encabezado(6.5);
    encabezado.SetBackground(sombra);
    // Both values go in with one arg() call, so a percent sign followed by a digit in the note's
    // subject is printed as it is.
    encabezado.AddText(QRectF(0, 1, ancho, 4.5),
                       QStringLiteral("Nota %1 - %2").arg(numero, Valor(*notas, "TEM_NOTA")),
                       negrita);
    builder.BeginGroup(encabezado);
    builder.AddDetail(Linea(
        ancho,
        QStringLiteral("Tipo: %1    Autor: %2    Usuario alterno: %3    Fecha: %4")
            .arg(Valor(*notas, "TIP_ALER") == u"G" ? QStringLiteral("Genérica")
                                                   : QStringLiteral("Usuario"),
                 Valor(*notas, "USU_NOTA"), Valor(*notas, "USU_ALTE"), Fecha(*notas, "FEC_NOTA")),
        normal));
    if (Valor(*notas, "ALE_NOTA") == u"S") {
      builder.AddDetail(
          Linea(ancho,
                QStringLiteral("Alerta: %1    Prioridad: %2    Cumplida: %3    Correo: %4")
                    .arg(Fecha(*notas, "FEC_ALER"), Prioridad(Valor(*notas, "PRI_ALER")),
                         SiNo(Valor(*notas, "CUM_ALER")), SiNo(Valor(*notas, "COR_ALER"))),
                negrita));
    } else {
      builder.AddDetail(Linea(ancho, QStringLiteral("Sin alerta"), normal));
    }
    // The numbers come from the column, not from a count of printed lines. If just DES_NOT1 and
    // DES_NOT3 have text, the report shows "1:" and "3:".
    for (int i = 1; i <= 5; ++i) {
      const QString linea =
          Valor(*notas, QStringLiteral("DES_NOT%1").arg(i).toLatin1().constData());
      // The note's text goes in last, after the number, so nothing in it can be taken for a place
      // still to be filled.
      if (!linea.isEmpty())
        builder.AddDetail(Linea(ancho, QStringLiteral("%1: %2").arg(i).arg(linea), normal, 4));
    }
    if (const QString texto = Valor(*notas, "LIT_NOTA"); !texto.isEmpty()) {
      builder.AddDetail(Linea(ancho, QStringLiteral("Texto:"), negrita));
      builder.AddDetail(Linea(ancho, texto, normal, 4));
    }
    // The same pair identifies the note in both statements below. The form is already trimmed by
    // Valor and is put in capitals here, to match the UPPER(RTRIM()) on the column side; changing
    // one side alone would lose rows. The values travel as parameters, so a quote in the form name
    // does not alter the statement.
    const std::vector<Parametro> clave{
        {QStringLiteral("PST_FOR_NOTA"), forma.toUpper()},
        {QStringLiteral("PIN_RMT_NOTA"), QString(), true, numero.toLongLong()}};
    // The outer join keeps an employee code that has no row in BI_EMPLE. Its names come back null
    // and print as nothing.
    const auto empleados = Abrir(
        servidor, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT C.COD_EMPL, E.APE_EMPL, E.NOM_EMPL FROM GN_CONOT C LEFT OUTER JOIN "
                       "BI_EMPLE E ON E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL WHERE "
                       "UPPER(RTRIM(C.FOR_NOTA)) = :PST_FOR_NOTA AND C.RMT_NOTA = :PIN_RMT_NOTA"),
        clave);
    if (!empleados->IsEmpty()) {
      builder.AddDetail(Linea(ancho, QStringLiteral("Empleados:"), negrita));
      for (empleados->First(); !empleados->Eof(); empleados->Next()) {
        // Format 'f' with no decimals writes the code in full. The default format keeps six
        // significant digits, so 1234567 would print as 1.23457e+06. The trimmed() below drops the
        // blanks left when the names are empty.
        const double codigo = empleados->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat();
        builder.AddDetail(
            Linea(ancho,
                  QStringLiteral("%1  %2 %3")
                      .arg(QString::number(codigo, 'f', 0), Valor(*empleados, "APE_EMPL"),
                           Valor(*empleados, "NOM_EMPL"))
                      .trimmed(),
                  normal, 4));
      }
    }
    // Uses the same key and, like the employees, prints its heading just when there are rows.
    const auto archivos = Abrir(servidor, QStringLiteral("DtsPGnNfile"),
                                QStringLiteral("SELECT RUT_FILE, DES_FILE FROM GN_NFILE WHERE "
                                               "UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND "
                                               "RMT_NOTA = :PIN_RMT_NOTA"),
                                clave);
    if (!archivos->IsEmpty()) {
      builder.AddDetail(Linea(ancho, QStringLiteral("Archivos:"), negrita));
      for (archivos->First(); !archivos->Eof(); archivos->Next()) {
        builder.AddDetail(Linea(ancho,
                                QStringLiteral("%1 - %2").arg(Valor(*archivos, "RUT_FILE"),
                                                              Valor(*archivos, "DES_FILE")),
                                normal, 4));
      }
    }
    // The empty closing band leaves space before the next note's heading. It must stay inside the
    // loop, so that each BeginGroup has its EndGroup.
    builder.EndGroup(Band(4));
  }
  return builder.Finish();
}

// Null pointers become empty strings through Texto, so the caller may leave out any of these.
Pedido Leer(const char16_t* pUsuario, const char16_t* pForma, const char16_t* pCampo,
            const char16_t* pTema, const char16_t* pAlias, const char16_t* pCommandText) {
  return {Texto(pUsuario), Texto(pForma), Texto(pCampo),
          Texto(pTema),    Texto(pAlias), Texto(pCommandText)};
}

// The suite's own exceptions carry their message as a QString, which is taken directly. Other
// exceptions have just what(), read in the local encoding.
QString Mensaje(const std::exception& e) {
  const auto* error = dynamic_cast<const Exception*>(&e);
  return error ? error->Message() : QString::fromLocal8Bit(e.what());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PImprimirNota(
    uintptr_t hWnd, const TQelNotaServidor* pServidor, const char16_t* pUsuario,
    const char16_t* pForma, const char16_t* pCampo, const char16_t* pTema, const char16_t* pAlias,
    const char16_t* pCommandText) {
  // Looked up outside the try block because the error message in the handler needs the owner too.
  // Without a handle both windows open with no parent.
  QWidget* owner = hWnd ? QWidget::find(WId(hWnd)) : nullptr;
  try {
    // The report lives inside this block, so the pages are prepared, handed over and shown before
    // it ends. If Preparar throws, no preview opens and the handler shows the reason.
    orvane::reporting::Report report;
    report.SetPreparedPages(
        Preparar(pServidor, Leer(pUsuario, pForma, pCampo, pTema, pAlias, pCommandText)));
    report.SetModalPreview(true);
    report.ShowPreparedReport(owner ? owner->window() : nullptr);
  } catch (const std::exception& e) {
    // Never into the caller: the window goes on whatever the printing did.
    QMessageBox::critical(owner, QStringLiteral("Notas Orvane"), Mensaje(e));
  }
}

// Returns 0 when the file was written and 1 on an error. The text of the error goes to pRecibir
// with pDestino passed through untouched, and no window is shown here.
extern "C" __attribute__((visibility("default"))) int32_t PExportarNotaPdf(
    const TQelNotaServidor* pServidor, const char16_t* pUsuario, const char16_t* pForma,
    const char16_t* pCampo, const char16_t* pTema, const char16_t* pAlias,
    const char16_t* pCommandText, const char16_t* pArchivo, TQelNotaRecibir pRecibir,
    void* pDestino) {
  try {
    orvane::reporting::ExportPdf(
        Preparar(pServidor, Leer(pUsuario, pForma, pCampo, pTema, pAlias, pCommandText)),
        Texto(pArchivo));
    return 0;
  } catch (const std::exception& e) {
    // These bytes are local, so pRecibir must copy what it wants to keep before it returns. With
    // no pRecibir the caller gets just the code 1.
    const QByteArray texto = Mensaje(e).toUtf8();
    if (pRecibir) pRecibir(pDestino, texto.constData(), texto.size());
    return 1;
  }
}
