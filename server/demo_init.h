#pragma once

#include <QString>
#include <QStringList>

namespace orvane::server {

class Store;
struct ServerConfig;

// What --init-demo made, so that a start that fails afterwards can take it back.
struct DemoInit {
  bool done = false;
  bool madeClientLogin = false;
  QStringList madeFolders;  // deepest first
};

// The folder the demo companies' report folders go under: data_dir, else the folder of an SQLite
// database file, else the server's own per-user data folder; never the working folder, which
// depends on where the server happened to be started.
QString DemoDataFolder(const ServerConfig& settings, const QString& databaseUrl);

// Creates the tables and the demonstration data in an empty database, after checking everything
// the start needs (the client login, the report folders): a refusal writes nothing, and a failure
// on the way leaves the database as it was. Raises orvane::Exception with the reason.
// employees: of company 1; 0 keeps the demo's usual size.
DemoInit InitDemo(Store& store, const QString& password, const QString& dataFolder,
                  int employees = 0);

// Takes back what InitDemo made when the rest of the start failed. Never raises.
void UndoInitDemo(Store& store, const DemoInit& init);

}  // namespace orvane::server
