/*
 * Builds an about dialog and refreshes its contents at each show. The constructor creates the
 * labels and the close button; PGn_Acercade then stores names, dates and versions in fields, and
 * the show event runs FormShow, which copies the fields into the labels and adds newly read memory
 * and disk figures. PGn_Acercade has to run before the dialog is shown: values stored while it is
 * visible reach their labels only at the next show.
 */
#include "forms/TFrmGnAcerc.h"

#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/rtl/formatting.h"
#include "resources/Recursos.h"

namespace orvane {

// Takes the second word of lines such as "MemTotal: 16000 kB" as the amount. With 16000 in total
// and 4000 available, the use is 12000 * 100 / 16000 = 75 percent.
TMemoriaSistema LeerMemoriaSistema() {
  TMemoriaSistema m;
  QFile file(QStringLiteral("/proc/meminfo"));
  if (!file.open(QIODevice::ReadOnly)) return m;
  // -1 marks a line that was not found, so a missing MemAvailable is not taken for 0 kB available,
  // which would read as 100 percent in use.
  qint64 total = -1, disponible = -1;
  for (const QByteArray& linea : file.readAll().split('\n')) {
    const QList<QByteArray> partes = linea.simplified().split(' ');
    if (partes.size() < 2) continue;
    if (partes[0] == "MemTotal:") total = partes[1].toLongLong();
    if (partes[0] == "MemAvailable:") disponible = partes[1].toLongLong();
  }
  if (total <= 0) return m;
  m.TotalKB = total;
  // Without a plausible available figure the total is still reported and the percentage stays 0.
  if (disponible >= 0 && disponible <= total) {
    // Multiplies before dividing; dividing the integers first would give 0 for any use below 100
    // percent.
    m.PorcentajeUso = int((total - disponible) * 100 / total);
  }
  return m;
}

// Uses f_bavail, the blocks an ordinary user may still fill, which leaves out those reserved for
// root. For example, 262144 blocks of 4096 bytes give 1024 MB. The product is taken in doubles so
// that it cannot overflow an integer.
double EspacioLibreMB(const QString& folder) {
  struct statvfs s = {};
  if (statvfs(QFile::encodeName(folder).constData(), &s) != 0) return 0;
  return double(s.f_bavail) * double(s.f_frsize) / (1024.0 * 1024.0);
}

QString TextoDerechos(int year) {
  return QStringLiteral("Copyright © 1998-%1 Nexamark. Todos los derechos reservados.").arg(year);
}

namespace {

QLabel* Etiqueta(QWidget* owner, const char* texto) {
  auto* l = new QLabel(QString::fromUtf8(texto), owner);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// The value label borrows its caption's text as accessible name, so a screen reader can say what
// the value means. A null etiqueta skips that link.
QLabel* Valor(QWidget* owner, const char* nombre, QLabel* etiqueta) {
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setWordWrap(true);
  if (etiqueta) {
    etiqueta->setBuddy(l);
    l->setAccessibleName(etiqueta->text());
  }
  return l;
}

}  // namespace

TFrmGnAcerc::TFrmGnAcerc(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmGnAcerc"));
  setWindowTitle(QStringLiteral("Acerca de ORVANE"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(357, 424);

  auto* raiz = new QVBoxLayout(this);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("ImgOrvane"));
  logo->setAccessibleName(QStringLiteral("Orvane"));
  logo->setAlignment(Qt::AlignCenter);
  const QSize natural = recursos::Bitmap(QStringLiteral("LOGO")).size();
  const int alto = 56;
  // Keeps the logo's proportions at a height of 56: a 300 x 100 bitmap becomes 168 wide. An empty
  // bitmap has height 0, so the fixed 180 avoids a division by zero.
  const int ancho = natural.height() > 0 ? natural.width() * alto / natural.height() : 180;
  logo->setPixmap(
      recursos::Bitmap(QStringLiteral("LOGO"), QSize(ancho, alto), devicePixelRatioF()));
  raiz->addWidget(logo);

  auto* grid = new QGridLayout();
  grid->setColumnStretch(1, 1);
  int fila = 0;
  // Adds one caption and value row and returns the value label, which the caller keeps in a member
  // for FormShow to fill. It captures fila by reference, so the order of the calls below is the
  // order of the rows.
  auto agregar = [&](const char* texto, const char* nombre) {
    QLabel* e = Etiqueta(this, texto);
    QLabel* v = Valor(this, nombre, e);
    grid->addWidget(e, fila, 0, Qt::AlignTop);
    grid->addWidget(v, fila, 1);
    ++fila;
    return v;
  };
  LblCaption = agregar("Título:", "LblCaption");
  lblArchivo = agregar("Nombre del Archivo:", "lblArchivo");
  LblFechaCliente = agregar("Fecha Archivo Cliente:", "LblFechaCliente");
  LblFechaServidor = agregar("Fecha Archivo Servidor:", "LblFechaServidor");
  nVersionCliente = agregar("Versión Cliente:", "nVersionCliente");
  nVersionServidor = agregar("Versión Servidor:", "nVersionServidor");
  lblLibre = agregar("Memoria:", "lblLibre");
  LblMemoriaTotal = agregar("Memoria Sistema", "LblMemoriaTotal");
  LblMemoriaUsada = agregar("Memoria Usada", "LblMemoriaUsada");
  raiz->addLayout(grid);

  auto* aviso = new QLabel(
      QStringLiteral("Advertencia: este programa está protegido por las leyes de derechos de autor "
                     "y otros tratados internacionales. La reproducción o distribución no "
                     "autorizada de este programa, o de cualquier parte del mismo, está penada "
                     "por la ley."),
      this);
  aviso->setObjectName(QStringLiteral("LblAdvertencia"));
  aviso->setWordWrap(true);
  raiz->addWidget(aviso);
  auto* ubicacion = new QLabel(QStringLiteral("Nexamark · Bogotá D.C., Colombia"), this);
  ubicacion->setObjectName(QStringLiteral("LblUbicacion"));
  raiz->addWidget(ubicacion);
  LblCprght = new QLabel(this);
  LblCprght->setObjectName(QStringLiteral("LblCprght"));
  LblCprght->setWordWrap(true);
  raiz->addWidget(LblCprght);
  raiz->addStretch();

  OkButton = new QPushButton(QStringLiteral("&Cerrar"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* botones = new QHBoxLayout();
  botones->addStretch();
  botones->addWidget(OkButton);
  botones->addStretch();
  raiz->addLayout(botones);
  // Grows to what the texts ask for, but never starts below the minimum size set above.
  resize(minimumSize().expandedTo(sizeHint()));
}

void TFrmGnAcerc::PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                               const QString& pFechaCliente, const QString& pVersionCliente,
                               const QString& pFechaServidor, const QString& pVersionServidor) {
  FApplicationName = pApplicationName;
  FFileName = pFileName;
  FFechaCliente = pFechaCliente;
  FVersionCliente = pVersionCliente;
  FFechaServidor = pFechaServidor;
  FVersionServidor = pVersionServidor;
  LblCprght->setText(TextoDerechos(QDate::currentDate().year()));
}

void TFrmGnAcerc::FormShow() {
  const TMemoriaSistema memoria = LeerMemoriaSistema();
  LblMemoriaTotal->setText(rtl::FormatFloat(QStringLiteral("#,##0"), double(memoria.TotalKB)) +
                           QStringLiteral(" KB"));
  LblMemoriaUsada->setText(QStringLiteral("%1 %").arg(memoria.PorcentajeUso));
  // Without a file name the running program's own path is shown in lower case, and LblCaption
  // keeps whatever text it had.
  if (!FFileName.isEmpty()) {
    QString titulo = FApplicationName;
    // Only the part after the last hyphen is the title: "Orvane - Cartera" gives "Cartera". A name
    // without a hyphen is used whole.
    const qsizetype guion = titulo.lastIndexOf(QLatin1Char('-'));
    if (guion >= 0) titulo = titulo.mid(guion + 1);
    LblCaption->setText(titulo.trimmed());
    lblArchivo->setText(FFileName);
  } else {
    lblArchivo->setText(QCoreApplication::applicationFilePath().toLower());
  }
  LblFechaCliente->setText(FFechaCliente);
  LblFechaServidor->setText(FFechaServidor);
  nVersionCliente->setText(FVersionCliente);
  nVersionServidor->setText(FVersionServidor);
  // This is free disk space on the file system of the process's current directory, which need not
  // be the one that holds the program.
  lblLibre->setText(rtl::FormatFloat(QStringLiteral("#,#"), EspacioLibreMB(QDir::currentPath())) +
                    QStringLiteral(" MB libres"));
  LblCprght->setText(TextoDerechos(QDate::currentDate().year()));
}

void TFrmGnAcerc::showEvent(QShowEvent* event) {
  // The labels are filled before the base class handles the event, so the dialog does not first
  // appear with old texts.
  FormShow();
  QDialog::showEvent(event);
  // Comes after QDialog::showEvent, which may place the dialog itself; moving earlier could be
  // overridden. Subtracting half the dialog's size turns the screen's centre into a top left
  // corner.
  if (QScreen* pantalla = screen()) move(pantalla->availableGeometry().center() - rect().center());
}

}  // namespace orvane
