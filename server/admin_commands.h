#pragma once

#include <QByteArray>

class QCommandLineParser;

namespace orvane::db {
class Connection;
}

// The administration of users and their rights, done on the server's computer with
// orvane-appserver: clients' statements only read users, rights and sessions.
namespace orvane::server {

// Adds the options of the commands to the parser.
void AddAdminOptions(QCommandLineParser& parser);
// True when the command line asks for one of them.
bool IsAdminCommand(const QCommandLineParser& parser);
// Runs it on an owner's connection and returns the exit code (2 with a message on standard error
// when refused). Passwords are read from standard input, never from the command line. `secretKey`
// encrypts mailbox passwords.
int RunAdminCommand(const QCommandLineParser& parser, db::Connection& db,
                    const QByteArray& secretKey);

}  // namespace orvane::server
