// libQelError.so: the suite's error dialog. The process windows load it by name on their first
// error and call PGnMostrarError with their handle, title, kind letter and error.

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "forms/QelErrorApi.h"

namespace {

QString Texto(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// A letter that is none of the four falls through to the general name, and that includes the "X"
// PGnMostrarError puts in for an error that came without a letter.
QString NombreTipo(const QString& tipo) {
  if (tipo == u"R") return QStringLiteral("Recursos del sistema");
  if (tipo == u"D") return QStringLiteral("Base de datos");
  if (tipo == u"C") return QStringLiteral("Conversión de datos");
  if (tipo == u"G") return QStringLiteral("Error sin detalle");
  return QStringLiteral("Error general");
}

// Builds the dialog on the stack and blocks in exec() until it is closed. The widgets are created
// with dlg as parent or are taken over by its layouts, so they are freed when dlg goes out of
// scope and need no delete. conError says whether mensaje and clase hold anything; when it is
// false both are replaced by fixed texts.
void Mostrar(uintptr_t hWnd, const QString& titulo, const QString& tipo, const QString& clase,
             const QString& mensaje, bool conError) {
  // find() gives null for a handle that is not a widget of this process. The dialog then opens
  // without a parent instead of failing.
  QWidget* owner = hWnd ? QWidget::find(WId(hWnd)) : nullptr;
  QDialog dlg(owner ? owner->window() : nullptr);
  dlg.setObjectName(QStringLiteral("DlgGnError"));
  dlg.setWindowTitle(titulo.trimmed().isEmpty() ? QStringLiteral("Orvane") : titulo);
  dlg.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dlg.setMinimumWidth(440);

  auto* icono = new QLabel(&dlg);
  const QStyle::StandardPixmap simbolo =
      tipo == u"G" ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
  icono->setPixmap(dlg.style()->standardIcon(simbolo).pixmap(40, 40));
  icono->setAlignment(Qt::AlignTop);

  // The fixed sentence stands in when no error structure came, so the label is not left blank.
  auto* lblMensaje = new QLabel(conError ? mensaje : QStringLiteral("Se produjo un error."), &dlg);
  lblMensaje->setObjectName(QStringLiteral("LblMensaje"));
  lblMensaje->setWordWrap(true);
  lblMensaje->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QString mostrado = lblMensaje->text();
  // The pair must be replaced before the lone carriage return. In the other order "a\r\nb" would
  // become "a\n\nb", with an extra blank line.
  mostrado.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  lblMensaje->setText(mostrado);
  lblMensaje->setAccessibleName(QStringLiteral("Mensaje"));
  auto* lblTipo = new QLabel(QStringLiteral("Tipo: %1 (%2)").arg(tipo, NombreTipo(tipo)), &dlg);
  lblTipo->setObjectName(QStringLiteral("LblTipo"));
  lblTipo->setAccessibleName(QStringLiteral("Tipo de error"));

  // One arg() call with all six values fills the places in a single pass. With chained calls, a
  // "%1" inside the title or the class would be taken for a place to fill. The text uses mostrado,
  // so the details and the label carry the same line breaks.
  const QString detalles =
      QStringLiteral("Programa: %1\nTipo: %2 (%3)\nClase: %4\nFecha: %5\n\n%6")
          .arg(dlg.windowTitle(), tipo, NombreTipo(tipo), conError ? clase : QStringLiteral("-"),
               QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
               mostrado);
  auto* edtDetalles = new QPlainTextEdit(detalles, &dlg);
  edtDetalles->setObjectName(QStringLiteral("EdtDetalles"));
  edtDetalles->setAccessibleName(QStringLiteral("Detalles"));
  edtDetalles->setReadOnly(true);
  edtDetalles->setVisible(false);
  edtDetalles->setMinimumHeight(120);

  auto* btnDetalles = new QPushButton(QStringLiteral("&Detalles >>"), &dlg);
  btnDetalles->setObjectName(QStringLiteral("BtnDetalles"));
  btnDetalles->setCheckable(true);
  auto* btnCopiar = new QPushButton(QStringLiteral("C&opiar"), &dlg);
  btnCopiar->setObjectName(QStringLiteral("BtnCopiar"));
  btnCopiar->setToolTip(QStringLiteral("Copia los detalles del error al portapapeles"));
  auto* btnAceptar = new QPushButton(QStringLiteral("&Aceptar"), &dlg);
  btnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  btnAceptar->setDefault(true);
  // adjustSize() makes the dialog grow when the details appear and shrink again when they are
  // hidden. Without it the window would keep the size it had for the other state.
  QObject::connect(btnDetalles, &QPushButton::toggled, &dlg, [&dlg, edtDetalles](bool on) {
    edtDetalles->setVisible(on);
    dlg.adjustSize();
  });
  // The text is captured by value, so copying gives the full details even while the box that shows
  // them is hidden.
  QObject::connect(btnCopiar, &QPushButton::clicked, &dlg, [detalles] {
    if (QClipboard* c = QApplication::clipboard()) c->setText(detalles);
  });
  QObject::connect(btnAceptar, &QPushButton::clicked, &dlg, &QDialog::accept);

  auto* textos = new QVBoxLayout();
  textos->addWidget(lblMensaje);
  textos->addWidget(lblTipo);
  textos->addStretch();
  auto* arriba = new QHBoxLayout();
  arriba->addWidget(icono);
  arriba->addLayout(textos, 1);
  auto* botones = new QHBoxLayout();
  botones->addWidget(btnDetalles);
  botones->addStretch();
  botones->addWidget(btnCopiar);
  botones->addWidget(btnAceptar);
  auto* raiz = new QVBoxLayout(&dlg);
  raiz->addLayout(arriba);
  raiz->addWidget(edtDetalles);
  raiz->addLayout(botones);
  btnAceptar->setFocus();
  dlg.exec();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PGnMostrarError(uintptr_t hWnd,
                                                                       const char16_t* pTitulo,
                                                                       const char16_t* pTipo,
                                                                       const TGnErrorInfo* pError,
                                                                       int32_t) {
  // Nothing may go back to the window that is reporting an error.
  try {
    const QString titulo = Texto(pTitulo);
    // One capital letter is kept, so "recursos" becomes "R" and compares equal in NombreTipo.
    QString tipo = Texto(pTipo).left(1).toUpper();
    // Without a letter the presence of the error decides: "X" when there is one to show, "G" when
    // there is none. "G" also changes the icon to a warning.
    if (tipo.isEmpty()) tipo = pError ? QStringLiteral("X") : QStringLiteral("G");
    const QString clase = pError ? Texto(pError->Clase) : QString();
    const QString mensaje = pError ? Texto(pError->Mensaje) : QString();
    // Widgets need a QApplication. In a process without one, or with just a QCoreApplication, the
    // error goes to stderr as one record, for example "Title [D] Class: message".
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      std::fprintf(stderr, "%s [%s] %s: %s\n", qPrintable(titulo), qPrintable(tipo),
                   qPrintable(clase), qPrintable(mensaje));
      return;
    }
    Mostrar(hWnd, titulo, tipo, clase, mensaje, pError != nullptr);
  } catch (...) {
  }
}
