#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::db {
class Connection;
}

// PostgreSQL's client login: the database login that runs every statement of the clients. It has
// rights on the application's tables but none on GN_USUAR, whose password hashes it cannot reach
// however a statement is written; it reads a view of it instead, in a schema first on its search
// path, where PAS_USUA is always null and cannot be changed.
namespace orvane::server {

struct ClientLogin;
struct TableRule;

// The schema of that view.
inline constexpr char kClientSchema[] = "orvane_client";

// The owner's URL with the client login's user and password instead.
QString ClientLoginUrl(const QString& ownerUrl, const ClientLogin& login);

// On an owner's connection, once the tables exist: creates the client login when it is missing
// and the owner may, and its view, and grants it the application's tables and functions but not
// GN_USUAR, and only reading of the read-only tables; makes the rules' row-level policies, keyed
// on the user the server binds each of the login's sessions to (Store). Returns the owner's login
// name. Raises, naming the setting, when it cannot.
QString PrepareClientLogin(db::Connection& owner, const ClientLogin& login,
                           const std::vector<TableRule>& rules);

// Before anything is written on a new database: raises what PrepareClientLogin and the first
// client connection would raise for these settings (no name or an unusable one, a login that is
// missing and that the owner may not create, one that does not open with its password). Answers
// whether the login exists already.
bool CheckClientLoginBeforeWriting(db::Connection& owner, const QString& ownerUrl,
                                   const ClientLogin& login);

// Opens a connection with `open`, raising what a failure means for the settings.
std::unique_ptr<db::Connection> OpenClientConnection(
    const std::function<std::unique_ptr<db::Connection>()>& open, const ClientLogin& login);

// On a client's connection: raises when the login could reach the hashes (it is the owner or a
// member of it, a superuser, may create roles, or has any right on the table) or does not read
// the view.
void CheckClientLogin(db::Connection& client, const ClientLogin& login, const QString& owner);

}  // namespace orvane::server
