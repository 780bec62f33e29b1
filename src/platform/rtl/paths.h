#pragma once

#include <QString>

// Where the system's folders are on this platform.
namespace orvane::rtl {

class Paths {
 public:
  // The installation root, the system's "C:\Orvane\": the folder set by SetRoot, else the
  // environment's ORVANE_ROOT, else /opt/orvane/. Always ends with "/".
  static QString Root();
  // Tests and tools point the root elsewhere; an empty folder goes back to the default.
  static void SetRoot(const QString& folder);

  // The per-user folder, the system's "<local application data>\Nexamark\Orvane\": the desktop's
  // per-user data folder (XDG data home, ~/.local/share) followed by "Nexamark/Orvane/".
  static QString UserFolder();
  // Tests point the per-user data folder elsewhere; empty goes back to the desktop's.
  static void SetUserDataFolder(const QString& folder);

  // A path as the system writes it, on this platform: "C:\Orvane\…" (any letter case, either
  // slash) goes under Root(), backslashes become "/", and each part that names no existing entry
  // takes the name of an existing entry that differs only in letter case, so that
  // "c:\orvane\version\textos.ini" finds Version/Textos.ini. Other paths keep their text but
  // for the separators.
  static QString Map(const QString& systemPath);

  // Backslashes to "/" (the system's separator to this platform's), nothing else.
  static QString Native(const QString& systemPath);
};

}  // namespace orvane::rtl
