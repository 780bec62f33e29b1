/*
 * Runs the notes dialog of a form, or of one field and topic in it. A public operation stores its
 * context with Recordar, then either counts notes or opens FQryGnNotas and shows the window
 * through Mostrar. Moving to a note reopens its employees and files, both matched by form name and
 * note number. Saving a note checks it, takes a number from the server if it has none, and then
 * sends the alert mail when asked for. FRMT_NOTA carries the current number to new employee rows,
 * and gBoModificado records whether something was saved or deleted during the showing.
 */
#include "notes/TFrmNotas.h"

#include <dlfcn.h>

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/TOrvaneDBgrid.h"
#include "components/TZNavegador.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "notes/FieldControls.h"
#include "notes/QelNotaApi.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "remote/TnxDCOM.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

using data::FieldType;
using ui::NavigateBtn;

// The three replaceable dialogs live in function-level statics, so they exist from their first use
// and are shared by every window of the class. The reference lets the setters assign to them. An
// empty function means that the ordinary Qt dialog is used.
TFrmNotas::TMostrar& Mostrador() {
  static TFrmNotas::TMostrar f;
  return f;
}
TFrmNotas::TPreguntar& Preguntador() {
  static TFrmNotas::TPreguntar f;
  return f;
}
TFrmNotas::TElegirArchivo& Elector() {
  static TFrmNotas::TElegirArchivo f;
  return f;
}

const QString kTitulo = QStringLiteral("Notas Orvane");

// The notes dataset tells the window once a save has reached the server: the alert mail goes
// only with a note that is stored.
class VClientDataSetNotas : public VClientDataSet {
 public:
  using VClientDataSet::VClientDataSet;
  // Runs inside Post(), after the base class has done its work. If changes are still pending it is
  // not called, so no mail goes and gBoModificado is not set. An exception thrown here reaches
  // whoever called Post().
  std::function<void()> Guardada;
  void Post() override {
    VClientDataSet::Post();
    if (ChangeCount() == 0 && Guardada) Guardada();
  }
};

// Reuses a parameter of that name when the dataset has one and creates it otherwise, so a repeated
// call replaces the value instead of adding a second parameter.
void Parametro(VClientDataSet* ds, const QString& nombre, FieldType tipo, const Variant& valor) {
  data::Param* p = ds->Params().FindParam(nombre);
  if (!p) p = &ds->Params().CreateParam(tipo, nombre);
  p->SetDataType(tipo);
  p->SetValue(valor);
}

// The parameters (named prefijo + the column) that pick the notes of a form and user, and of a
// field and topic when conCampo.
void ParametrosDeNota(VClientDataSet* ds, const QString& prefijo, const QString& forma,
                      const QString& usuario, bool conCampo, const QString& campo = {},
                      const QString& tema = {}) {
  // Values go in upper case because the queries compare them with UPPER(column). With the prefix
  // "PST_" the names become PST_FOR_NOTA and PST_USU_NOTA, which must match the markers in the SQL
  // text.
  Parametro(ds, prefijo + QStringLiteral("FOR_NOTA"), FieldType::String, Variant(forma.toUpper()));
  Parametro(ds, prefijo + QStringLiteral("USU_NOTA"), FieldType::String,
            Variant(usuario.toUpper()));
  // Without a field the SQL tests CAM_NOTA IS NULL and names neither CAM_NOTA nor CON_CAMP as a
  // parameter, so those two are not created.
  if (!conCampo) return;
  Parametro(ds, prefijo + QStringLiteral("CAM_NOTA"), FieldType::String, Variant(campo.toUpper()));
  Parametro(ds, prefijo + QStringLiteral("CON_CAMP"), FieldType::String, Variant(tema.toUpper()));
}

// A column that isn't there counts as null, so callers can pass the result of FindField without
// testing the pointer first.
bool EsNulo(const data::Field* f) { return !f || f->IsNull(); }
// Gives an empty string for a missing column. The trim lets one-letter flags be compared with "S"
// or "A" even when the column comes padded with blanks.
QString Texto(const data::DataSet* ds, const char* campo) {
  const data::Field* f = ds->FindField(QLatin1String(campo));
  return f ? f->AsString().trimmed() : QString();
}

}  // namespace

// These setters act on the whole process, not on one window. Passing an empty function brings back
// exec(), the Qt question box or the Qt file dialog.
void TFrmNotas::SetMostrar(TMostrar mostrar) { Mostrador() = std::move(mostrar); }
void TFrmNotas::SetPreguntar(TPreguntar preguntar) { Preguntador() = std::move(preguntar); }
void TFrmNotas::SetElegirArchivo(TElegirArchivo elegir) { Elector() = std::move(elegir); }

// The datasets and their sources are built first, so they already exist when the controls are
// made.
TFrmNotas::TFrmNotas(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmNotas"));
  ConstruirDatos();
  ConstruirVentana();
}

TFrmNotas::~TFrmNotas() {
  // The datasets go before the controls that show them.
  for (VClientDataSet* ds : {FQryGnNotas, FQryGnConot, FQryGnNfile}) {
    // Without this, a scroll during teardown would call back into a window that is being
    // destroyed, and NotasAfterScroll would try to reopen the employees and files.
    ds->SetAfterScroll({});
    ds->SetBeforeScroll({});
  }
}

// --- datasets ----------------------------------------------------------------------------------

