/*
 * Inspects the widget tree of a window and returns one readable line per layout problem. A first
 * pass over the descendants skips hidden widgets and the inner parts of compound ones, measures
 * texts against the space they have, and collects each remaining control with the rectangle of it
 * that its ancestors leave visible. Two further passes use only that collected list: one looks for
 * repeated accelerators, the other compares the rectangles pair by pair. Geometry is read as it
 * stands, so the window must already be laid out when the check runs.
 */
#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

namespace orvane::screens {

namespace {

// Widgets made of parts of their own: their parts are not controls of the window.
bool Compuesto(const QWidget* w) {
  // qobject_cast also accepts subclasses, so a QTableWidget matches as a QAbstractItemView.
  // Without this test the line edit inside an editable combo box would be reported as overlapping
  // the combo.
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QTabBar*>(w);
}

// Group boxes are left out on purpose of this set: they are meant to surround other controls, so
// they take no part in the overlap pass and only their titles are measured.
bool EsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || Compuesto(w);
}

// Identifies a widget in a message by object name, then accessible name, then the first 30
// characters of its text, as in QPushButton 'Cancelar'.
QString Nombre(const QWidget* w) {
  QString texto;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) texto = b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) texto = l->text();
  const QString nombre = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
  return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()),
                                       nombre.isEmpty() ? texto.left(30) : nombre);
}

QString SinAcelerador(QString texto) {
  // The escaped "&&" is parked as \x01 so that removing the single marks does not eat it:
  // "&Ordenar" becomes "Ordenar" and "A && B" becomes "A & B".
  texto.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  texto.remove(QLatin1Char('&'));
  texto.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return texto;
}

// The width the text of a control needs inside it, and the width it has.
bool TextoRecortado(const QWidget* w, QString* detalle) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty() || label->pixmap().isNull() == false) return false;
    // Rich text is not measured, because its tags would count as visible characters.
    const QString texto = label->textFormat() == Qt::RichText ? QString() : label->text();
    if (texto.isEmpty()) return false;
    const QRect espacio = label->contentsRect();
    if (label->wordWrap()) {
      // A wrapping label adapts to its width, so only the height it needs at that width can fall
      // short; one pixel of difference is tolerated.
      const int alto = label->heightForWidth(label->width());
      if (alto > label->height() + 1) {
        *detalle = QStringLiteral("needs %1 px of height, has %2").arg(alto).arg(label->height());
        return true;
      }
      return false;
    }
    int ancho = 0, lineas = 0;
    // Without wrapping, the widest line decides the width and the number of lines decides the
    // height.
    for (const QString& linea : SinAcelerador(texto).split(QLatin1Char('\n'))) {
      ancho = std::max(ancho, fm.horizontalAdvance(linea));
      ++lineas;
    }
    if (ancho > espacio.width() || lineas * fm.height() > espacio.height() + 1) {
      *detalle = QStringLiteral("text %1×%2 px in %3×%4")
                     .arg(ancho)
                     .arg(lineas * fm.height())
                     .arg(espacio.width())
                     .arg(espacio.height());
      return true;
    }
    return false;
  }
  if (auto* boton = qobject_cast<const QAbstractButton*>(w)) {
    const QString texto = SinAcelerador(boton->text());
    if (texto.isEmpty()) return false;
    int necesario = 0;
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
        qobject_cast<const QToolButton*>(w)) {
      // The size hint already includes the indicator or tool button frame beside the text.
      necesario = boton->sizeHint().width();
    } else {
      QStyleOptionButton opcion;
      opcion.initFrom(boton);
      opcion.text = texto;
      const int icono = boton->icon().isNull() ? 0 : boton->iconSize().width() + 4;
      const QSize contenido(fm.horizontalAdvance(texto) + icono, fm.height());
      // The frame and margins the style draws around the text, without its minimum width.
      const QSize conMarco =
          w->style()->sizeFromContents(QStyle::CT_PushButton, &opcion, contenido, w);
      // Takes the smaller of the style's width and the content plus 12 px, so generous style
      // padding alone is not reported. For a 50 px text without icon and a style width of 74, the
      // button needs min(74, 62) = 62 px.
      necesario = std::min(conMarco.width(), contenido.width() + 12);
    }
    if (necesario > boton->width() || fm.height() > boton->height()) {
      *detalle = QStringLiteral("needs %1 px, has %2×%3")
                     .arg(necesario)
                     .arg(boton->width())
                     .arg(boton->height());
      return true;
    }
    return false;
  }
  if (auto* grupo = qobject_cast<const QGroupBox*>(w)) {
    const int necesario = fm.horizontalAdvance(SinAcelerador(grupo->title())) + 16;
    if (!grupo->title().isEmpty() && necesario > grupo->width()) {
      *detalle = QStringLiteral("title needs %1 px, has %2").arg(necesario).arg(grupo->width());
      return true;
    }
  }
  return false;
}

