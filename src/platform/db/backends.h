#pragma once

#include <QLoggingCategory>
#include <QString>
#include <memory>

// Internal to the database layer: the engines behind Connection::Open().
namespace orvane::db {

class Connection;
struct OpenOptions;

std::unique_ptr<Connection> OpenSqlite(const QString& path);
std::unique_ptr<Connection> OpenPostgres(const QString& url, const OpenOptions& options);

}  // namespace orvane::db

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
