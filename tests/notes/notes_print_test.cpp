// Printing the notes through libQelNota.so: the report of a note with its lines, alert and file,
// written to PDF and read back, and the notes window's print button showing the preview.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "notes/QelNotaApi.h"
#include "notes/TFrmNotas.h"
#include "platform/data/params.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "recording_dialogs.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "support/gui_application.h"
#include "test_server.h"

namespace orvane {
namespace {

// The rows the library asks for, on the test's connection.
int32_t Abrir(void* contexto, const char16_t* proveedor, const char16_t* sql,
              const TQelNotaParametro* params, int32_t cantidad, TQelNotaRecibir recibir,
              void* destino) {
  // The library reaches the test's rows only through this callback: contexto carries the
  // connection given in TQelNotaServidor, and the dataset lives just for this one statement.
  VClientDataSet ds;
  ds.SetRemoteServer(static_cast<VDCOMConnection*>(contexto));
  ds.SetProviderName(QString::fromUtf16(proveedor));
  ds.SetCommandText(QString::fromUtf16(sql));
  for (int32_t i = 0; i < cantidad; ++i) {
    // EsEntero decides both the parameter's type and which member is read, Entero or Texto.
    data::Param& p = ds.Params().CreateParam(
        params[i].EsEntero ? data::FieldType::Integer : data::FieldType::String,
        QString::fromUtf16(params[i].Nombre));
    if (params[i].EsEntero) {
      p.SetAsInteger(int(params[i].Entero));
    } else {
      p.SetAsString(QString::fromUtf16(params[i].Texto));
    }
  }
  // A refused statement is turned into its UTF-8 message and the result 1, so the Exception does
  // not travel through the library's C-style callback.
  try {
    ds.Open();
  } catch (const Exception& e) {
    const QByteArray m = e.Message().toUtf8();
    recibir(destino, m.constData(), m.size());
    return 1;
  }
  // The packet is kept in a local so that its bytes stay valid while recibir runs.
  const QByteArray packet = ds.DataPacket();
  recibir(destino, packet.constData(), packet.size());
  return 0;
}

// Each call appends, so text handed over in several pieces adds up; destino must point to a
// QByteArray, and one used again has to be cleared first.
void Juntar(void* destino, const char* datos, int64_t largo) {
  static_cast<QByteArray*>(destino)->append(datos, qsizetype(largo));
}

// The pointer belongs to the QString. A temporary passed to it lasts until the end of the full
// expression, which is enough for a call's arguments but not for keeping the result.
const char16_t* U16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// Prepares one note of FrmImpresion with an attached file for both tests. The server is shared by
// the suite, while each test has its own fixture object and so its own connection.
class NotesPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    server_ = new test::TestServer();
  }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    test::LoginAs(cnx_, *server_, QStringLiteral("ADMIN"));
    // The alert date is copied from the FEC_PROC of a stored row, which avoids a date literal and
    // guarantees no fixed day. The inner MIN narrows the SELECT; the check for 1 changed row below
    // fails if it yields none or several.
    const QString insert = QStringLiteral(
        "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, USU_NOTA, USU_ALTE, TEM_NOTA, "
        "ALE_NOTA, FEC_ALER, PRI_ALER, CUM_ALER, COR_ALER, DES_NOT1, DES_NOT2) SELECT "
        "'FrmImpresion', 1, 'G', 'ADMIN', 'NOMINA', 'Entrega de certificados', 'S', "
        "FEC_PROC, '0', 'N', 'S', 'Firmar los certificados laborales', 'Enviarlos a "
        "recursos humanos' FROM NM_DNCMO WHERE COD_EMPR = 1 AND RMT_MOVI = (SELECT "
        "MIN(RMT_MOVI) FROM NM_DNCMO WHERE COD_EMPR = 1)");
    // The note outlives the first test because the server does, so the second test finds it and
    // must not insert it again.
    if (cnx_.ProviderOpenAll(
                {QStringLiteral("DtsPTemporal"),
                 QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmImpresion'"),
                 {}})
            .rows.empty()) {
      ASSERT_EQ(cnx_.ProviderExecute({QStringLiteral("DtsPTemporal"), insert, {}}), 1);
      ASSERT_EQ(cnx_.ProviderExecute(
                    {QStringLiteral("DtsPTemporal"),
                     QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
                                    "VALUES ('FrmImpresion', 1, '/srv/certificados.zip', "
                                    "'Certificados firmados')"),
                     {}}),
                1);
    }
  }

  static test::TestServer* server_;
  VDCOMConnection cnx_;
};

test::TestServer* NotesPrintTest::server_ = nullptr;

