/*
 * Starts programs and opens documents by way of a replaceable launcher, which finds a program and
 * then starts it. Requests for the system's three known program names go through a preference list
 * of desktop programs, where the first one found is used; other names are mapped to a path and
 * looked up. Execute sits on top: it sorts its input into web address, document or program, and
 * passes it on to OpenUrl, Open or Run. Results are the shell's numbers, not exceptions.
 */
#include "platform/rtl/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/rtl/paths.h"

namespace orvane::rtl {

ShellLauncher::~ShellLauncher() = default;

QString ShellLauncher::FindProgram(const QString& name) const {
  // A name with a slash is checked as that very file, relative ones against the current folder;
  // only a bare name is searched for on the PATH.
  if (name.contains(QLatin1Char('/'))) {
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(name);
}

bool ShellLauncher::Start(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

namespace {

ShellLauncher* DefaultLauncher() {
  static ShellLauncher launcher;
  return &launcher;
}

// Returns a reference to the pointer itself, so that SetLauncher can assign through it.
ShellLauncher*& CurrentLauncher() {
  static ShellLauncher* launcher = DefaultLauncher();
  return launcher;
}

struct Candidate {
  const char* program;
  const char* firstArgument;  // nullptr for none
};

// The desktop's programs for the system's ones, in order of preference. The editor and the
// browser fall back to the desktop's opener, which always has a text editor and a browser; the
// spreadsheet program does not, so that its absence is reported.
const Candidate kSpreadsheet[] = {
    {"localc", nullptr},
    {"libreoffice", "--calc"},
    {"soffice", "--calc"},
    {"gnumeric", nullptr},
    {"onlyoffice-desktopeditors", nullptr},
    {"et", nullptr},
};
const Candidate kTextEditor[] = {
    {"gnome-text-editor", nullptr},
    {"gedit", nullptr},
    {"kate", nullptr},
    {"kwrite", nullptr},
    {"mousepad", nullptr},
    {"xed", nullptr},
    {"pluma", nullptr},
    {"featherpad", nullptr},
    {"leafpad", nullptr},
    {"xdg-open", nullptr},
};
const Candidate kBrowser[] = {
    {"x-www-browser", nullptr}, {"firefox", nullptr},       {"firefox-esr", nullptr},
    {"chromium", nullptr},      {"google-chrome", nullptr}, {"xdg-open", nullptr},
};
const Candidate kOpener[] = {{"xdg-open", nullptr}, {"gio", "open"}};

template <size_t N>
int StartFirst(const Candidate (&candidates)[N], const QStringList& arguments, int missing) {
  ShellLauncher* launcher = CurrentLauncher();
  for (const Candidate& c : candidates) {
    const QString path = launcher->FindProgram(QString::fromLatin1(c.program));
    if (path.isEmpty()) continue;
    QStringList args;
    if (c.firstArgument) args << QString::fromLatin1(c.firstArgument);
    args << arguments;
    // The first program found settles the result: if it fails to start, later candidates are not
    // tried. With localc absent and libreoffice present, the argument "a.csv" becomes "--calc"
    // "a.csv".
    return launcher->Start(path, args) ? Shell::kStarted : Shell::kAccessDenied;
  }
  return missing;
}

bool IsWebAddress(const QString& text) {
  return text.contains(QLatin1String("://")) ||
         text.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ||
         text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

}  // namespace

// The launcher is kept as a bare pointer, so it must outlive its use here. Passing the returned
// pointer back in restores the earlier state.
ShellLauncher* Shell::SetLauncher(ShellLauncher* launcher) {
  ShellLauncher* previous = CurrentLauncher();
  CurrentLauncher() = launcher ? launcher : DefaultLauncher();
  return previous;
}

int Shell::Open(const QString& path) {
  // Checked before looking for an opener, so that a missing document and a missing opener give
  // different results.
  if (!QFileInfo::exists(path)) return kFileNotFound;
  return StartFirst(kOpener, {path}, kNoAssociation);
}

int Shell::Run(const QString& program, const QStringList& arguments) {
  // Separators are converted first, since QFileInfo would otherwise take a whole backslash path as
  // the file name here. "C:\Office\EXCEL.EXE" gives "EXCEL.EXE", which then matches in any letter
  // case.
  const QString name = QFileInfo(Paths::Native(program)).fileName();
  if (name.compare(QLatin1String("excel.exe"), Qt::CaseInsensitive) == 0) {
    return StartFirst(kSpreadsheet, arguments, kFileNotFound);
  }
  if (name.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0) {
    return StartFirst(kTextEditor, arguments, kFileNotFound);
  }
  if (name.compare(QLatin1String("iexplore.exe"), Qt::CaseInsensitive) == 0) {
    return StartFirst(kBrowser, arguments, kFileNotFound);
  }
  ShellLauncher* launcher = CurrentLauncher();
  QString path = launcher->FindProgram(Paths::Map(program));
  // A program not found under its given name is tried again without folder and extension:
  // "C:\Tools\pack.exe" is looked up as "pack".
  if (path.isEmpty() && name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
    path = launcher->FindProgram(name.chopped(4));
  }
  if (path.isEmpty()) return kFileNotFound;
  return launcher->Start(path, arguments) ? kStarted : kAccessDenied;
}

int Shell::OpenUrl(const QString& url) { return Run(QStringLiteral("iexplore.exe"), {url}); }

int Shell::Execute(const QString& file, const QString& parameters) {
  if (IsWebAddress(file)) return OpenUrl(file);
  const QString name = QFileInfo(Paths::Native(file)).fileName();
  // The three names are kept away from the document branch below, so that Run can replace them
  // even if a file of that name lies at the mapped path.
  const bool systemProgram = name.compare(QLatin1String("excel.exe"), Qt::CaseInsensitive) == 0 ||
                             name.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0 ||
                             name.compare(QLatin1String("iexplore.exe"), Qt::CaseInsensitive) == 0;
  const QString path = Paths::Map(file);
  const QFileInfo info(path);
  // Open takes the mapped path because it does no mapping itself, while Run below gets the
  // original text and maps it. Folders and names that match no file also go to Run.
  if (!systemProgram && info.isFile() && !info.isExecutable()) return Open(path);
  return Run(file, SplitCommandLine(parameters));
}

QStringList Shell::SplitCommandLine(const QString& parameters) {
  QStringList out;
  QString current;
  bool inArgument = false, quoted = false;
  const qsizetype n = parameters.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = parameters.at(i);
    if (c == QLatin1Char('\\')) {
      qsizetype slashes = 0;
      // Takes the whole run of backslashes at once, because their meaning depends on what follows.
      // Afterwards i is on the first character behind the run.
      while (i < n && parameters.at(i) == QLatin1Char('\\')) {
        ++slashes;
        ++i;
      }
      if (i < n && parameters.at(i) == QLatin1Char('"')) {
        // 2n backslashes and a quote: n backslashes, the quote still groups; 2n+1: a literal quote.
        current += QString(slashes / 2, QLatin1Char('\\'));
        // With an odd count the quote is used up here, and the loop's own step moves past it. With
        // an even count i goes back by one, so that the next round meets the quote as a grouping
        // one. Three backslashes and a quote give one backslash and a literal quote.
        if (slashes % 2) {
          current += QLatin1Char('"');
        } else {
          --i;
        }
      } else {
        current += QString(slashes, QLatin1Char('\\'));
        --i;
      }
      inArgument = true;
    } else if (c == QLatin1Char('"')) {
      // The doubled quote adds one quote and leaves the grouping open, so "a""b" is the single
      // argument a"b.
      if (quoted && i + 1 < n && parameters.at(i + 1) == QLatin1Char('"')) {
        current += QLatin1Char('"');
        ++i;
      } else {
        quoted = !quoted;
      }
      // Set even when no character was added, so that an empty pair of quotes yields an empty
      // argument instead of vanishing.
      inArgument = true;
    } else if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !quoted) {
      if (inArgument) out << current;
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // The last argument has no blank behind it to end it; one whose quote is never closed is also
  // added here.
  if (inArgument) out << current;
  return out;
}

}  // namespace orvane::rtl
