// The error report of a run: the in-memory list and the stored rows under the company's
// letterhead.

#include <QImage>

#include "library/TDtmGnLibre.h"
#include "platform/data/field.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/reporting/report_builder.h"
#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"
#include "platform/ui/dialogs.h"
#include "remote/VClientDataSet.h"

namespace orvane {

using reporting::Band;
using reporting::HAlign;
using reporting::TextFormat;

namespace {

const QColor kSombra(233, 233, 233);

// Gives an empty string for a null, closed or empty dataset and for an unknown field, so the
// letterhead can be drawn without company data.
QString CampoTexto(data::DataSet* ds, const char* nombre) {
  if (!ds || !ds->Active() || ds->IsEmpty()) return QString();
  data::Field* f = ds->FindField(QLatin1String(nombre));
  return f ? f->AsString().trimmed() : QString();
}

// One band per line of the list, stretched to its text, odd lines shaded.
void Lineas(reporting::ReportBuilder& builder, data::DataSet* ds, const char* campo) {
  // A closed dataset or a missing field adds no bands and raises no error, so either source of the
  // report may be absent.
  if (!ds || !ds->Active()) return;
  data::Field* f = ds->FindField(QLatin1String(campo));
  if (!f) return;
  TextFormat texto;
  texto.wrap = true;
  // Renders the bold tags that LineaError puts around the code.
  texto.markup = true;
  const double ancho = builder.Setup().ContentWidth();
  int n = 0;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    QString linea = f->AsString();
    // A stored row may hold several errors joined by CR and LF; each becomes a new line inside the
    // same band.
    linea.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Band band(4.5);
    band.AddText(QRectF(0, 0.5, ancho, 3.5), linea, texto);
    // The count starts at 0, so the first band is shaded and the second is not. It restarts with
    // each call, so the stored rows begin shaded again.
    if (n++ % 2 == 0) band.SetBackground(kSombra);
    builder.AddBand(band);
  }
}

}  // namespace

// Answers the variables of the report texts, ignoring case. An unknown name leaves Value
// untouched.
void TDtmGnLibre::RptErroresGetValue(const QString& VarName, Variant& Value) {
  if (VarName.compare(QStringLiteral("gStCodUsua"), Qt::CaseInsensitive) == 0) {
    Value = Variant(gStCodUsua);
  } else if (VarName.compare(QStringLiteral("gStNomProg"), Qt::CaseInsensitive) == 0) {
    Value = Variant(gStCodProg);
  } else if (VarName.compare(QStringLiteral("gStTituloReporte"), Qt::CaseInsensitive) == 0) {
    // A single space marks a report without a title; other values, an empty one included, are used
    // as they are.
    Value = Variant(gStTituloRpt == QStringLiteral(" ") ? QStringLiteral("Reporte Errores")
                                                        : gStTituloRpt);
  } else if (VarName.compare(QStringLiteral("gStRptDefinicion"), Qt::CaseInsensitive) == 0) {
    Value = Variant(gStRptDefinicion);
  } else if (VarName.compare(QStringLiteral("gStDateFormat"), Qt::CaseInsensitive) == 0 ||
             VarName.compare(QStringLiteral("gSmCodEmpr"), Qt::CaseInsensitive) == 0) {
    Value = Variant(QString());
  }
}