void TFrmNotas::ConstruirDatos() {
  // Gives each dataset the window as parent, which therefore owns and deletes it, and ties it to
  // the server provider that answers its queries.
  auto crear = [this](VClientDataSet* ds, const char* nombre, const char* proveedor) {
    ds->setParent(this);
    ds->SetName(QLatin1String(nombre));
    ds->SetProviderName(QLatin1String(proveedor));
    return ds;
  };
  // The notes use the derived dataset so that NotasGuardada runs after a completed save and not
  // merely after a local post.
  auto* notas = new VClientDataSetNotas(this);
  notas->Guardada = [this] { NotasGuardada(); };
  FQryGnNotas = crear(notas, "QryGnNotas", "DtsPGnNotas");
  FQryGnNotas->SetVMainTable(QStringLiteral("GN_NOTAS"));
  FQryExiste = crear(new VClientDataSet(this), "QryExiste", "DtsPExiste");
  FQryTemporal = crear(new VClientDataSet(this), "QryTemporal", "DtsPTemporal");
  FQryUsuarios = crear(new VClientDataSet(this), "QryUsuarios", "DtsPGnUsuar");
  FQryUsuarios->SetCommandText(QStringLiteral("select cod_usua,nom_usua from gn_usuar"));
  FQryGnConot = crear(new VClientDataSet(this), "QryGnConot", "DtsPGnConot");
  // Employee rows are not sent by the dataset itself: EmpleadosAfterPost applies them and then
  // reads the list again.
  FQryGnConot->SetAutoApply(false);
  FQryValidar = crear(new VClientDataSet(this), "QryValidar", "DtsPTemporal");
  // The join with nm_contr gives a row per contract, so one employee can come back several times.
  // NombreEmpleado picks the row that counts.
  FQryValidar->SetCommandText(QStringLiteral(
      "select a.cod_empr, a.cod_empl, a.nom_empl, a.ape_empl, ind_acti from bi_emple a, "
      "nm_contr b where a.cod_empr = b.cod_empr and a.cod_empl = b.cod_empl and a.cod_empl = "
      ":P_COD_EMPL"));
  FQryGnNfile = crear(new VClientDataSet(this), "QryGnNfile", "DtsPGnNfile");
  FQryGnNfile->SetVMainTable(QStringLiteral("GN_NFILE"));
  // File rows are sent by ArchivosAfterPost and ArchivosAfterDelete, which lets the first of them
  // look at the number of errors before it reloads the list.
  FQryGnNfile->SetAutoApply(false);
  // FechaServidor takes its connection from this dataset, so Conectar has to include it.
  FQryBiEmple = crear(new VClientDataSet(this), "QryBiEmple", "DtsPTemporal");

  FDtsGnNotas = new VDataSource(this);
  FDtsGnNotas->SetDataSet(FQryGnNotas);
  FDtsGnConot = new VDataSource(this);
  FDtsGnConot->SetDataSet(FQryGnConot);
  FDtsGnNfile = new VDataSource(this);
  FDtsGnNfile->SetDataSet(FQryGnNfile);

  // The handlers are in place before the first Open, so that opening already sets the labels,
  // hooks ALE_NOTA and loads the employees and files of the note.
  FQryGnNotas->SetAfterOpen([this](data::DataSet*) { NotasAfterOpen(); });
  FQryGnNotas->SetOnNewRecord([this](data::DataSet*) { NotasNewRecord(); });
  FQryGnNotas->SetBeforePost([this](data::DataSet*) { NotasBeforePost(); });
  FQryGnNotas->SetAfterEdit([this](data::DataSet*) { NotasAfterEdit(); });
  FQryGnNotas->SetBeforeDelete([this](data::DataSet*) { NotasBeforeDelete(); });
  FQryGnNotas->SetAfterDelete([this](data::DataSet*) { gBoModificado = true; });
  FQryGnNotas->SetAfterScroll([this](data::DataSet*) { NotasAfterScroll(); });

  FQryGnNfile->SetAfterOpen([this](data::DataSet*) { ArchivosAfterOpen(); });
  // A file row copies its key from the note, and a new note has no number until NotasBeforePost
  // asks for one. Inserting earlier would leave a file row that belongs to no note.
  FQryGnNfile->SetBeforeInsert([this](data::DataSet*) {
    if (EsNulo(FQryGnNotas->FindField(QStringLiteral("RMT_NOTA")))) {
      throw Exception(QStringLiteral("Guarde la nota antes de asociarle archivos."));
    }
  });
  FQryGnNfile->SetOnNewRecord([this](data::DataSet*) { ArchivosNewRecord(); });
  FQryGnNfile->SetAfterEdit([this](data::DataSet*) { ArchivosAfterEdit(); });
  FQryGnNfile->SetAfterPost([this](data::DataSet*) { ArchivosAfterPost(); });
  FQryGnNfile->SetAfterDelete([this](data::DataSet*) { ArchivosAfterDelete(); });

  // This column is not in the SELECT: EmpleadosCalcFields fills it from the employee code, and it
  // is not stored with the row.
  FQryGnConot
      ->AddField(QStringLiteral("DtfNmbEmpleado"), FieldType::String, 50,
                 data::FieldKind::Calculated)
      ->SetDisplayLabel(QStringLiteral("Nombre Empleado"));
  // The label and the change handler are set again after each open, because the dataset is closed
  // and reopened whenever the current note changes.
  FQryGnConot->SetAfterOpen([this](data::DataSet* ds) {
    if (data::Field* f = ds->FindField(QStringLiteral("COD_EMPL"))) {
      f->SetDisplayLabel(QStringLiteral("Identificación"));
      f->SetOnChange([this](data::Field* field) { EmpleadosCodEmplChange(field); });
    }
  });
  FQryGnConot->SetBeforeInsert([this](data::DataSet*) { EmpleadosBeforeChange(); });
  FQryGnConot->SetBeforeEdit([this](data::DataSet*) { EmpleadosBeforeChange(); });
  FQryGnConot->SetOnNewRecord([this](data::DataSet*) { EmpleadosNewRecord(); });
  FQryGnConot->SetAfterPost([this](data::DataSet*) { EmpleadosAfterPost(); });
  FQryGnConot->SetOnCalcFields([this](data::DataSet*) { EmpleadosCalcFields(); });
}

