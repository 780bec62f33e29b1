// The alert mail of a saved note: from the user's mailbox to the alternate user's, with the
// note's files, through the mail server of section "CORREO" of Textos.ini.

#include <QFileInfo>

#include "components/TZvCmbCodigo.h"
#include "notes/TFrmNotas.h"
#include "platform/data/field.h"
#include "platform/mail/smtp_client.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/ui/dialogs.h"
#include "remote/VClientDataSet.h"

namespace orvane {

namespace {

const QString kSeccion = QStringLiteral("CORREO");

// An absent field and a null one both come back as an empty string, and blanks around the value
// are cut, so callers only need isEmpty(). A field holding "  ana " gives "ana".
QString Valor(const data::DataSet* ds, const char* campo) {
  const data::Field* f = ds->FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// A missing key reads as "N" and so counts as no. The value is trimmed and upper-cased before the
// comparison, so " s " is a yes, while "1" or "SI" is not.
bool Si(const rtl::IniFile& ini, const char* clave) {
  return ini.ReadString(kSeccion, QLatin1String(clave), QStringLiteral("N")).trimmed().toUpper() ==
         u"S";
}

// The mail settings of the suite's configuration file. CAFILE, when given, names the
// certificate authorities (PEM) trusted instead of the system's.
mail::SmtpSettings Configuracion() {
  const rtl::IniFile ini(rtl::Paths::Map(QStringLiteral("C:\\ORVANE\\Version\\Textos.ini")));
  mail::SmtpSettings s;
  s.host = ini.ReadString(kSeccion, QStringLiteral("SERVIDOR"), QString()).trimmed();
  s.port = ini.ReadInteger(kSeccion, QStringLiteral("PORT"), 0);
  // USETLS wins over USEASSL. Both "S" gives startTls alone, USEASSL by itself gives implicitTls,
  // and neither leaves both flags off, so the two are never set together.
  const bool canal = Si(ini, "USEASSL");
  s.startTls = Si(ini, "USETLS");
  s.implicitTls = canal && !s.startTls;
  // The key works in reverse: "S" turns the login off, and a missing key leaves it on.
  s.login = !Si(ini, "USEAEXCHANGE");
  const QString ca = ini.ReadString(kSeccion, QStringLiteral("CAFILE"), QString()).trimmed();
  if (!ca.isEmpty()) s.caFile = rtl::Paths::Map(ca);
  return s;
}

}  // namespace

// Reads the sender, connects, composes the message from the current note and its files, looks up
// the recipient and sends. FQryTemporal serves both lookups, so each one closes it, clears its
// parameters and copies what it needs before the next. Standard exceptions end here as messages
// and do not reach the caller.
void TFrmNotas::EnviarCorreo() {
  ui::Dialogs& dialogos = ui::Dialogs::Current();
  try {
    mail::SmtpSettings ajustes = Configuracion();

    // The sender: the user's own mailbox; without one nothing is sent.
    FQryTemporal->Close();
    FQryTemporal->Params().Clear();
    FQryTemporal->SetCommandText(QStringLiteral(
        "SELECT NOM_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR WHERE (UPPER (COD_USUA) = UPPER "
        "(:P_COD_USUA))"));
    FQryTemporal->Params()
        .CreateParam(data::FieldType::String, QStringLiteral("P_COD_USUA"))
        .SetAsString(FUsuario);
    FQryTemporal->Open();
    const QString nombre = Valor(FQryTemporal, "NOM_USUA");
    const QString buzon = Valor(FQryTemporal, "USU_MBOX");
    ajustes.password = Valor(FQryTemporal, "PAS_MBOX");
    FQryTemporal->Close();
    if (buzon.isEmpty() && ajustes.password.isEmpty()) return;
    // The settings must be complete at this point, because the client is built from them on the
    // next step.
    ajustes.userName = buzon;

    mail::SmtpClient cliente(ajustes);
    try {
      // The connection is tried before anything is composed. A failure has its own message, naming
      // the host, and ends the operation.
      cliente.Connect();
    } catch (const mail::SmtpConnectError& e) {
      dialogos.ShowMessage(QStringLiteral("Imposible conectar con el servidor \"%1\"\r%2")
                               .arg(ajustes.host, e.Message()));
      return;
    }

    mail::MailMessage mensaje;
    mensaje.subject = Valor(FQryGnNotas, "TEM_NOTA");
    mensaje.from = {buzon, nombre};
    QStringList lineas;
    if (data::Field* f = FQryGnNotas->FindField(QStringLiteral("FEC_ALER")); f && !f->IsNull())
      lineas << QStringLiteral("Fecha: ") + rtl::DateTimeToStr(f->AsDateTime());
    // The text comes from the combo because PRI_ALER holds only a code: "0" is mailed as "Alta".
    // With nothing selected the index is -1 and the line is left out.
    if (FCmbPrioridad->currentIndex() >= 0)
      lineas << QStringLiteral("Prioridad: ") + FCmbPrioridad->currentText();
    lineas << QString();
    for (int i = 1; i <= 5; ++i) {
      const data::Field* f = FQryGnNotas->FindField(QStringLiteral("DES_NOT%1").arg(i));
      if (f && !f->IsNull()) lineas << QStringLiteral("%1: %2").arg(i).arg(f->AsString());
    }
    if (const data::Field* f = FQryGnNotas->FindField(QStringLiteral("LIT_NOTA"));
        f && !f->IsNull()) {
      lineas << QStringLiteral("Texto: ") << f->AsString();
    }
    if (FQryGnNfile->Active() && !FQryGnNfile->IsEmpty()) {
      lineas << QString();
      // This walks the dataset behind the files grid, so its cursor moves. Afterwards it stands on
      // the first row, whichever row was current before.
      for (FQryGnNfile->First(); !FQryGnNfile->Eof(); FQryGnNfile->Next()) {
        // The attachment needs the mapped path; the body shows only the file name, followed by its
        // description.
        const QString ruta = rtl::Paths::Map(Valor(FQryGnNfile, "RUT_FILE"));
        mensaje.attachments << ruta;
        lineas << QStringLiteral("Archivo: ") + QFileInfo(ruta).fileName()
               << Valor(FQryGnNfile, "DES_FILE");
      }
      FQryGnNfile->First();
    }
    // every line after a line break: the body opens with an empty line
    for (const QString& l : lineas) mensaje.body += QLatin1Char('\n') + l;

    FQryTemporal->Close();
    FQryTemporal->Params().Clear();
    FQryTemporal->SetCommandText(
        QStringLiteral("select usu_mbox from gn_usuar where (cod_usua = :P_COD_USUA)"));
    FQryTemporal->Params()
        .CreateParam(data::FieldType::String, QStringLiteral("P_COD_USUA"))
        .SetAsString(Valor(FQryGnNotas, "USU_ALTE"));
    FQryTemporal->Open();
    // The field count is tested before front(), which is undefined on an empty list. Without a row
    // or with a null mailbox, recipients is not assigned.
    if (!FQryTemporal->IsEmpty() && FQryTemporal->FieldCount() > 0 &&
        !FQryTemporal->Fields().front()->IsNull()) {
      mensaje.recipients = FQryTemporal->Fields().front()->AsString();
    }
    FQryTemporal->Close();

    // Send errors are caught here and not by the outer handler, so that Disconnect() below still
    // runs after a failed delivery.
    try {
      cliente.Send(mensaje);
    } catch (const mail::SmtpSendError& e) {
      dialogos.MessageBox(this,
                          QStringLiteral("Error enviando correo electrónico. \r\n%1: %2")
                              .arg(e.TypeName(), e.Message()),
                          FTituloForma, ui::MessageIcon::Error);
    } catch (const mail::SmtpConnectError& e) {
      dialogos.MessageBox(this,
                          QStringLiteral("Error enviando correo electrónico. \r\n%1: %2")
                              .arg(QStringLiteral("ESocketError"), e.Message()),
                          FTituloForma, ui::MessageIcon::Error);
    }
    cliente.Disconnect();
  } catch (const std::exception& e) {
    // The note is saved whatever happened to its mail.
    FQryTemporal->Close();
    // The cast gives null for exceptions outside the platform's own hierarchy; those offer only
    // what(), read as local 8-bit text.
    const auto* error = dynamic_cast<const Exception*>(&e);
    dialogos.ShowMessage(error ? error->Message() : QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace orvane