TEST_F(NotesPrintTest, TheReportShowsTheNotesLinesAlertAndFiles) {
  // RTLD_NOW resolves the library's symbols at load, so an unresolved function fails here with
  // dlerror's text and not in the middle of the export.
  void* lib = dlopen(ORVANE_QELNOTA, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_TRUE(lib) << dlerror();
  const auto exportar = reinterpret_cast<TPExportarNotaPdf>(dlsym(lib, "PExportarNotaPdf"));
  ASSERT_TRUE(exportar);
  ASSERT_TRUE(dlsym(lib, "PImprimirNota"));
  const TQelNotaServidor servidor{sizeof(TQelNotaServidor), &cnx_, Abrir};
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("notas.pdf"));
  const QString sql = QStringLiteral("SELECT * FROM GN_NOTAS WHERE FOR_NOTA = 'FrmImpresion'");
  QByteArray error;
  // The result 0 means the PDF was written; otherwise Juntar has gathered the reason in error,
  // which is printed with the failure.
  ASSERT_EQ(
      exportar(&servidor, U16(QStringLiteral("ADMIN")), U16(QStringLiteral("FrmImpresion")),
               U16(QString()), U16(QString()), U16(QString()), U16(sql), U16(pdf), Juntar, &error),
      0)
      << error.toStdString();
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  // Simplifying turns every run of blanks and line ends into one space, so the expected texts can
  // span columns of the page without depending on its layout.
  const QString read = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  const QString alerta = cnx_.ProviderOpenAll({QStringLiteral("DtsPTemporal"),
                                               QStringLiteral("SELECT FEC_ALER FROM GN_NOTAS "
                                                              "WHERE FOR_NOTA = 'FrmImpresion'"),
                                               {}})
                             .rows.at(0)
                             .at(0)
                             .ToString();
  // The codes stored in SetUp must come out as words: TIP_ALER 'G' as Genérica, PRI_ALER '0' as
  // Alta, CUM_ALER 'N' as No and COR_ALER 'S' as Sí.
  for (const QString& expected :
       {QStringLiteral("Notas Orvane"), QStringLiteral("Nota 1 - Entrega de certificados"),
        QStringLiteral("Tipo: Genérica Autor: ADMIN Usuario alterno: NOMINA"),
        QStringLiteral("Alerta: "), QStringLiteral("Prioridad: Alta Cumplida: No Correo: Sí"),
        QStringLiteral("1: Firmar los certificados laborales"),
        QStringLiteral("2: Enviarlos a recursos humanos"), QStringLiteral("Archivos:"),
        QStringLiteral("/srv/certificados.zip - Certificados firmados"),
        QStringLiteral("Usuario: ADMIN")}) {
    EXPECT_TRUE(read.contains(expected)) << expected.toStdString() << "\n" << read.toStdString();
  }
  // Only DES_NOT1 and DES_NOT2 were filled, so the numbered lines stop at 2.
  EXPECT_FALSE(read.contains(QStringLiteral("3:")));
  EXPECT_FALSE(alerta.isEmpty());

  // A statement the server refuses comes back as the error text.
  error.clear();
  // The failure starts in Abrir, whose 1 and message come back through exportar as its own result
  // and error text.
  EXPECT_EQ(exportar(&servidor, U16(QStringLiteral("ADMIN")), U16(QString()), U16(QString()),
                     U16(QString()), U16(QString()), U16(QStringLiteral("SELECT * FROM NO_EXISTE")),
                     U16(pdf), Juntar, &error),
            1);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(NotesPrintTest, ThePrintButtonPreviewsTheWindowsNotesAndAMissingLibraryDoesNothing) {
  test::RecordingDialogs dialogs;
  QString previewed;
  TFrmNotas::SetMostrar([&](TFrmNotas* v) {
    TFrmNotas::SetLibreriaImpresion(QStringLiteral("libNoExiste.so"));
    v->BtnImprimirClick();
    TFrmNotas::SetLibreriaImpresion(QStringLiteral(ORVANE_QELNOTA));
    // The shot is armed before the click because it needs the event loop that runs while the
    // preview is open; closing the preview lets the click return.
    QTimer::singleShot(300, [&] {
      for (QWidget* w : QApplication::allWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "orvane::reporting::PreviewWindow" &&
            w->isVisible()) {
          previewed = w->metaObject()->className();
          w->close();
        }
      }
    });
    v->BtnImprimirClick();
  });
  TFrmNotas w;
  w.PGenerarNotas(nullptr, &cnx_, QStringLiteral("ADMIN"), QStringLiteral("FrmImpresion"),
                  QStringLiteral("Impresión"), QString(), QString(), QString());
  // The hook captures locals of this test by reference and is static, so it is removed before they
  // go out of scope.
  TFrmNotas::SetMostrar({});
  TFrmNotas::SetLibreriaImpresion(QString());
  EXPECT_EQ(previewed, QStringLiteral("orvane::reporting::PreviewWindow"));
  // Neither click may raise a dialog, including the first one, made with a library that cannot be
  // loaded.
  EXPECT_TRUE(dialogs.Seen().empty());
}

}  // namespace
}  // namespace orvane
