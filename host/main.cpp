// orvane-menu: the suite's menu program. Logs the user in, lists the programs and opens them in
// tabs, each in the window its module returns.
//   orvane-menu [--server HOST:PORT] [--alias A] [--user U] [--company N]

#include <QApplication>
#include <QCommandLineParser>

#include "MenuOrvane.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvane-menu"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Orvane menu program."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("server"), QStringLiteral("The application server."),
       QStringLiteral("host:port"), QStringLiteral("127.0.0.1:7211")},
      {QStringLiteral("alias"), QStringLiteral("Connection alias."), QStringLiteral("alias"),
       QStringLiteral("ORVANE")},
      {QStringLiteral("user"), QStringLiteral("User code."), QStringLiteral("user")},
      {QStringLiteral("company"), QStringLiteral("Initial company."), QStringLiteral("n"),
       QStringLiteral("1")},
  });
  parser.process(app);

  orvane::menu::Sesion sesion;
  sesion.servidor = parser.value(QStringLiteral("server"));
  sesion.alias = parser.value(QStringLiteral("alias"));
  sesion.usuario = parser.value(QStringLiteral("user"));
  sesion.empresa = parser.value(QStringLiteral("company")).toInt();
  const orvane::menu::ClienteServidor cliente;
  orvane::menu::DlgIngreso ingreso(cliente, sesion);
  if (ingreso.exec() != QDialog::Accepted) return 0;
  orvane::menu::VentanaMenu menu(sesion, cliente.Programas(sesion));
  menu.show();
  return app.exec();
}
