#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>

#include "platform/ui/data_grid.h"
#include "platform/variant/variant.h"

namespace orvane {

// The suite's data grid: alternate row colours, a highlighted focus row, columns whose fixed
// colours stay, and links on column titles that open a program or a web page filtered by the
// current row's value (right click on the title).
class TOrvaneDBgrid : public ui::DataGrid {
  Q_OBJECT

 public:
  // The colours a column keeps on every row: light grey E9E9E9, the inactive caption's, the
  // scroll bar's and grey 808080.
  static bool ColorFijo(const QColor& color);
  static QColor ColorInfoBk();
  static QColor ColorInactiveCaption();
  static QColor ColorScrollBar();

  explicit TOrvaneDBgrid(QWidget* parent = nullptr);
  ~TOrvaneDBgrid() override;

  const QColor& ColorFilaA() const { return FColorA; }
  void SetColorFilaA(const QColor& color);
  const QColor& ColorFilaB() const { return FColorB; }
  void SetColorFilaB(const QColor& color);
  const QColor& ColorFoco() const { return FColorF; }
  void SetColorFoco(const QColor& color);

  // Links the titles of the named fields to their targets (a program's command line, or a web
  // address carrying "K=" and its parameter block). Lists of different length change nothing.
  void CrearVinculos(const QStringList& campos, const Variant& destinos);
  bool Vincular() const { return FVincular; }
  const QStringList& Campos() const { return FCampos; }
  const QStringList& Paths() const { return FPaths; }
  // "A", "B", "F" set a colour from pColor; "G" restores the defaults.
  void EstablecerColores(bool pBoDefault, QChar pChItem, const Variant& pColor);

  const QRect& RectFoco() const { return FRectFoco; }
  const QRect& RectAnte() const { return FRectAnte; }
  bool Scroll() const { return FScroll; }

  // The filter a title link passes for the current row's value of a field.
  QString FiltroDe(const QString& campo) const;
  // Follows the link of a linked field for the current row (what a right click does).
  void AbrirVinculo(const QString& campo);

  // The link parameter block: each character as a three-digit number of its code plus a fixed
  // offset, the characters at even positions first, then those at odd positions.
  static QString Codificar(const QString& texto);
  static QString Decodificar(const QString& bloque);

  void ChooseCellColors(ui::GridCell& cell) override;

 protected:
  void TitlePressed(int column, QMouseEvent* event) override;
  void TitleHovered(int column) override;
  void CellMoved(const QRect& before, const QRect& after) override;

 private:
  QColor FColorA;
  QColor FColorB;
  QColor FColorF;
  QRect FRectFoco;
  QRect FRectAnte;
  bool FDefaultDrawing = true;
  quint8 FColumnas = 0;
  quint8 FControl = 0;
  bool FScroll = false;
  QStringList FCampos;
  QStringList FPaths;
  bool FVincular = false;
  qint16 gindiceArregloFila = 0;
  Variant ArregloFilas;
  int gTopeFila = 0;
  int gTFilaAnterior = 0;
};

}  // namespace orvane
