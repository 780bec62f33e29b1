/*
 * A button that opens a modal calendar and turns the pick into text. Click chooses the starting
 * text from the bound field or from FFecha, hands it to the installed factory or to a TOrvaneDate,
 * and stores the answer in FFecha. A real date then goes into the bound field if the dataset's
 * state allows it, and the owner's handler runs last. The word in kUnknown travels through the
 * same text as the date and marks a dismissed calendar, so both classes have to agree on it.
 */
#include "components/TZvFecha.h"

#include <QCalendarWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {
// GetDate returns this when the window is dismissed; Click tests for it before writing to the
// field, and treats it as no date when choosing where to open.
const QString kUnknown = QStringLiteral("Unknown");

TZvFecha::TFabricaCalendario& Fabrica() {
  // One factory shared by all the buttons, created at first use; while it is empty, Click builds
  // the real window.
  static TZvFecha::TFabricaCalendario fabrica;
  return fabrica;
}
}  // namespace

// --- TOrvaneDate --------------------------------------------------------------------------------

TOrvaneDate::TOrvaneDate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OrvaneDate"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground, false);
  setWindowTitle(QStringLiteral("Fecha"));
  resize(220, 228);
  setMinimumSize(220, 228);

  FCerrar = new QPushButton(QStringLiteral("X"), this);
  FCerrar->setObjectName(QStringLiteral("BtnCerrar"));
  FCerrar->setAccessibleName(QStringLiteral("Cerrar"));
  FCerrar->setToolTip(QStringLiteral("Cerrar"));
  FCerrar->setFlat(true);
  // Auto-default off keeps Enter from pressing the close button when it has the focus; Aceptar
  // stays the default.
  FCerrar->setAutoDefault(false);
  FCerrar->setFixedSize(22, 22);
  connect(FCerrar, &QPushButton::clicked, this, &QDialog::reject);

  FCalendario = new QCalendarWidget(this);
  FCalendario->setObjectName(QStringLiteral("MnthClndrOrvane"));
  FCalendario->setAccessibleName(QStringLiteral("Calendario"));
  FCalendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FCalendario->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  // The suite's users read their calendar in Spanish.
  FCalendario->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
  FCalendario->setGridVisible(false);
  // The calendar's own colours, not the desktop theme's: a title band of blue with white text,
  // a white month, silver days of the other months, bold text.
  QFont negrita = FCalendario->font();
  negrita.setBold(true);
  FCalendario->setFont(negrita);
  FCalendario->setStyleSheet(QStringLiteral(
      "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: rgb(47,124,187); }"
      "QCalendarWidget QToolButton { color: white; background: transparent; font-weight: bold; }"
      "QCalendarWidget QAbstractItemView { background-color: white;"
      " selection-background-color: rgb(47,124,187); selection-color: white; }"));
  QTextCharFormat encabezado;
  encabezado.setForeground(palette().color(QPalette::WindowText));
  encabezado.setFontWeight(QFont::Bold);
  FCalendario->setHeaderTextFormat(encabezado);
  for (Qt::DayOfWeek dia : {Qt::Saturday, Qt::Sunday}) {
    QTextCharFormat formato;
    formato.setForeground(palette().color(QPalette::WindowText));
    FCalendario->setWeekdayTextFormat(dia, formato);
  }
  // Double-clicking a day or pressing Enter on it accepts the window just as the button does.
  connect(FCalendario, &QCalendarWidget::activated, this, &QDialog::accept);
  // The days of the months before and after the page shown are silver.
  auto sombrear = [this](int anio, int mes) {
    // A null date clears all date formats. Without this, days silvered as neighbours of one month
    // would stay silver on the page of their own month.
    FCalendario->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat plata;
    plata.setForeground(QColor(192, 192, 192));
    const QDate primero(anio, mes, 1);
    // Days from the start of the week to the 1st. With weeks starting on Monday (1), a month
    // starting on Wednesday (3) gives (3 - 1 + 7) % 7 = 2.
    const int atras = (primero.dayOfWeek() - int(FCalendario->firstDayOfWeek()) + 7) % 7;
    // When the 1st falls in the first column the offset is 0, and the scan starts a whole week
    // earlier to cover a leading row of the previous month.
    const QDate inicio = primero.addDays(-(atras == 0 ? 7 : atras));
    // Six weeks are enough: at most 7 leading days and 31 of the month make 38, which leaves at
    // least 4 days of the next month.
    for (int d = 0; d < 42; ++d) {
      const QDate dia = inicio.addDays(d);
      if (dia.month() != mes) FCalendario->setDateTextFormat(dia, plata);
    }
  };
  connect(FCalendario, &QCalendarWidget::currentPageChanged, this, sombrear);
  // currentPageChanged does not fire for the page already shown, so the first shading is done by
  // hand.
  sombrear(FCalendario->yearShown(), FCalendario->monthShown());

  FAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  FAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  FAceptar->setDefault(true);
  connect(FAceptar, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 10);
  layout->setSpacing(4);
  layout->addWidget(FCerrar, 0, Qt::AlignRight);
  layout->addWidget(FCalendario, 1);
  layout->addWidget(FAceptar, 0, Qt::AlignHCenter);
  setTabOrder(FCalendario, FAceptar);
  setTabOrder(FAceptar, FCerrar);
  // A first outline with radii of 22 and 22.8 at 220 by 228; resizeEvent and showEvent replace it
  // with 8.5.
  Redondear(width() / 10.0, height() / 10.0);
}