void TFrmNotas::Conectar(VDCOMConnection* pDCServidor) {
  // All eight datasets must share the connection, including those that are not shown: NumeroNota
  // reads it from FQryTemporal and FechaServidor from FQryBiEmple.
  for (VClientDataSet* ds : {FQryGnNotas, FQryExiste, FQryTemporal, FQryUsuarios, FQryGnConot,
                             FQryValidar, FQryGnNfile, FQryBiEmple}) {
    ds->SetRemoteServer(pDCServidor);
  }
}

// The text ends in "WHERE ", with its blank, so each caller must append a condition.
// NotasNewRecord and NotasBeforePost fetch columns with FieldByName, so the ones they name have to
// stay in this list.
QString TFrmNotas::Columnas() const {
  return QStringLiteral(
      "SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, "
      "TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, "
      "DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NOTAS WHERE ");
}

// Must run before a dataset is opened: it sets the connection, and the handlers fired later take
// the user, form, field and topic of new rows from these members.
void TFrmNotas::Recordar(VDCOMConnection* pDCServidor, const QString& usuario, const QString& forma,
                         const QString& campo, const QString& tema) {
  Conectar(pDCServidor);
  FUsuario = usuario;
  FNombreForma = forma;
  FNombreCampo = campo;
  FTemaCampo = tema;
}

// The time shown is that of the call; nothing here refreshes it while the window is open.
void TFrmNotas::Estado(const QString& usuario) {
  FPnlUsuario->setText(usuario);
  FPnlFecha->setText(rtl::DateTimeToStr(rtl::Now()));
}

// The old parameters are cleared because the operations use different names: PST_FOR_NOTA,
// P_FOR_NOTA or plain FOR_NOTA. Those left from an earlier query would not match the new text. The
// callback runs after the SQL is set and before Open.
void TFrmNotas::AbrirNotas(const QString& sql,
                           const std::function<void(VClientDataSet*)>& parametros) {
  FQryGnNotas->Close();
  FQryGnNotas->Params().Clear();
  FQryGnNotas->SetCommandText(sql);
  parametros(FQryGnNotas);
  FQryGnNotas->Open();
}

// --- the public operations ---------------------------------------------------------------------

