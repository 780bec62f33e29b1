/*
 * Checks the two ways of talking to the user: real windows, and a console variant that writes to a
 * stream and answers by itself. The window tests queue a button press before opening the modal
 * dialog, because the call does not return until the dialog closes. The preview test checks when
 * the window title is set, and the console test reads back the text written to a temporary file.
 */
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/ui/application.h"
#include "support/gui_application.h"

namespace orvane::ui {
namespace {

// Presses the button of the dialog that is open once the event loop runs; records its caption.
void PressLater(const QString& button, QString* caption) {
  // A zero-delay timer fires once an event loop runs, here the dialog's own, so this must be
  // called before the dialog opens. The button text is captured by value because the parameter is
  // gone by then; the caption pointer must stay valid until the press.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Leaves just this lambda on failure, before the null pointer is used.
    ASSERT_NE(box, nullptr);
    *caption = box->windowTitle();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == button) {
        b->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << button.toStdString();
    // Closes the dialog even though the button was not found; otherwise the test would wait in the
    // modal loop.
    box->reject();
  });
}

TEST(WindowDialogsTest, MessageDlgAnswersThePressedButton) {
  test::EnsureGuiApplication();
  WindowDialogs dialogs;
  QString caption;
  PressLater(QStringLiteral("&No"), &caption);
  EXPECT_EQ(dialogs.MessageDlg(QStringLiteral("¿Generar?"), MsgDlgType::Confirmation, mbYes | mbNo),
            ModalResult::No);
  EXPECT_EQ(caption, QStringLiteral("Confirmar"));
  PressLater(QStringLiteral("&Sí"), &caption);
  EXPECT_EQ(dialogs.MessageDlg(QStringLiteral("¿Generar?"), MsgDlgType::Confirmation, mbYes | mbNo),
            ModalResult::Yes);
  PressLater(QStringLiteral("Aceptar"), &caption);
  EXPECT_EQ(dialogs.MessageDlg(QStringLiteral("Listo"), MsgDlgType::Information, mbOK),
            ModalResult::Ok);
  EXPECT_EQ(caption, QStringLiteral("Información"));
}

TEST(WindowDialogsTest, PreviewCarriesTheModulesTitleBeforeTheReportsOwnAdjustment) {
  test::EnsureGuiApplication();
  Application::Instance().SetTitle(QStringLiteral("Reporte de Costos y Gastos"));
  WindowDialogs dialogs;
  reporting::Report report;
  QString seenInEvent;
  // Records the title as the report's own event sees it, which shows that the title is set before
  // the event runs.
  report.SetOnPreview(
      [&](reporting::Report* sender) { seenInEvent = sender->Preview()->windowTitle(); });
  dialogs.ShowPreview(report, nullptr);
  ASSERT_NE(report.Preview(), nullptr);
  EXPECT_EQ(report.Preview()->windowTitle(), QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_EQ(seenInEvent, QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_TRUE(report.OnPreview()) << "the report keeps its own preview event";
  report.Preview()->close();
  // The application object is shared between tests, so the title is cleared again.
  Application::Instance().SetTitle(QString());
}

QString Written(std::FILE* f) {
  // A stream that was written to must be flushed or repositioned before it is read; rewinding also
  // makes reading start at the first line.
  std::fflush(f);
  std::rewind(f);
  QByteArray bytes;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    bytes.append(buffer, qsizetype(n));
  return QString::fromUtf8(bytes);
}

TEST(ConsoleDialogsTest, LinesOnTheStreamAndAnswersWithoutAsking) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ConsoleDialogs console(out);
  console.ShowMessage(QStringLiteral("Proceso terminó con errores. \rSin datos"));
  console.MessageBox(nullptr, QStringLiteral("No fue posible"), QStringLiteral("Reporte"),
                     MessageIcon::Error);
  // No answer has been set yet, and the console replies Yes.
  EXPECT_EQ(console.MessageDlg(QStringLiteral("¿Generar?"), MsgDlgType::Confirmation, mbYes | mbNo),
            ModalResult::Yes);
  console.SetAnswer(ModalResult::No);
  EXPECT_EQ(console.MessageDlg(QStringLiteral("¿Borrar?"), MsgDlgType::Confirmation, mbYes | mbNo),
            ModalResult::No);
  // The answer is still No, but this message offers just OK.
  EXPECT_EQ(console.MessageDlg(QStringLiteral("Hecho"), MsgDlgType::Information, mbOK),
            ModalResult::Ok)
      << "an answer not offered gives the first button offered";
  // Lines are compared in call order. The \r inside the first message becomes a line break, and a
  // question is followed on its line by the caption of the answer given.
  EXPECT_EQ(Written(out), QStringLiteral("Proceso terminó con errores. \nSin datos\n"
                                         "Reporte: No fue posible\n"
                                         "¿Generar? Sí\n"
                                         "¿Borrar? No\n"
                                         "Información: Hecho\n"));
  std::fclose(out);
}

}  // namespace
}  // namespace orvane::ui