// The letter after a single "&", upper-cased; null without one.
QChar Acelerador(const QString& texto) {
  // Stopping one short of the end means a trailing "&" has no letter to mark. An "&&" is skipped
  // as a pair, so "A && &b" gives B; upper-casing makes "&o" and "&O" collide.
  for (int i = 0; i + 1 < texto.size(); ++i) {
    if (texto.at(i) != QLatin1Char('&')) continue;
    if (texto.at(i + 1) == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return texto.at(i + 1).toUpper();
  }
  return {};
}

}  // namespace

QStringList LayoutProblems(QWidget* window) {
  QStringList problemas;
  struct Control {
    QWidget* widget;
    QRect rect;
  };
  std::vector<Control> controles;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // isVisibleTo drops widgets hidden explicitly or through a parent, such as those on tab pages
    // not in front. Child windows are dropped because they have a place of their own on the
    // screen.
    if (!w->isVisibleTo(window) || w->isWindow()) continue;
    // Parts of a compound widget are its own business.
    bool parte = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      if (Compuesto(p)) parte = true;
    }
    if (parte) continue;
    QString detalle;
    if ((EsControl(w) || qobject_cast<QGroupBox*>(w)) && TextoRecortado(w, &detalle)) {
      problemas << QStringLiteral("%1: text clipped (%2)").arg(Nombre(w), detalle);
    }
    if (!EsControl(w)) continue;
    // Outside the visible part of a scroll area or page, a control is not on the screen.
    QRect rect(w->mapTo(window, QPoint(0, 0)), w->size());
    bool fuera = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      const QRect visible(p->mapTo(window, QPoint(0, 0)), p->size());
      if (!visible.intersects(rect)) fuera = true;
      // Clipping to each ancestor in turn keeps only the visible pixels: a control covering x 180
      // to 259 in a page 200 px wide is kept as 180 to 199.
      rect = rect.intersected(visible);
    }
    if (!fuera && !rect.isEmpty()) controles.push_back({w, rect});
  }
  // Two visible controls with the same accelerator: the key reaches only one of them.
  QHash<QChar, QWidget*> aceleradores;
  for (const Control& c : controles) {
    QString texto;
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) texto = b->text();
    // A label's "&" acts as a shortcut only when the label has a buddy to receive the focus.
    if (auto* l = qobject_cast<QLabel*>(c.widget); l != nullptr && l->buddy() != nullptr) {
      texto = l->text();
    }
    const QChar letra = Acelerador(texto);
    if (letra.isNull()) continue;
    // The first control keeps the letter, so three controls sharing it give two lines, both naming
    // the first.
    if (QWidget* otro = aceleradores.value(letra)) {
      problemas << QStringLiteral("%1 and %2 share the accelerator %3")
                       .arg(Nombre(otro), Nombre(c.widget), QString(letra));
    } else {
      aceleradores.insert(letra, c.widget);
    }
  }
  for (size_t i = 0; i < controles.size(); ++i) {
    // Starting at i + 1 compares each pair once. Buttons at (10,10) and (100,20), both 100×30,
    // share x 100 to 109 and y 20 to 39, reported as 10×20 px.
    for (size_t j = i + 1; j < controles.size(); ++j) {
      QWidget* a = controles[i].widget;
      QWidget* b = controles[j].widget;
      // A control nested in another lies over it by design.
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect comun = controles[i].rect.intersected(controles[j].rect);
      if (!comun.isEmpty()) {
        problemas << QStringLiteral("%1 overlaps %2 (%3×%4 px)")
                         .arg(Nombre(a), Nombre(b))
                         .arg(comun.width())
                         .arg(comun.height());
      }
    }
  }
  return problemas;
}

}  // namespace orvane::screens
