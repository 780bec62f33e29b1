#pragma once

#include <QString>

class QCommandLineParser;
class QCoreApplication;

// What every program of the suite does alike with its command line: the same exit codes (0 for
// --help and --version, 2 for a wrong command line), the password asked for without echo, the
// same checks of addresses.
namespace orvane::rtl {

// Parses the application's arguments. --help and --version print and exit with 0; an unknown
// option or a missing value prints the error and a hint to --help and exits with 2.
void ParseCommandLine(QCommandLineParser& parser, const QCoreApplication& app);

// Prints "<program>: <message>" and a hint to --help on standard error and exits with 2.
[[noreturn]] void CommandLineError(const QString& message);

// The first line of standard input, without its line break. On a terminal `prompt` is shown on
// standard error first and the typing is not echoed. Answers false at the end of the input.
bool ReadPasswordLine(QString* password, const QString& prompt = QStringLiteral("Contraseña: "));

// "HOST[:PORT]" as --server takes it: empty when valid, else what is wrong (a port that is not a
// number from 1 to 65535, an empty host).
QString ServerAddressProblem(const QString& address);

// Qt warns on every run when XDG_RUNTIME_DIR is not set (a service, a container, a login without
// a session) and falls back to a folder of its own: this makes that folder quietly, private to
// the user, before the application object exists.
void PrepareRuntimeFolder();

}  // namespace orvane::rtl
