#pragma once

// The exports of the costs module library (libCPelcora.so) that the suite's host program finds
// by name. The forms without W take automation strings (length-prefixed UTF-16, see
// platform/variant/automation_string.h); the W forms plain NUL-terminated UTF-16 texts.

#include <cstdint>

#if defined(ORVANE_CPELCORA_BUILD)
#define ORVANE_CPELCORA_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_CPELCORA_EXPORT
#endif

extern "C" {

// The nine session texts of the host: ignored, protocol, alias, server, user, password, company
// with user type and permissions, criteria, and "version;date". Creates the module's objects and
// answers the native handle of its window (0 when they could not be created; the reason goes to
// the error output). A load while loaded replaces the objects.
ORVANE_CPELCORA_EXPORT uintptr_t QelLoadDll(char16_t* p1, char16_t* p2, char16_t* p3, char16_t* p4,
                                            char16_t* p5, char16_t* p6, char16_t* p7, char16_t* p8,
                                            char16_t* p9);
ORVANE_CPELCORA_EXPORT uintptr_t QelLoadDllW(const char16_t* p1, const char16_t* p2,
                                             const char16_t* p3, const char16_t* p4,
                                             const char16_t* p5, const char16_t* p6,
                                             const char16_t* p7, const char16_t* p8,
                                             const char16_t* p9);
// Closes and frees the window, then the data modules; a second call does nothing.
ORVANE_CPELCORA_EXPORT void QelUnLoadDll();

// The bridge component's identity, in any state. The caller frees each string with
// orvane::automation::FreeString.
ORVANE_CPELCORA_EXPORT char16_t* getServerGuidNet();
ORVANE_CPELCORA_EXPORT char16_t* getServerNameNet();
ORVANE_CPELCORA_EXPORT char16_t* getServerPublicT();
// The same texts, owned by the module and valid while it is loaded.
ORVANE_CPELCORA_EXPORT void getServerGuidNetW(const char16_t** value);
ORVANE_CPELCORA_EXPORT void getServerNameNetW(const char16_t** value);
ORVANE_CPELCORA_EXPORT void getServerPublicTW(const char16_t** value);

// The window's maximum height becomes Alto − 18 (and its maximum width Ancho − 2).
ORVANE_CPELCORA_EXPORT void CambiarAltura(int32_t Alto);
ORVANE_CPELCORA_EXPORT void CambiarTamano(int32_t Alto, int32_t Ancho);
// As CambiarTamano with decimal texts; a text that is not an integer raises
// orvane::ConvertError to the caller.
ORVANE_CPELCORA_EXPORT void CambiarTamanoW(const char16_t* Alto, const char16_t* Ancho);
}