reporting::PreparedReport TDtmGnLibre::PrepararRptErrores() {
  reporting::ReportBuilder builder(reporting::PageSetup::Letter());
  // Returns false for names that RptErroresGetValue leaves unset, such as Page#, Date and Time.
  builder.SetOnGetValue([this](const QString& name, QString* value) {
    Variant v;
    RptErroresGetValue(name, v);
    if (v.IsEmpty()) return false;
    *value = v.ToString();
    return true;
  });
  const double ancho = builder.Setup().ContentWidth();

  Band header(24);
  double izquierda = 0;
  if (FRptEmpresa && FRptEmpresa->Active() && !FRptEmpresa->IsEmpty()) {
    if (data::Field* logo = FRptEmpresa->FindField(QStringLiteral("BMP_REPO"));
        logo && !logo->IsNull()) {
      const QImage imagen = QImage::fromData(logo->AsBytes());
      // Bytes that do not decode to an image leave the text at the left edge. With a logo the text
      // starts at 33: 30 of image and 3 of gap.
      if (!imagen.isNull()) {
        header.AddImage(QRectF(0, 0, 30, 16), imagen);
        izquierda = 33;
      }
    }
  }
  // A long company name takes two lines rather than being cut.
  const QString nombre = CampoTexto(FRptEmpresa, "NOM_EMPR");
  // The company column is 36% of the width, less the logo and a gap of 2. On a width of 190 that
  // is 33.4 with a logo and 66.4 without.
  const double anchoEmpresa = ancho * 0.36 - izquierda - 2;
  TextFormat negrita;
  negrita.font = negrita.font.Bold().Sized(10);
  reporting::FontCache fuentes;
  double renglonNit = 5.5;
  // Measured in 10-point bold. A name that does not fit drops to 9 points and wraps, and the NIT
  // line moves from 5.5 down to 10 to make room.
  if (fuentes.Get(negrita.font).Width(nombre) > anchoEmpresa) {
    negrita.font.size = 9;
    negrita.wrap = true;
    renglonNit = 10;
  }
  header.AddText(QRectF(izquierda, 0, anchoEmpresa, renglonNit - 0.5), nombre, negrita);
  QString nit;
  if (FRptEmpresa && FRptEmpresa->Active() && !FRptEmpresa->IsEmpty()) {
    if (data::Field* f = FRptEmpresa->FindField(QStringLiteral("NIT_EMPR")); f && !f->IsNull()) {
      // Fixed notation without decimals keeps a long number from being printed with an exponent. A
      // null leaves the label alone.
      nit = QString::number(f->AsFloat(), 'f', 0);
    }
  }
  header.AddText(QRectF(izquierda, renglonNit, anchoEmpresa, 4), QStringLiteral("NIT: ") + nit);

  TextFormat titulo;
  titulo.align = HAlign::Center;
  titulo.variables = true;
  titulo.font = titulo.font.Bold().Sized(11);
  // Copied after titulo is complete, so it inherits the centring and the variable replacement.
  TextFormat definicion = titulo;
  definicion.font = definicion.font.Bold(false).Sized(9);
  definicion.wrap = true;
  // The header's three columns take 36%, 38% and 26% of the width; a change to one must be
  // balanced in the others.
  const QRectF centro(ancho * 0.36, 0, ancho * 0.38, 5);
  header.AddText(centro, QStringLiteral("[gStTituloReporte]"), titulo);
  header.AddText(centro.translated(0, 6), QStringLiteral("[gStRptDefinicion]"), definicion);

  TextFormat derecha;
  derecha.align = HAlign::Right;
  derecha.variables = true;
  const QRectF esquina(ancho * 0.74, 0, ancho * 0.26, 4);
  header.AddText(esquina, QStringLiteral("Página: [Page#]"), derecha);
  header.AddText(esquina.translated(0, 4), QStringLiteral("Fecha: [Date]"), derecha);
  header.AddText(esquina.translated(0, 8), QStringLiteral("Hora: [Time]"), derecha);
  header.AddLine(QPointF(0, 22), QPointF(ancho, 22), Qt::black, 0.35);
  builder.SetPageHeader(header);

  Band footer(9);
  footer.AddLine(QPointF(0, 0.5), QPointF(ancho, 0.5), Qt::black, 0.2);
  TextFormat pie;
  pie.variables = true;
  footer.AddText(QRectF(0, 1.5, ancho * 0.3, 3.5), QStringLiteral("Orvane: [gStNomProg]"), pie);
  footer.AddText(QRectF(0, 5, ancho * 0.3, 3.5), QStringLiteral("Usuario: [gStCodUsua]"), pie);
  TextFormat linea;
  linea.align = HAlign::Center;
  linea.font = linea.font.Bold();
  footer.AddText(QRectF(ancho * 0.3, 1.5, ancho * 0.4, 3.5), QStringLiteral("Orvane by Miravel"),
                 linea);
  TextFormat aviso;
  aviso.align = HAlign::Right;
  aviso.font.italic = true;
  footer.AddText(QRectF(ancho * 0.55, 5, ancho * 0.45, 3.5),
                 QStringLiteral("Nexamark S.A.S. - Todos los derechos reservados"), aviso);
  builder.SetPageFooter(footer);

  // Same rule for the blank title as in RptErroresGetValue, so the document title and the printed
  // heading agree.
  builder.SetTitle(gStTituloRpt == QStringLiteral(" ") ? QStringLiteral("Reporte Errores")
                                                       : gStTituloRpt);
  // Errors held in memory come first, then the stored rows.
  Lineas(builder, CdsRptErrores, "TXT_ERRO");
  Lineas(builder, QryGnDloge, "TXT_ERRO");
  return builder.Finish();
}

// Builds and previews the report of one session. The company dataset supplies both the letterhead
// and the server connection, and the company code is the one InicLog stored.
void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, VClientDataSet* pQryGnEmpre, bool) {
  FRptEmpresa = pQryGnEmpre;
  // Closed before the server and the parameters change, so Open fetches the rows of this session.
  QryGnDloge->Close();
  QryGnDloge->SetRemoteServer(pQryGnEmpre ? pQryGnEmpre->RemoteServer() : nullptr);
  QryGnDloge->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
  QryGnDloge->Params().ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(pInSessionID);
  QryGnDloge->Open();
  // The pages are built while QryGnDloge is open and after FRptEmpresa is set, because
  // PrepararRptErrores reads both.
  RptErrores->SetPreparedPages(PrepararRptErrores());
  ui::Dialogs::Current().ShowPreview(*RptErrores, nullptr);
}

}  // namespace orvane
