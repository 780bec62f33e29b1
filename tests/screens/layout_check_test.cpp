// The layout check finds what a user would see as broken: overlapping controls, cut texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "layout_check.h"
#include "support/gui_application.h"

namespace orvane::screens {
namespace {

TEST(LayoutCheckTest, FindsOverlapsAndClippedTextsButNotCompoundParts) {
  test::EnsureGuiApplication();
  QWidget ventana;
  ventana.resize(400, 300);
  auto* a = new QPushButton(QStringLiteral("Aceptar"), &ventana);
  a->setGeometry(10, 10, 100, 30);
  auto* b = new QPushButton(QStringLiteral("Cancelar"), &ventana);
  b->setGeometry(100, 20, 100, 30);  // over "Aceptar"
  auto* etiqueta = new QLabel(QStringLiteral("Busqueda Incremental"), &ventana);
  etiqueta->setGeometry(10, 100, 40, 20);  // far too narrow
  auto* caja = new QCheckBox(QStringLiteral("Realizar Filtros"), &ventana);
  caja->setGeometry(10, 130, 30, 20);
  auto* combo = new QComboBox(&ventana);  // its own parts overlap it: not a finding
  combo->setEditable(true);
  combo->setGeometry(10, 160, 200, 26);
  auto* tabla = new QTableWidget(3, 2, &ventana);
  tabla->setGeometry(10, 200, 300, 90);
  auto* ordenar = new QPushButton(QStringLiteral("&Ordenar"), &ventana);
  ordenar->setGeometry(250, 100, 140, 30);
  auto* otro = new QCheckBox(QStringLiteral("&Otro"), &ventana);  // the same key as "&Ordenar"
  otro->setGeometry(250, 140, 140, 30);
  auto* oculto = new QPushButton(QStringLiteral("&Oculto"), &ventana);
  oculto->setGeometry(10, 10, 100, 30);
  oculto->hide();
  ventana.show();

  const QStringList problemas = LayoutProblems(&ventana);
  ASSERT_EQ(problemas.size(), 4) << problemas.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(problemas.filter(QStringLiteral("accelerator O")).size(), 1) << "the hidden one aside";
  EXPECT_TRUE(
      problemas.filter(QStringLiteral("overlaps")).value(0).contains(QStringLiteral("Cancelar")));
  EXPECT_EQ(problemas.filter(QStringLiteral("text clipped")).size(), 2);

  // Laid out by a layout, the same controls have room.
  QWidget bien;
  auto* layout = new QVBoxLayout(&bien);
  for (QWidget* w : std::initializer_list<QWidget*>{
           new QPushButton(QStringLiteral("Aceptar")), new QPushButton(QStringLiteral("Cancelar")),
           new QLabel(QStringLiteral("Busqueda Incremental")),
           new QCheckBox(QStringLiteral("Realizar Filtros"))}) {
    layout->addWidget(w);
  }
  bien.show();
  EXPECT_EQ(LayoutProblems(&bien), QStringList());
}

}  // namespace
}  // namespace orvane::screens