void TOrvaneDate::Redondear(qreal radioX, qreal radioY) {
  QPainterPath path;
  path.addRoundedRect(rect(), radioX, radioY);
  // The mask is in fixed pixel coordinates, so it has to be cut again after a size change or the
  // window would be clipped to its old shape.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TOrvaneDate::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Redondear(17 / 2.0, 17 / 2.0);
}

void TOrvaneDate::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QLinearGradient fondo(0, 0, 0, height());
  fondo.setColorAt(0, QColor(232, 241, 250));
  fondo.setColorAt(1, QColor(203, 219, 234));
  painter.fillRect(rect(), fondo);
  painter.setPen(QColor(47, 124, 187));
  // The half-pixel inset keeps the one-pixel line inside the window, and the 8.5 radius follows
  // the mask's corners.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
}

void TOrvaneDate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Redondear(17 / 2.0, 17 / 2.0);
  rtl::DateTime fecha;
  // Runs inside exec and selects the date again from FFechaInicial, so a selection made before
  // showing does not survive unless it came from that text.
  FCalendario->setSelectedDate(rtl::TryStrToDate(FFechaInicial, &fecha) ? rtl::ToQDate(fecha)
                                                                        : QDate::currentDate());
  FCalendario->setFocus();
}

void TOrvaneDate::GetDate(QString& fecha) {
  FFechaInicial = fecha;
  // showEvent reads the initial date; set it at once too, for a window driven without showing.
  rtl::DateTime valor;
  FCalendario->setSelectedDate(rtl::TryStrToDate(fecha, &valor) ? rtl::ToQDate(valor)
                                                                : QDate::currentDate());
  // Aceptar or an activated day accepts; the X button and Escape reject, and the caller's text is
  // then overwritten with the unknown mark.
  if (exec() == QDialog::Accepted) {
    fecha = rtl::DateToStr(rtl::FromQDate(FCalendario->selectedDate()));
  } else {
    fecha = kUnknown;
  }
}

// --- TZvFecha -----------------------------------------------------------------------------------

void TZvFecha::SetFabricaCalendario(TFabricaCalendario fabrica) { Fabrica() = std::move(fabrica); }

TZvFecha::TZvFecha(QWidget* parent)
    : QToolButton(parent), FDataLink(std::make_unique<data::FieldDataLink>()) {
  setIcon(recursos::Glyph(QStringLiteral("Fecha")));
  setIconSize(QSize(20, 20));
  setAutoRaise(true);
  resize(28, 28);
  setFixedSize(28, 28);
  setToolTip(QStringLiteral("Fecha"));
  setAccessibleName(QStringLiteral("Fecha"));
  connect(this, &QAbstractButton::clicked, this, [this] {
    try {
      Click();
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
    }
  });
}

TZvFecha::~TZvFecha() = default;

void TZvFecha::Click() {
  rtl::FormatSettings& settings = rtl::CurrentFormatSettings();
  // This changes the current settings themselves, not a copy, so the format stays in force after
  // the click. It has to come before the dates below are converted to text.
  if (settings.ShortDateFormat.trimmed().isEmpty()) {
    settings.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  }
  data::DataSource* source = FDataLink->DataSource();
  data::Field* field = FDataLink->Field();
  // With a data source the field's text decides and FFecha is ignored; a field that is not found
  // opens the calendar on today.
  QString inicial = source != nullptr ? (field != nullptr ? field->Text() : QString()) : FFecha;
  if (inicial.isEmpty() || inicial == kUnknown) inicial = rtl::DateToStr(rtl::Today());

  QWidget* owner = window();
  if (Fabrica()) {
    // The factory must follow GetDate's convention and return the unknown mark for a dismissed
    // calendar.
    FFecha = Fabrica()(owner, inicial);
  } else {
    TOrvaneDate calendario(owner);
    calendario.GetDate(inicial);
    FFecha = inicial;
  }

  // A dismissed calendar leaves the field alone, although FFecha already holds the unknown mark.
  if (source != nullptr && FFecha != kUnknown && field != nullptr) {
    data::DataSet* ds = source->DataSet();
    if (source->AutoEdit()) {
      ds->Edit();
      field->SetText(FFecha);
    } else if (source->State() == data::DataSetState::Insert) {
      field->SetText(FFecha);
    }
  }
  // Runs after a dismissed calendar too, so a handler has to check Fecha before using it as a
  // date.
  if (FOnClick) FOnClick(this);
}

}  // namespace orvane
