#pragma once

#include <QString>
#include <QStringList>

// The system's shell calls on this platform: opening a document with its associated program,
// starting a program with arguments (never through a command interpreter), opening a web
// address. The system names three programs of its own platform, which stand here for the
// desktop's: "excel.exe" the spreadsheet program, "notepad.exe" the text editor, "iexplore.exe"
// the web browser.
namespace orvane::rtl {

// How programs are found and started; tests install one that records instead of starting.
class ShellLauncher {
 public:
  virtual ~ShellLauncher();
  // The full path of a program on the PATH (or given with a folder), or empty.
  virtual QString FindProgram(const QString& name) const;
  // Starts the program detached from this process; false when it could not be started.
  virtual bool Start(const QString& program, const QStringList& arguments);
};

class Shell {
 public:
  // Results as the system's shell numbers them: above 32 when the program started.
  static constexpr int kStarted = 42;
  static constexpr int kFileNotFound = 2;    // no such document, or the program is not installed
  static constexpr int kAccessDenied = 5;    // the program exists but could not be started
  static constexpr int kNoAssociation = 31;  // no program opens documents on this desktop

  // Opens an existing document with the program the desktop associates with it.
  static int Open(const QString& path);
  // Starts a program with its arguments, each passed as it is. The system's program names map
  // to the desktop's programs; other names are looked up on the PATH.
  static int Run(const QString& program, const QStringList& arguments);
  // Opens a web address in the desktop's browser.
  static int OpenUrl(const QString& url);
  // The system's "open" of a file with a parameter text: a program (by the system's name, on the
  // PATH, or an executable file) runs with the parameters split as the system splits a command
  // line; a web address opens in the browser; any other file opens with its associated program.
  static int Execute(const QString& file, const QString& parameters = QString());

  // Splits a command line as the system's programs read it: blanks separate arguments, double
  // quotes group, "" inside quotes is a quote, backslashes are literal except before a quote.
  static QStringList SplitCommandLine(const QString& parameters);

  // Installs a launcher (not owned) and returns the previous one; nullptr restores the default.
  static ShellLauncher* SetLauncher(ShellLauncher* launcher);
};

}  // namespace orvane::rtl
