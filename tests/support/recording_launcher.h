#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/rtl/shell.h"

namespace orvane::test {

// A shell launcher that starts nothing: it knows a given set of installed programs and records
// every start. Installed for the life of the object.
class RecordingLauncher : public rtl::ShellLauncher {
 public:
  struct Launch {
    QString program;
    QStringList arguments;
  };

  explicit RecordingLauncher(QStringList installed = {});
  ~RecordingLauncher() override;

  QString FindProgram(const QString& name) const override;
  bool Start(const QString& program, const QStringList& arguments) override;

  void Install(const QString& program) { installed_.insert(program); }
  // Programs that are found but refuse to start.
  void Break(const QString& program) { broken_.insert(program); }
  const std::vector<Launch>& Launches() const { return launches_; }

 private:
  QSet<QString> installed_;
  QSet<QString> broken_;
  std::vector<Launch> launches_;
  rtl::ShellLauncher* previous_;
};

}  // namespace orvane::test
