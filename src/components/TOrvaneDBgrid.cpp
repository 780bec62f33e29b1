/*
 * Colours cells by record number, focus and column, and turns a right click on a linked title into
 * the start of a program or browser. CrearVinculos fills the parallel lists FCampos and FPaths and
 * switches links on. From then on TitleHovered marks a linked title and TitlePressed hands its
 * field to AbrirVinculo, which gets the filter from FiltroDe and, for a web target, rewrites the
 * parameter block through Decodificar and Codificar. The colour setters store a value and ask for
 * a repaint, where ChooseCellColors reads it.
 */
#include "components/TOrvaneDBgrid.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/shell.h"
#include "platform/ui/application.h"

namespace orvane {

namespace {
constexpr int kDesplazamiento = 37;  // what the web application adds to every character's code
const QString kMarca = QStringLiteral("K=");

// The filter as one argument of a command line: quotes doubled, and backslashes doubled where
// they come before a quote, so that the program reads the text back as it was.
QString ArgumentoEntreComillas(const QString& texto) {
  QString resultado = QStringLiteral("\"");
  // Backslashes are held back until the next character shows whether they must be doubled.
  int barras = 0;
  for (QChar c : texto) {
    if (c == QLatin1Char('\\')) {
      ++barras;
      continue;
    }
    if (c == QLatin1Char('"')) {
      resultado += QString(barras * 2, QLatin1Char('\\')) + QStringLiteral("\"\"");
    } else {
      resultado += QString(barras, QLatin1Char('\\')) + c;
    }
    barras = 0;
  }
  // Trailing backslashes come before the closing quote, so they are doubled too; otherwise the
  // last one would escape that quote.
  resultado += QString(barras * 2, QLatin1Char('\\')) + QLatin1Char('"');
  return resultado;
}
}  // namespace

QColor TOrvaneDBgrid::ColorInfoBk() { return QColor(255, 255, 225); }
QColor TOrvaneDBgrid::ColorInactiveCaption() { return QColor(191, 205, 219); }
QColor TOrvaneDBgrid::ColorScrollBar() { return QColor(200, 200, 200); }

bool TOrvaneDBgrid::ColorFijo(const QColor& color) {
  if (!color.isValid()) return false;
  // rgb() reports full opacity, so alpha plays no part in the match.
  const QRgb rgb = color.rgb();
  return rgb == QColor(0xE9, 0xE9, 0xE9).rgb() || rgb == ColorInactiveCaption().rgb() ||
         rgb == ColorScrollBar().rgb() || rgb == QColor(0x80, 0x80, 0x80).rgb();
}

TOrvaneDBgrid::TOrvaneDBgrid(QWidget* parent)
    : ui::DataGrid(parent),
      FColorA(Qt::white),
      FColorB(ColorInfoBk()),
      FColorF(palette().color(QPalette::Highlight)) {
  SetOption(ui::GridOption::Editing, true);
  SetOption(ui::GridOption::AlwaysShowEditor, true);
  SetOption(ui::GridOption::RowSelect, false);
}

TOrvaneDBgrid::~TOrvaneDBgrid() = default;

void TOrvaneDBgrid::SetColorFilaA(const QColor& color) {
  FColorA = color;
  viewport()->update();
}
void TOrvaneDBgrid::SetColorFilaB(const QColor& color) {
  FColorB = color;
  viewport()->update();
}
void TOrvaneDBgrid::SetColorFoco(const QColor& color) {
  FColorF = color;
  viewport()->update();
}

// A fixed column keeps its colour even in the current row; in the other rows its cell is left as
// the caller filled it.
void TOrvaneDBgrid::ChooseCellColors(ui::GridCell& cell) {
  const QColor propio = cell.Column < Columns().size() ? Columns().at(cell.Column).Color : QColor();
  const bool fijo = ColorFijo(propio);
  if (cell.CurrentRow) {
    if (fijo) {
      cell.Background = propio;
      cell.Foreground = palette().color(QPalette::WindowText);
    } else {
      cell.Background = FColorF;
      cell.Foreground = palette().color(QPalette::HighlightedText);
    }
  } else if (!fijo) {
    // The record being inserted counts as the one after the current position.
    const int recNo = cell.RecNo > 0 ? cell.RecNo : cell.Row + 1;
    // Odd numbers take FColorA: record 3 gets it, while row 3 without a record number counts as 4
    // and gets FColorB.
    cell.Background = recNo % 2 == 1 ? FColorA : FColorB;
  }
}

void TOrvaneDBgrid::CrearVinculos(const QStringList& campos, const Variant& destinos) {
  // One target is needed for each field, counted from zero: two fields need an upper bound of 1.
  // Links are appended, so a second call adds to the earlier ones.
  if (!destinos.IsArray() || destinos.HighBound() != campos.size() - 1) return;
  FVincular = true;
  for (int i = 0; i < campos.size(); ++i) {
    FCampos << campos.at(i);
    FPaths << destinos[i].ToString();
  }
}

void TOrvaneDBgrid::EstablecerColores(bool pBoDefault, QChar pChItem, const Variant& pColor) {
  // fromRgb takes the low byte as blue, so 0x0000FF reads as blue 255 until the swap below makes
  // it red 255.
  const QColor color = QColor::fromRgb(QRgb(pColor.ToInt()) & 0xFFFFFF);
  // Colours arrive as the platform writes them: blue in the high byte, red in the low one.
  const QColor rgb(color.blue(), color.green(), color.red());
  switch (pChItem.toUpper().unicode()) {
    case 'A': FColorA = rgb; break;
    case 'B': FColorB = rgb; break;
    case 'F': FColorF = rgb; break;
    case 'G':
      // With pBoDefault both row colours become the same and the focus colour stays; without it
      // the constructor's three colours return.
      if (pBoDefault) {
        FColorA = FColorB = ColorInfoBk();
      } else {
        FColorA = Qt::white;
        FColorB = ColorInfoBk();
        FColorF = palette().color(QPalette::Highlight);
      }
      break;
    default: break;
  }
  viewport()->update();
}

void TOrvaneDBgrid::CellMoved(const QRect& before, const QRect& after) {
  FRectAnte = before;
  FRectFoco = after;
  FScroll = true;
  viewport()->update();
}

void TOrvaneDBgrid::TitleHovered(int column) {
  if (!FVincular || !isVisible()) return;
  const data::Field* hovered = FieldOf(column);
  for (int c = 0; c < TableModel()->columnCount(); ++c) {
    QFont font = this->font();
    font.setBold(true);
    const data::Field* field = FieldOf(c);
    // field is dereferenced only for the hovered column, where it is the same field as hovered and
    // so not null. The other titles go back to plain black, which clears the mark of the title
    // just left.
    const bool vinculado = c == column && hovered != nullptr &&
                           FCampos.contains(field->FieldName(), Qt::CaseInsensitive);
    font.setUnderline(vinculado);
    SetTitleFont(c, font);
    TableModel()->SetTitleColor(c, vinculado ? QColor(Qt::blue) : QColor(Qt::black));
  }
  horizontalHeader()->viewport()->update();
}

QString TOrvaneDBgrid::FiltroDe(const QString& campo) const {
  data::DataSet* ds = DataSet();
  const data::Field* field = ds != nullptr ? ds->FindField(campo) : nullptr;
  // No dataset, no such field or no text gives an empty filter. Otherwise the result begins with
  // AND and so has to follow another condition: a numeric field CANT holding 5 gives "AND CANT=5".
  if (field == nullptr) return {};
  const QString texto = field->AsString();
  if (texto.isEmpty()) return {};
  if (field->DataType() == data::FieldType::String) {
    return QStringLiteral("AND UPPER(") + field->FieldName() + QStringLiteral(") = UPPER (") +
           texto + QStringLiteral(")");
  }
  return QStringLiteral("AND ") + field->FieldName() + QStringLiteral("=") + texto;
}

// "ABC" is reordered to "ACB" and becomes 102104103. The three-digit width holds for character
// codes up to 962.
QString TOrvaneDBgrid::Codificar(const QString& texto) {
  QString orden;
  for (int i = 0; i < texto.size(); i += 2) orden += texto.at(i);
  for (int i = 1; i < texto.size(); i += 2) orden += texto.at(i);
  QString bloque;
  for (QChar c : orden) {
    bloque += QStringLiteral("%1").arg(int(c.unicode()) + kDesplazamiento, 3, 10, QLatin1Char('0'));
  }
  return bloque;
}

QString TOrvaneDBgrid::Decodificar(const QString& bloque) {
  QString orden;
  for (int i = 0; i + 3 <= bloque.size(); i += 3) {
    orden += QChar(bloque.mid(i, 3).toInt() - kDesplazamiento);
  }
  QString texto(orden.size(), QChar());
  // The even positions fill the first half, which is one longer when the length is odd: for "ACB"
  // it is 2, so the text takes A from 0, B from 2 and C from 1.
  const int pares = int((orden.size() + 1) / 2);
  for (int i = 0; i < orden.size(); ++i) {
    texto[i] = i % 2 == 0 ? orden.at(i / 2) : orden.at(pares + i / 2);
  }
  return texto;
}

void TOrvaneDBgrid::AbrirVinculo(const QString& campo) {
  // The exact name is tried first; a match that differs in case calls the method again with the
  // listed spelling, which is then found at once.
  const int indice = int(FCampos.indexOf(campo));
  if (indice < 0) {
    for (int i = 0; i < FCampos.size(); ++i) {
      if (FCampos.at(i).compare(campo, Qt::CaseInsensitive) == 0) {
        return AbrirVinculo(FCampos.at(i));
      }
    }
    return;
  }
  const QString destino = FPaths.value(indice);
  const QString filtro = FiltroDe(campo);
  if (!destino.toUpper().contains(QStringLiteral("HTTP"))) {
    const QStringList partes =
        rtl::Shell::SplitCommandLine(destino + QLatin1Char(' ') + ArgumentoEntreComillas(filtro));
    if (!partes.isEmpty()) rtl::Shell::Run(partes.first(), partes.mid(1));
    return;
  }
  const int marca = int(destino.indexOf(kMarca));
  // A web target without the marker has no block to rewrite, and nothing is opened.
  if (marca < 0) return;
  QStringList parametros = Decodificar(destino.mid(marca + kMarca.size())).split(QLatin1Char('&'));
  if (parametros.size() >= 3) {
    data::DataSet* ds = DataSet();
    const data::Field* empresa =
        ds != nullptr ? ds->FindField(QStringLiteral("COD_EMPR")) : nullptr;
    const QString codigo = empresa != nullptr ? empresa->AsString()
                                              : QString::number(ui::Application::Instance().Tag());
    // Only the leading digits of the third parameter give way to the company code: with code 7,
    // "12X" becomes "7X". Without leading digits the code is put in front.
    QString& tercero = parametros[2];
    int digitos = 0;
    while (digitos < tercero.size() && tercero.at(digitos).isDigit()) ++digitos;
    tercero = codigo + tercero.mid(digitos);
  }
  QString bloque = parametros.join(QLatin1Char('&'));
  const QString comillas = QLatin1Char('"') + filtro + QLatin1Char('"');
  // Up to five ampersands, the filter becomes a parameter of its own; from six on it is joined to
  // the last parameter by a space.
  bloque +=
      (bloque.count(QLatin1Char('&')) < 6 ? QStringLiteral("&") : QStringLiteral(" ")) + comillas;
  rtl::Shell::Run(QStringLiteral("iexplore.exe"),
                  {destino.left(marca + kMarca.size()) + Codificar(bloque)});
}

void TOrvaneDBgrid::TitlePressed(int column, QMouseEvent* event) {
  if (!FVincular || !isVisible()) return;
  if (event->button() != Qt::RightButton || event->modifiers() != Qt::NoModifier) return;
  const data::Field* field = FieldOf(column);
  if (field == nullptr || !FCampos.contains(field->FieldName(), Qt::CaseInsensitive)) return;
  AbrirVinculo(field->FieldName());
}

}  // namespace orvane
