/*
 * Fills an empty database with the demonstration tables and data, and can take them back. InitDemo
 * first checks the database, the client login and the report folders, and only then writes, noting
 * in a DemoInit what there is to reverse. Undo works from that record, whether a failure inside
 * InitDemo calls it or UndoInitDemo does later with the returned value. Both use an owner lease,
 * since tables are created and dropped through it.
 */
#include "demo_init.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "client_login.h"
#include "log.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"
#include "schema/schema.h"
#include "secrets.h"
#include "server_config.h"
#include "store.h"

namespace orvane::server {

namespace {

// The report folders the demo data names, and those of them (and their parents) that do not
// exist yet, deepest first.
QStringList MissingFolders(const QString& dataFolder) {
  QStringList missing;
  for (int company : {1, 2}) {
    QString folder = QDir::cleanPath(
        QDir(dataFolder).absoluteFilePath(QStringLiteral("reportes/empresa%1").arg(company)));
    QStringList chain;
    // The climb ends at the first folder that exists or is already listed, so no path is added
    // twice: once company 1 has added reportes, company 2 adds only reportes/empresa2.
    while (!QFileInfo::exists(folder) && !missing.contains(folder)) {
      chain << folder;
      const QString parent = QFileInfo(folder).absolutePath();
      // A root folder is its own parent; without this the climb would not end when the root itself
      // does not exist.
      if (parent == folder) break;
      folder = parent;
    }
    missing += chain;
  }
  // A parent's path is shorter than its child's, so ordering by length puts children first:
  // /d/reportes/empresa1 (20 characters) comes before /d/reportes (11). RemoveFolders needs this,
  // as rmdir refuses a folder that still holds another.
  std::sort(missing.begin(), missing.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return missing;
}

void CheckFoldersWritable(const QString& dataFolder) {
  QString folder = QDir::cleanPath(QDir(dataFolder).absoluteFilePath(QStringLiteral("reportes")));
  while (!QFileInfo::exists(folder)) folder = QFileInfo(folder).absolutePath();
  const QFileInfo info(folder);
  // The nearest existing ancestor decides, as the missing folders would be created inside it. A
  // plain file standing in the path also ends the search, hence isDir.
  if (!info.isDir() || !info.isWritable()) {
    throw Exception(QStringLiteral("Cannot create the report folders under %1: %2 is not a "
                                   "writable folder (data_dir in the configuration file names "
                                   "another)")
                        .arg(dataFolder, folder));
  }
}

void RemoveFolders(const QStringList& folders) {
  for (const QString& folder : folders) QDir().rmdir(folder);  // only when left empty
}

void Undo(Store& store, db::Connection& db, const DemoInit& init) {
  try {
    // Without done the tables were not completed, so the database is left alone and only the
    // folders are handled.
    if (init.done) {
      const bool pg = store.DriverId() == QLatin1String("PG");
      if (pg) {
        db.ExecuteScript(
            QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(kClientSchema)));
      }
      QStringList tables = schema::TableNames();
      std::reverse(tables.begin(), tables.end());
      for (const QString& table : tables) {
        db.ExecuteScript(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
      }
      if (pg && init.madeClientLogin) {
        // Only a login this start made (its name was checked to be a plain one); its rights go
        // with it.
        db.ExecuteScript(
            QStringLiteral("DROP OWNED BY %1; DROP ROLE IF EXISTS %1").arg(store.ClientUser()));
      }
      qCInfo(lcServer, "the demonstration data of %s was taken back",
             qPrintable(store.RedactedUrl()));
    }
  } catch (const std::exception& e) {
    qCWarning(lcServer, "the demonstration data could not be taken back: %s", e.what());
  }
  // Outside the try, so the folders are still removed when a DROP fails and is logged.
  RemoveFolders(init.madeFolders);
}

}  // namespace

QString DemoDataFolder(const ServerConfig& settings, const QString& databaseUrl) {
  if (!settings.dataFolder.isEmpty()) return QDir(settings.dataFolder).absolutePath();
  if (databaseUrl.startsWith(QLatin1String("sqlite:"))) {
    // Skips the 7 characters of "sqlite:". An in-memory database has no folder and falls through
    // to the per-user one.
    const QString file = databaseUrl.mid(7);
    if (!file.isEmpty() && file != QLatin1String(":memory:")) {
      return QFileInfo(file).absolutePath();
    }
  }
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DemoInit InitDemo(Store& store, const QString& password, const QString& dataFolder, int employees) {
  DemoInit init;
  Store::Lease db = store.AcquireOwner();
  if (!schema::IsEmpty(*db)) {
    throw Exception(QStringLiteral("--init-demo needs an empty database; %1 already has tables")
                        .arg(store.RedactedUrl()));
  }
  // Everything the start needs is checked first: nothing is written for a setting that is wrong.
  init.madeClientLogin = !store.CheckClientsBeforeWriting();
  CheckFoldersWritable(dataFolder);

  // Must be listed before anything is written: a folder created by then would count as existing
  // and be left behind by Undo.
  init.madeFolders = MissingFolders(dataFolder);
  // Tables and data are two transactions: a failure of the second takes the first back.
  try {
    schema::CreateTables(*db);
    // Set between the two steps, so a failure in InsertDemoData makes Undo drop the tables.
    init.done = true;
    schema::DemoOptions demo;
    demo.password = password;
    demo.hashPassword = HashPassword;
    demo.dataFolder = dataFolder;
    if (employees > 0) demo.employees = employees;
    schema::InsertDemoData(*db, demo);
  } catch (...) {
    Undo(store, *db, init);
    // Undo logs its own standard exceptions, so the caller gets the reason of the first failure.
    throw;
  }
  qCInfo(lcServer, "demonstration data created in %s, report folders under %s",
         qPrintable(store.RedactedUrl()), qPrintable(QDir::toNativeSeparators(dataFolder)));
  return init;
}

void UndoInitDemo(Store& store, const DemoInit& init) {
  try {
    Store::Lease db = store.AcquireOwner();
    Undo(store, *db, init);
  } catch (const std::exception& e) {
    qCWarning(lcServer, "the demonstration data could not be taken back: %s", e.what());
  }
}

}  // namespace orvane::server