void TFrmNotas::PGenerarNotas(QObject*, VDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pTituloForma,
                              const QString& pNombreCampo, const QString& pTituloCampo,
                              const QString& pTemaCampo) {
  Recordar(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
  Estado(pCodigoUsuario);
  FTituloForma = pTituloForma;
  const bool conCampo = !pNombreCampo.isEmpty();
  // Each condition has two halves joined by OR. The first finds the user's own notes; the second
  // finds notes with TIP_ALER "G" on the same form, field and topic, whoever wrote them, since it
  // has no test on USU_NOTA. Without a field, only notes whose CAM_NOTA is null are listed.
  const QString condicion =
      conCampo
          ? QStringLiteral(
                "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND "
                "UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP) OR "
                "(UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND "
                "UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP)")
          : QStringLiteral(
                "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND "
                "CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE "
                ":PST_FOR_NOTA AND UPPER(CAM_NOTA) IS NULL)");
  AbrirNotas(Columnas() + condicion, [&](VClientDataSet* ds) {
    Parametro(ds, QStringLiteral("PST_TIP_ALER"), FieldType::String, Variant(QStringLiteral("G")));
    ParametrosDeNota(ds, QStringLiteral("PST_"), pNombreForma, pCodigoUsuario, conCampo,
                     pNombreCampo, pTemaCampo);
  });
  // With form title "Clientes", field title "Ciudad" and topic "12", the window is titled
  // "Clientes-Ciudad-12"; without a field it is just "Clientes".
  setWindowTitle(conCampo ? pTituloForma + QStringLiteral("-") + pTituloCampo +
                                QStringLiteral("-") + pTemaCampo
                          : pTituloForma);
  Mostrar();
}

void TFrmNotas::PGenerarNotaUnica(QObject*, VDCOMConnection* pDCServidor,
                                  const QString& pCodigoUsuario, const QString& pNombreForma,
                                  const QString& pTituloForma, const QString& pNombreCampo,
                                  const QString& pTituloCampo, const QString& pTemaCampo,
                                  int pRmtNota) {
  Recordar(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
  Estado(pCodigoUsuario);
  FTituloForma = pTituloForma;
  // The window is for one existing note, so the navigator keeps delete, edit, post and cancel, and
  // offers neither moving nor inserting.
  FNavNotas->SetVisibleButtons(
      {NavigateBtn::Delete, NavigateBtn::Edit, NavigateBtn::Post, NavigateBtn::Cancel});
  CompactarNavegador(FNavNotas);
  // The user is part of the condition as well as the number, so a number that belongs to another
  // user's note opens an empty list.
  AbrirNotas(Columnas() + QStringLiteral("UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) "
                                         "LIKE :P_USU_NOTA AND RMT_NOTA = :P_RMT_NOTA"),
             [&](VClientDataSet* ds) {
               ParametrosDeNota(ds, QStringLiteral("P_"), pNombreForma, pCodigoUsuario, false);
               Parametro(ds, QStringLiteral("P_RMT_NOTA"), FieldType::Integer,
                         Variant::FromInt32(pRmtNota));
             });
  setWindowTitle(!pNombreCampo.isEmpty() ? pNombreForma + QStringLiteral("-") + pTituloCampo +
                                               QStringLiteral("-") + pTemaCampo
                                         : pNombreForma);
  Mostrar();
}

bool TFrmNotas::PExistenNotas(QObject*, VDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pNombreCampo,
                              const QString& pTemaCampo, const QString& pAliasName) {
  Recordar(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
  FAliasName = pAliasName;
  // A field name made of blanks counts as no field here, and the count then covers the notes whose
  // CAM_NOTA is null.
  const bool conCampo = !pNombreCampo.trimmed().isEmpty();
  FQryExiste->Close();
  FQryExiste->Params().Clear();
  FQryExiste->SetCommandText(
      QStringLiteral("SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE ") +
      (conCampo
           ? QStringLiteral(
                 "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND "
                 "UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA) AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) OR "
                 "(TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(CAM_NOTA) "
                 "LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)")
           : QStringLiteral(
                 "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND "
                 "CAM_NOTA IS NULL) OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "
                 "AND CAM_NOTA IS NULL)")));
  // The same parameter names serve both halves of the OR, so each value is given once although its
  // marker appears twice in the text.
  ParametrosDeNota(FQryExiste, QStringLiteral("P_"), pNombreForma, pCodigoUsuario, conCampo,
                   pNombreCampo, pTemaCampo);
  FQryExiste->Open();
  const data::Field* existe = FQryExiste->FindField(QStringLiteral("EXISTE"));
  // A missing column or a null count is taken as no notes. The window is not shown by this
  // operation; both datasets are left closed on return.
  const bool hay = existe && !existe->IsNull() && existe->AsLargeInt() > 0;
  FQryExiste->Close();
  FQryGnNotas->Close();
  return hay;
}

QString TFrmNotas::PVerNota(QObject*, VDCOMConnection* pDCServidor, const QString& pCodUsua,
                            const QString& pStForNota, int pInRmtNota) {
  Recordar(pDCServidor, pCodUsua, pStForNota, QString(), QString());
  Estado(pCodUsua);
  FTituloForma = QStringLiteral("Nota");
  // The note is found by form and number alone, with no condition on the user, so a note written
  // by someone else can be shown too.
  AbrirNotas(Columnas() + QStringLiteral("UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA"),
             [&](VClientDataSet* ds) {
               Parametro(ds, QStringLiteral("FOR_NOTA"), FieldType::String, Variant(pStForNota));
               Parametro(ds, QStringLiteral("RMT_NOTA"), FieldType::Integer,
                         Variant::FromInt32(pInRmtNota));
             });
  setWindowTitle(QStringLiteral("Nota"));
  Mostrar();
  // The flag can be read here because Mostrar returns after the window has been dealt with. "S"
  // means that a note was saved or deleted during this showing.
  return gBoModificado ? QStringLiteral("S") : QStringLiteral("N");
}

void TFrmNotas::Mostrar() {
  // The first showing: the pages, not the list; the users for the alternate user; nothing saved.
  FCuerpo->setCurrentWidget(FPgcNotas);
  FBtnGrilla->setChecked(false);
  // Closed and opened again so that the list of users is read afresh at each showing.
  FQryUsuarios->Close();
  FQryUsuarios->Open();
  QStringList nombres, codigos;
  for (FQryUsuarios->First(); !FQryUsuarios->Eof(); FQryUsuarios->Next()) {
    const QString codigo = Texto(FQryUsuarios, "COD_USUA");
    // Names and codes are filled side by side, so position i in one list belongs to position i in
    // the other. A user "Ana" with code "A1" is shown as "Ana (A1)" while the combo works with
    // "A1".
    nombres << QStringLiteral("%1 (%2)").arg(Texto(FQryUsuarios, "NOM_USUA"), codigo);
    codigos << codigo;
  }
  FCmbUsuarioAlterno->SetItems(nombres);
  FCmbUsuarioAlterno->SetCodigos(codigos);
  // Cleared after the notes are open and just before the window appears, so that the result covers
  // this showing and not an earlier one.
  gBoModificado = false;
  AplicarAlertas(Texto(FQryGnNotas, "ALE_NOTA") == u"S");
  // exec() blocks until the dialog is closed. A replacement function must likewise finish its work
  // before it returns, because the notes are closed right after it.
  if (Mostrador()) {
    Mostrador()(this);
  } else {
    exec();
  }
  FQryGnNotas->Close();
}

// --- notes -------------------------------------------------------------------------------------

void TFrmNotas::NotasAfterOpen() {
  struct Rotulo {
    const char* campo;
    const char* rotulo;
  };
  static const Rotulo rotulos[] = {
      {"ALE_NOTA", "Alerta"},     {"FEC_ALER", "Fecha Alerta"},     {"CUM_ALER", "Cumplio Alerta"},
      {"TEM_NOTA", "Tema Nota"},  {"PRI_ALER", "Prioridad Alerta"}, {"COR_ALER", "Correo Alerta"},
      {"FEC_NOTA", "Fecha Nota"}, {"DES_NOT1", "Nota Uno"},         {"DES_NOT2", "Nota Dos"},
      {"DES_NOT3", "Nota Tres"},  {"DES_NOT4", "Nota Cuatro"},      {"DES_NOT5", "Nota Cinco"},
  };
  for (const Rotulo& r : rotulos) {
    if (data::Field* f = FQryGnNotas->FindField(QLatin1String(r.campo)))
      f->SetDisplayLabel(QString::fromUtf8(r.rotulo));
  }
  // Hooked after each open. This is what makes the alert columns follow ALE_NOTA, whether the
  // control or the code changes it.
  if (data::Field* f = FQryGnNotas->FindField(QStringLiteral("ALE_NOTA")))
    f->SetOnChange([this](data::Field* field) { NotasAleNotaChange(field); });
}

void TFrmNotas::NotasNewRecord() {
  data::DataSet* ds = FQryGnNotas;
  const rtl::DateTime ahora = rtl::Now();
  // The order matters: setting ALE_NOTA to "N" runs NotasAleNotaChange, which puts MOS_NOTA to
  // "N". MOS_NOTA is therefore set to "S" afterwards; the other way round the new note would start
  // with "N".
  ds->FieldByName(QStringLiteral("ALE_NOTA"))->SetAsString(QStringLiteral("N"));
  ds->FieldByName(QStringLiteral("MOS_NOTA"))->SetAsString(QStringLiteral("S"));
  ds->FieldByName(QStringLiteral("USU_NOTA"))->SetAsString(FUsuario);
  ds->FieldByName(QStringLiteral("USU_ALTE"))->SetAsString(FUsuario);
  ds->FieldByName(QStringLiteral("FOR_NOTA"))->SetAsString(FNombreForma);
  ds->FieldByName(QStringLiteral("FEC_NOTA"))->SetAsDateTime(ahora);
  ds->FieldByName(QStringLiteral("TIP_ALER"))->SetAsString(QStringLiteral("U"));
  ds->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
  ds->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
  ds->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(ahora);
  // Without a field CAM_NOTA stays null, which is what the queries for a whole form look for.
  // RMT_NOTA is also left null until the note is posted.
  if (!FNombreCampo.isEmpty())
    ds->FieldByName(QStringLiteral("CAM_NOTA"))->SetAsString(FNombreCampo);
  // The topic serves twice: as the note's visible subject in TEM_NOTA, which the user may change,
  // and in CON_CAMP, by which the queries find the note again.
  if (!FTemaCampo.isEmpty()) {
    ds->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(FTemaCampo);
    ds->FieldByName(QStringLiteral("CON_CAMP"))->SetAsString(FTemaCampo);
  }
}

// Keeps the alert columns in step with ALE_NOTA. Going from "N" to "S" gives CUM_ALER "N",
// COR_ALER "N", MOS_NOTA "S" and PRI_ALER "1". FEC_ALER is left as it is, so the user has to enter
// a date before NotasBeforePost accepts the note. Going back to "N" clears the date and the
// priority.
void TFrmNotas::NotasAleNotaChange(data::Field* field) {
  if (field->IsNull()) return;
  data::DataSet* ds = FQryGnNotas;
  auto poner = [ds](const char* campo, const Variant& v) {
    ds->FieldByName(QLatin1String(campo))->SetValue(v);
  };
  const Variant no(QStringLiteral("N"));
  if (field->AsString().trimmed() == u"N") {
    poner("CUM_ALER", no);
    poner("FEC_ALER", Variant::Null());
    poner("PRI_ALER", Variant::Null());
    poner("COR_ALER", no);
    poner("MOS_NOTA", no);
  } else {
    poner("CUM_ALER", no);
    poner("COR_ALER", no);
    poner("MOS_NOTA", Variant(QStringLiteral("S")));
    poner("PRI_ALER", Variant(QStringLiteral("1")));
  }
}

// The checks come before the number is requested, so a rejected note costs no call to the server.
// An exception here stops the post and leaves the record in edition for the user to complete.
void TFrmNotas::NotasBeforePost() {
  data::DataSet* ds = FQryGnNotas;
  if (Texto(ds, "ALE_NOTA") == u"S") {
    if (EsNulo(ds->FieldByName(QStringLiteral("FEC_ALER")))) {
      throw Exception(QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
    }
    if (EsNulo(ds->FieldByName(QStringLiteral("PRI_ALER")))) {
      throw Exception(QStringLiteral("No Existe Prioridad de Alerta!!"));
    }
  }
  // A topic of blanks is no topic either.
  if (Texto(ds, "TEM_NOTA").isEmpty()) {
    throw Exception(QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
  }
  data::Field* numero = ds->FieldByName(QStringLiteral("RMT_NOTA"));
  // An edited note keeps its number; one is requested just for a note that has none.
  if (numero->IsNull()) {
    numero->SetAsInteger(NumeroNota(ds->FieldByName(QStringLiteral("FOR_NOTA"))->AsString()));
  }
  // Employee rows added after this take their note number from here.
  FRMT_NOTA = numero->AsInteger();
}

int TFrmNotas::NumeroNota(const QString& forma) {
  // The server gives the number: the form's greatest one plus 1, never the same to two savers.
  TnxDCOMClient llamada(nullptr, FQryTemporal->RemoteServer()
                                     ? static_cast<VDCOMConnection*>(FQryTemporal->RemoteServer())
                                     : nullptr);
  Variant salida;
  QString error;
  // A result of 0 means success; otherwise the server's message travels in error and is thrown.
  // Since NotasBeforePost calls this, a failure stops the save while RMT_NOTA is still null. If
  // the form's greatest number is 7, the new note gets 8.
  const int r = llamada.ExecRemoteFunction(QStringLiteral("&NumeroNota"),
                                           Variant{Variant(forma.trimmed())}, salida, error);
  if (r != 0) throw DatabaseError(error);
  const Variant numero = TnxDCOM::getData(salida, 0, Variant());
  // A call can succeed and still bring no value. Stopping here keeps a blank from being turned
  // into a note number.
  if (numero.IsBlank()) throw DatabaseError(QStringLiteral("El servidor no numeró la nota"));
  return numero.ToInt();
}

// Asks the server for the time, so that stamps made from different computers follow one clock. It
// throws without a connection, and the insert or edit that wanted the stamp fails with it.
Variant TFrmNotas::FechaServidor() {
  rpc::DcomConnection* cnx = FQryBiEmple->RemoteServer();
  if (!cnx) throw Exception(QStringLiteral("Las notas no tienen conexión con el servidor"));
  return cnx->AppServer().Call(QStringLiteral("BuscarFechaServidor"));
}

void TFrmNotas::NotasAfterEdit() {
  // New notes carry "A" from NotasNewRecord; opening one for edition turns it into "M" and
  // replaces its time with the server's.
  FQryGnNotas->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
  FQryGnNotas->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(FechaServidor());
}

void TFrmNotas::NotasGuardada() {
  if (Texto(FQryGnNotas, "COR_ALER") == u"S") {
    // The controls stay as they are while the mail goes.
    FQryGnNotas->DisableControls();
    setEnabled(false);
    // Both locks are undone on either path. Without the catch, a failed mail would leave the
    // window disabled and its controls cut off from the dataset; the exception still goes on to
    // the caller.
    try {
      EnviarCorreo();
    } catch (...) {
      setEnabled(true);
      FQryGnNotas->EnableControls();
      throw;
    }
    setEnabled(true);
    FQryGnNotas->EnableControls();
  }
  gBoModificado = true;
}

bool TFrmNotas::Preguntar(const QString& texto, const QString& titulo) {
  if (Preguntador()) return Preguntador()(this, texto, titulo);
  // "No" is the default button, so pressing Enter without reading does not confirm a deletion.
  return QMessageBox::question(this, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TFrmNotas::NotasBeforeDelete() {
  // AbortError cancels the deletion before anything is touched. The second question is asked just
  // when the note has files, and refusing it also leaves note and files intact.
  if (!Preguntar(QStringLiteral("Desea Eliminar el Registro?"), FTituloForma)) throw AbortError();
  if (FQryGnNfile->Active() && !FQryGnNfile->IsEmpty()) {
    if (!Preguntar(QStringLiteral("La nota seleccionada contiene archivos asociados que serán "
                                  "eliminados.\nDesea continuar?"),
                   FTituloForma)) {
      throw AbortError();
    }
    // Each file row goes on its own, from the last.
    FQryGnNfile->Last();
    while (!FQryGnNfile->IsEmpty()) {
      FQryGnNfile->Delete();
      FQryGnNfile->Last();
    }
  }
}

void TFrmNotas::NotasAfterScroll() {
  const data::Field* numero = FQryGnNotas->FindField(QStringLiteral("RMT_NOTA"));
  // On a new note without a number the previous value stays, which is why EmpleadosBeforeChange
  // refuses employee rows until the note is saved.
  if (!EsNulo(numero)) FRMT_NOTA = numero->AsInteger();
  AbrirEmpleados();
  AbrirArchivos();
  // The datasets are built before the controls, so a scroll may come when there is no check box
  // yet.
  if (FChkAlertas) AplicarAlertas(Texto(FQryGnNotas, "ALE_NOTA") == u"S");
}

void TFrmNotas::AplicarAlertas(bool activas) {
  for (QWidget* w : std::initializer_list<QWidget*>{FChkCumplida, FEdtFecha, FBtnFecha, FChkCorreo,
                                                    FCmbPrioridad, FChkMostrar}) {
    w->setEnabled(activas);
  }
  // The date box takes the application's button colour as its background when alerts are off, and
  // the normal one when they are on. Both colours are read from the application, so switching back
  // and forth restores the exact look.
  QPalette p = FEdtFecha->palette();
  p.setColor(QPalette::Base, activas ? QApplication::palette().color(QPalette::Base)
                                     : QApplication::palette().color(QPalette::Button));
  FEdtFecha->setPalette(p);
}

void TFrmNotas::ChkAlertasClick() {
  // The priority combo follows PRI_ALER, which the alert rules just set ("1", Media) or cleared.
  AplicarAlertas(FChkAlertas->isChecked());
}

// The note's own form name when it has one, else the window's; upper case.
static QString FormaDeNota(const data::DataSet* notas, const QString& forma) {
  // The window's form name is the fallback for an empty list. Trimming and upper case make it fit
  // UPPER(RTRIM(FOR_NOTA)): "FrmCli  " becomes "FRMCLI".
  const QString propia = Texto(notas, "FOR_NOTA");
  return (propia.isEmpty() ? forma : propia).trimmed().toUpper();
}

// --- employees ---------------------------------------------------------------------------------

// The rows of the current note in a table of its files or employees.
void TFrmNotas::AbrirDeNota(VClientDataSet* ds, const QString& sql) {
  ds->Close();
  ds->Params().Clear();
  ds->SetCommandText(sql);
  const data::Field* numero = FQryGnNotas->FindField(QStringLiteral("RMT_NOTA"));
  Parametro(ds, QStringLiteral("PST_FOR_NOTA"), FieldType::String,
            Variant(FormaDeNota(FQryGnNotas, FNombreForma)));
  // A note without a number sends null, and in SQL a comparison with null matches no row. The
  // dataset thus opens empty, with its columns in place, instead of keeping the rows of the
  // previous note.
  Parametro(ds, QStringLiteral("PIN_RMT_NOTA"), FieldType::Integer,
            EsNulo(numero) ? Variant::Null() : Variant::FromInt32(numero->AsInteger()));
  ds->Open();
}

void TFrmNotas::AbrirEmpleados() {
  AbrirDeNota(FQryGnConot,
              QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, COD_EMPR, "
                             "COD_EMPL FROM GN_CONOT WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "
                             "AND RMT_NOTA = :PIN_RMT_NOTA"));
}

void TFrmNotas::EmpleadosBeforeChange() {
  // While the note is being inserted or edited its number may not exist yet, and FRMT_NOTA could
  // still be that of another note. Employees can be changed again once the note is posted or
  // cancelled.
  const data::DataSetState s = FQryGnNotas->State();
  if (s == data::DataSetState::Insert || s == data::DataSetState::Edit) throw AbortError();
}

void TFrmNotas::EmpleadosNewRecord() {
  data::DataSet* ds = FQryGnConot;
  ds->FieldByName(QStringLiteral("FOR_NOTA"))->SetAsString(FNombreForma);
  ds->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
  ds->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
  ds->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(FechaServidor());
  // Valid because the note is not in edition at this point: FRMT_NOTA was set by the last scroll
  // to a numbered note or by its post.
  ds->FieldByName(QStringLiteral("RMT_NOTA"))->SetAsInteger(FRMT_NOTA);
}

// Returns "surname name" from the first suitable contract, or an empty string if there is none.
// For an employee whose rows are "I" and then "A", soloActivo skips the first and takes the
// second, while without it the first row is used. When empresa is given it receives that row's
// company, and it is left untouched if nothing is found.
QString TFrmNotas::NombreEmpleado(const Variant& codigo, bool soloActivo, Variant* empresa) {
  FQryValidar->Close();
  Parametro(FQryValidar, QStringLiteral("P_COD_EMPL"), FieldType::Float,
            Variant::FromDouble(codigo.ToDouble()));
  FQryValidar->Open();
  QString nombre;
  for (FQryValidar->First(); !FQryValidar->Eof(); FQryValidar->Next()) {
    if (FQryValidar->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat() != codigo.ToDouble())
      continue;
    if (soloActivo && Texto(FQryValidar, "IND_ACTI").toUpper() != u"A") continue;
    // The blank between the two parts makes a found name non-empty even if both columns are blank,
    // so an empty result can only mean that no row was suitable.
    nombre = Texto(FQryValidar, "APE_EMPL") + QLatin1Char(' ') + Texto(FQryValidar, "NOM_EMPL");
    if (empresa) *empresa = FQryValidar->FieldByName(QStringLiteral("COD_EMPR"))->Value();
    break;
  }
  FQryValidar->Close();
  return nombre;
}

void TFrmNotas::EmpleadosCodEmplChange(data::Field* field) {
  if (field->IsNull()) return;
  Variant empresa;
  const QString nombre = NombreEmpleado(field->Value(), true, &empresa);
  if (nombre.isEmpty()) return;  // no active contract: company and name stay empty
  // The name goes into the cache before the company is set, so that a recalculation of the row
  // finds it without another query.
  FNombres.insert(field->AsString(), nombre);
  FQryGnConot->FieldByName(QStringLiteral("COD_EMPR"))->SetValue(empresa);
}

void TFrmNotas::EmpleadosCalcFields() {
  const data::Field* codigo = FQryGnConot->FindField(QStringLiteral("COD_EMPL"));
  data::Field* nombre = FQryGnConot->FindField(QStringLiteral("DtfNmbEmpleado"));
  // A row without a code has no name to look up, for example one just inserted.
  if (!nombre || EsNulo(codigo)) return;
  const QString clave = codigo->AsString();
  auto it = FNombres.find(clave);
  // The calculation can run many times for the same row, so each code is looked up once and kept,
  // even when its name came out empty. Contracts that are not active count here, so saved rows of
  // former employees still show a name.
  if (it == FNombres.end())
    it = FNombres.insert(clave, NombreEmpleado(codigo->Value(), false, nullptr));
  nombre->SetAsString(it.value());
}

void TFrmNotas::EmpleadosAfterPost() {
  // Sends the row and then reads the employees again, so the list shows what the server holds.
  if (FQryGnConot->ChangeCount() > 0) FQryGnConot->ApplyUpdates(-1);
  AbrirEmpleados();
}

// --- files -------------------------------------------------------------------------------------

void TFrmNotas::AbrirArchivos() {
  AbrirDeNota(FQryGnNfile,
              QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
                             "DES_FILE FROM GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "
                             "AND RMT_NOTA = :PIN_RMT_NOTA"));
}

void TFrmNotas::ArchivosAfterOpen() {
  if (data::Field* f = FQryGnNfile->FindField(QStringLiteral("RUT_FILE"))) {
    f->SetDisplayLabel(QStringLiteral("Archivos"));
    // A longer path would be cut to the column and then name another file, or none.
    f->SetOnSetText([](data::Field* field, const QString& text) {
      if (text.size() > kLargoRuta) {
        throw Exception(QStringLiteral("La ruta del archivo tiene %1 caracteres y no caben más de "
                                       "%2: %3")
                            .arg(text.size())
                            .arg(kLargoRuta)
                            .arg(text));
      }
      field->SetAsString(text);
    });
  }
  if (data::Field* f = FQryGnNfile->FindField(QStringLiteral("DES_FILE")))
    f->SetDisplayLabel(QStringLiteral("Descripción"));
}

void TFrmNotas::ArchivosNewRecord() {
  data::DataSet* ds = FQryGnNfile;
  // New rows use the same user, time and state stamp as edited ones. The key is then copied from
  // the note, whose number is known to exist because the check before inserting has refused
  // unsaved notes.
  ArchivosAfterEdit();
  ds->FieldByName(QStringLiteral("FOR_NOTA"))
      ->SetValue(FQryGnNotas->FieldByName(QStringLiteral("FOR_NOTA"))->Value());
  ds->FieldByName(QStringLiteral("RMT_NOTA"))
      ->SetValue(FQryGnNotas->FieldByName(QStringLiteral("RMT_NOTA"))->Value());
}

void TFrmNotas::ArchivosAfterEdit() {
  data::DataSet* ds = FQryGnNfile;
  ds->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
  ds->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(FechaServidor());
  ds->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
}

void TFrmNotas::ArchivosAfterPost() {
  // ApplyUpdates returns the number of errors. If the server refused something the list is not
  // reloaded, because reopening would throw away the row the user has just typed.
  if (FQryGnNfile->ChangeCount() > 0 && FQryGnNfile->ApplyUpdates(-1) > 0) return;
  AbrirArchivos();
}

void TFrmNotas::ArchivosAfterDelete() {
  // The list is not reopened here: NotasBeforeDelete calls this from within its loop and goes on
  // walking the same dataset.
  if (FQryGnNfile->ChangeCount() > 0) FQryGnNfile->ApplyUpdates(-1);
}

void TFrmNotas::ErrorArchivo(const QString& prefijo, const std::exception& error) {
  // The program's own exceptions carry their text as a QString; for others what() is read in the
  // system's local encoding, so accented letters survive.
  const auto* e = dynamic_cast<const Exception*>(&error);
  ui::Dialogs::Current().MessageBox(
      this, prefijo + (e ? e->Message() : QString::fromLocal8Bit(error.what())), kTitulo,
      ui::MessageIcon::Error);
}

void TFrmNotas::BtnBuscarArchivoClick() {
  try {
    if (!FQryGnNfile->Active()) return;
    data::Field* ruta = FQryGnNfile->FieldByName(QStringLiteral("RUT_FILE"));
    // The dialog starts from the path already stored in the row, or from no path when the list is
    // empty.
    const QString inicial = FQryGnNfile->IsEmpty() ? QString() : ruta->AsString().trimmed();
    const QString titulo = QStringLiteral("Archivo a Adicionar");
    const QString elegido = Elector() ? Elector()(this, titulo, inicial)
                                      : QFileDialog::getOpenFileName(this, titulo, inicial);
    if (elegido.isEmpty()) return;
    const data::DataSetState s = FQryGnNfile->State();
    // A row already in edition or being inserted is used as it is. Otherwise edition starts here,
    // after a file was chosen, so cancelling the dialog changes nothing.
    if (s != data::DataSetState::Edit && s != data::DataSetState::Insert) FQryGnNfile->Edit();
    // SetText and not SetAsString, so that the length check set in ArchivosAfterOpen applies. A
    // path that is too long ends in the message below, while an AbortError is swallowed without
    // one.
    ruta->SetText(elegido.trimmed());
  } catch (const AbortError&) {
  } catch (const std::exception& error) {
    ErrorArchivo(QStringLiteral("Error al Eliminar la Especificación del Archivo: "), error);
  }
}

void TFrmNotas::BtnAbrirClick() {
  try {
    if (!FQryGnNfile->Active() || FQryGnNfile->IsEmpty()) return;
    const data::Field* ruta = FQryGnNfile->FieldByName(QStringLiteral("RUT_FILE"));
    if (ruta->IsNull()) return;
    const QString archivo = ruta->AsString().trimmed();
    const int r = rtl::Shell::Open(archivo);
    // Results follow the convention of the Windows ShellExecute call: above 32 the file was
    // opened, and 32 or less is an error code. The exception thrown here is caught just below, so
    // the user gets a message and the window stays open.
    if (r <= 32) {
      throw InOutError(
          r == rtl::Shell::kFileNotFound
              ? QStringLiteral("El archivo \"%1\" no existe o no hay un programa que "
                               "lo abra")
                    .arg(archivo)
              : QStringLiteral("El sistema no pudo abrir \"%1\" (código %2)").arg(archivo).arg(r));
    }
  } catch (const std::exception& error) {
    ErrorArchivo(QStringLiteral("Error al Abrir el Archivo: "), error);
  }
}

void TFrmNotas::BtnGrillaClick() {
  // The new state is worked out from the page now shown and not from the button, and the button is
  // then set to match, so the two cannot drift apart.
  const bool grilla = FCuerpo->currentWidget() != FGrdNotas;
  FCuerpo->setCurrentWidget(grilla ? static_cast<QWidget*>(FGrdNotas) : FPgcNotas);
  FBtnGrilla->setChecked(grilla);
}

}  // namespace orvane
