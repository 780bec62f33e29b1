#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/data/client_dataset.h"
#include "platform/db/database.h"
#include "remote/VClientDataSet.h"

namespace orvane {

// The general library's direct database connection: the engine ("SQLITE" or "PG"), the server,
// the database and the login, connected on first use. The definition can come from the
// installation's configuration (ReadConfiguration).
class VDatabase : public QObject {
  Q_OBJECT

 public:
  explicit VDatabase(QObject* owner = nullptr);
  ~VDatabase() override;

  // Stored, without further effect.
  const QString& VProgramName() const { return FVProgramName; }
  void SetVProgramName(const QString& value) { FVProgramName = value; }
  bool VTransac() const { return FVTransac; }
  void SetVTransac(bool value) { FVTransac = value; }
  int VIsolationLevel() const { return FVIsolationLevel; }
  void SetVIsolationLevel(int value) { FVIsolationLevel = value; }
  const QString& VUser() const { return FVUser; }
  void SetVUser(const QString& value) { FVUser = value; }
  // The login's password; never read from a file of ours (libpq's password file serves it).
  const QString& VPassword() const { return FVPassword; }
  void SetVPassword(const QString& value) { FVPassword = value; }

  // "SQLITE" or "PG" (letter case does not matter); the other drivers of the suite are refused
  // when connecting.
  const QString& DriverName() const { return FDriverName; }
  void SetDriverName(const QString& value);
  // PostgreSQL's host, with ":port" when it is not the default; unused by SQLite.
  const QString& Server() const { return FServer; }
  void SetServer(const QString& value);
  // The SQLite file (a system path such as C:\Orvane\Datos\orvane.db maps under the root) or
  // PostgreSQL's database.
  const QString& Database() const { return FDatabase; }
  void SetDatabase(const QString& value);
  const QString& UserName() const { return FUserName; }
  void SetUserName(const QString& value);
  // A whole connection URL of the database layer instead of the parts above.
  const QString& ConnectionUrl() const { return FConnectionUrl; }
  void SetConnectionUrl(const QString& url);

  // Section "BaseDatos" of Version/Textos.ini under the installation root: "Motor" (SQLITE or
  // PG), "Servidor", "BaseDatos", "Usuario". False when the file names no engine.
  bool ReadConfiguration();

  bool Connected() const { return FConnection != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // The open connection; connects first when needed. DatabaseError when it cannot.
  db::Connection& Connection();
  // The driver of the open or defined connection, in upper case.
  QString DriverId() const;

  using NotifyEvent = std::function<void(QObject* Sender)>;
  const NotifyEvent& AfterConnect() const { return FAfterConnect; }
  void SetAfterConnect(NotifyEvent handler) { FAfterConnect = std::move(handler); }

  long long ExecSQL(const QString& sql, const db::Params& params = {});
  void StartTransaction() { Connection().Begin(); }
  void Commit() { Connection().Commit(); }
  void Rollback() { Connection().Rollback(); }
  bool InTransaction() const { return FConnection && FConnection->InTransaction(); }

 private:
  QString Url() const;
  void Disconnect();

  QString FVProgramName;
  bool FVTransac = false;
  int FVIsolationLevel = 0;
  QString FVPassword;
  QString FVUser;
  QString FDriverName;
  QString FServer;
  QString FDatabase;
  QString FUserName;
  QString FConnectionUrl;
  NotifyEvent FAfterConnect;
  std::unique_ptr<db::Connection> FConnection;
};

// A query on a VDatabase: the SQL as lines, parameters found in it (":NAME", kept by name when
// the SQL changes), rows opened into the in-memory dataset, statements without rows run by
// ExecSQL. Changes are written to the update table (by default the first table after FROM) by
// its primary key at once, or, with CachedUpdates, collected until ApplyUpdates.
class VQuery : public data::ClientDataSet {
  Q_OBJECT

 public:
  explicit VQuery(QObject* owner = nullptr);
  ~VQuery() override;

  VDatabase* Connection() const { return FConnection; }
  // Closes the query.
  void SetConnection(VDatabase* connection);

  VSQLStrings& SQL() { return *FSQL; }
  const VSQLStrings& SQL() const { return *FSQL; }
  void SetCommandText(const QString& text) override;

  // Runs a statement without rows with the parameters; answers the rows it affected.
  long long ExecSQL();
  long long RowsAffected() const { return FRowsAffected; }

  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool value) { FCachedUpdates = value; }
  bool UpdatesPending() const { return Active() && ChangeCount() > 0; }
  // Takes the applied changes as the query's data (the change log empties).
  void CommitUpdates() { MergeChangeLog(); }
  QString UpdateTableName() const;
  void SetUpdateTableName(const QString& table) { FUpdateTableName = table; }

  void Post() override;

  // Stored, without further effect.
  const QString& VMainTable() const { return FVMainTable; }
  void SetVMainTable(const QString& value) { FVMainTable = value; }
  int Company() const { return FCompany; }
  void SetCompany(int value) { FCompany = value; }
  const QString& Criteria() const { return FCriteria; }
  void SetCriteria(const QString& value) { FCriteria = value; }
  const QString& SortCriteria() const { return FSortCriteria; }
  void SetSortCriteria(const QString& value) { FSortCriteria = value; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool value) { FDebugMode = value; }
  const QString& VProgramName() const { return FVProgramName; }
  void SetVProgramName(const QString& value) { FVProgramName = value; }
  const QString& VUser() const { return FVUser; }
  void SetVUser(const QString& value) { FVUser = value; }
  const QString& OriginalSQL() const { return FOriginalSQL; }
  void SetOriginalSQL(const QString& value) { FOriginalSQL = value; }

 protected:
  void OpenData() override;
  void InternalDelete() override;
  std::vector<data::UpdateError> ApplyDelta(const data::Delta& delta, int maxErrors) override;

 private:
  db::Connection& Db() const;
  std::unique_ptr<db::Query> PrepareWithParams() const;
  void SqlChanged();
  void ApplyNow();

  VDatabase* FConnection = nullptr;
  std::unique_ptr<VSQLStrings> FSQL;
  long long FRowsAffected = -1;
  bool FCachedUpdates = false;
  QString FUpdateTableName;
  QString FVMainTable;
  int FCompany = 0;
  QString FCriteria;
  QString FSortCriteria;
  bool FDebugMode = false;
  QString FVProgramName;
  QString FVUser;
  QString FOriginalSQL;
};

}  // namespace orvane
