#pragma once

#include <QString>
#include <QStringList>

#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

// The framework's stateless helpers that the developer log, the error log, the remote calls and
// the remote processes share: per-user work files, time stamps, short text helpers, variant
// arrays and the check for the development environment. The dataset helpers have a header of
// their own in this folder.
namespace orvane {

// --- paths and files -------------------------------------------------------------------------

// The per-user folder followed by the sub-path ("\Wrk\", "Tmp/x.err"), cleaned up; with
// pCreate the folder part is created when missing (a failure to create it is ignored).
QString PerUserPath(const QString& pSubPath, bool pCreate);

// Cleans a path: the folder part loses surrounding blanks and every pair of consecutive
// separators becomes one (pairs left to right, so three become two), a folder that started with
// two separators (a network path) keeps them, and the folder ends with a separator; the file
// name part is appended unchanged. Backslashes become "/". A path without a folder part is
// returned as it is.
QString PathCleanUp(const QString& pPath);

// Writes a text file and returns its cleaned full path. With pUnderRoot the file name goes under
// the per-user folder, otherwise a bare file name goes to the per-user "Tmp/" folder and a path
// of the system's maps as Paths::Map does; the folder is created when missing. With pAppend an
// existing file keeps its lines and the content follows them after one empty line. The file is
// written in UTF-8 with a byte-order mark when pUtf8, otherwise in the single-byte code page, with
// CR LF line ends. A file that cannot be written raises InOutError.
QString WriteTextFile(const QString& pContent, const QString& pFileName, bool pAppend,
                      bool pUnderRoot, bool pUtf8);

// Opens an existing file (a path of the system's maps) for the user: in the text editor with
// pWithTextEditor, otherwise with the program associated with it. A missing file is left alone.
void OpenFile(const QString& pPath, bool pWithTextEditor);

// --- texts -----------------------------------------------------------------------------------

// "yyyy-mm-dd", "hh:nn:ss" or both with a blank between; without separators the digits run
// together (14 digits for both).
QString TimeStamp(bool pSeparators, bool pDate, bool pTime);
QString TimeStamp(rtl::DateTime pMoment, bool pSeparators, bool pDate, bool pTime);

// A text longer than pLength cut to pLength, its last three characters becoming dots.
QString CutWithDots(const QString& pText, int pLength);

// The text preceded by pFill up to pLength; a longer text keeps its last pLength characters.
QString LeftPad(const QString& pText, int pLength, QChar pFill);

// The text split at every occurrence of the separator's first character (a blank when the
// separator is empty); blanks and empty pieces belong to the items. An empty text has no items.
QStringList Split(const QString& pText, const QString& pSeparator);

// True when one of the names equals the name, both trimmed, without regard to case.
bool NameInList(const QString& pName, const QStringList& pNames);

// --- variant arrays --------------------------------------------------------------------------

// High bound + 1 of an array; 0 for anything that is not one (unassigned, Null, a single value).
int ElementCount(const Variant& pValue);
bool HasElements(const Variant& pValue);
// Unassigned, Null or cleared.
bool IsBlank(const Variant& pValue);
// An array with bounds 0 to pHighBound, every element unassigned.
Variant NewArray(int pHighBound);
// Same element count, above 0, and equal elements at every index.
bool SameValues(const Variant& pA, const Variant& pB);

// --- environment -----------------------------------------------------------------------------

// True when the module runs under a debugger.
bool InDevelopmentEnvironment();

}  // namespace orvane
