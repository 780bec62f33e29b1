/*
 * Replaces the shell launcher while the object lives, answering lookups from a set of names and
 * recording starts without running anything.
 */
#include "recording_launcher.h"

#include <QFileInfo>

namespace orvane::test {

RecordingLauncher::RecordingLauncher(QStringList installed)
    : installed_(installed.begin(), installed.end()), previous_(rtl::Shell::SetLauncher(this)) {}

RecordingLauncher::~RecordingLauncher() { rtl::Shell::SetLauncher(previous_); }

// A name with a slash is checked on the real disk; a bare one only against installed_.
QString RecordingLauncher::FindProgram(const QString& name) const {
  if (name.contains(QLatin1Char('/'))) {
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? name : QString();
  }
  return installed_.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
}

// Compares file names only, so breaking "viewer" also refuses "/usr/bin/viewer". Refused starts
// are not recorded.
bool RecordingLauncher::Start(const QString& program, const QStringList& arguments) {
  if (broken_.contains(QFileInfo(program).fileName())) return false;
  launches_.push_back({program, arguments});
  return true;
}

}  // namespace orvane::test
