#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace orvane {

// What kind of failure an error reports; the window's error handler picks its kind letter from it.
enum class ErrorKind {
  General,         // anything else
  Conversion,      // a text, number or date that does not convert
  Database,        // the database or a dataset refused the operation
  OutOfResources,  // handles, files, sockets
  OutOfMemory,
  InputOutput,  // a file that cannot be created, opened, read, written or renamed
};

// Base of every error the system raises. The message is what the user reads.
class Exception : public std::exception {
 public:
  explicit Exception(QString message, ErrorKind kind = ErrorKind::General);
  ~Exception() override;

  const QString& Message() const { return message_; }
  void SetMessage(const QString& message);
  ErrorKind Kind() const { return kind_; }

  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  ErrorKind kind_;
  QByteArray utf8_;
};

// A value that cannot be converted: bad number or date text, impossible date, bad variant cast.
class ConvertError : public Exception {
 public:
  explicit ConvertError(QString message) : Exception(std::move(message), ErrorKind::Conversion) {}
};

// A database or dataset refused the operation.
class DatabaseError : public Exception {
 public:
  explicit DatabaseError(QString message) : Exception(std::move(message), ErrorKind::Database) {}
};

class OutOfResourcesError : public Exception {
 public:
  explicit OutOfResourcesError(QString message)
      : Exception(std::move(message), ErrorKind::OutOfResources) {}
};

// A file that cannot be created, opened, read, written or renamed; the message names the file and
// says why ("Cannot create file "…". Permission denied").
class InOutError : public Exception {
 public:
  explicit InOutError(QString message) : Exception(std::move(message), ErrorKind::InputOutput) {}
};

// Raised to end an operation quietly (the user cancelled); handlers show nothing for it.
class AbortError : public Exception {
 public:
  AbortError() : Exception(QStringLiteral("Operation aborted")) {}
};

}  // namespace orvane
