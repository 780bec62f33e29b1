#pragma once

// How the process windows and the error library "libQelError.so" talk: the library is loaded by
// name and its PGnMostrarError found by name, so only plain C types cross.

#include <cstdint>

extern "C" {

// What the window tells of an error: its class as the suite names it ("EDatabaseError", …) and
// its message. Null when there is no error object (kind "G").
struct TGnErrorInfo {
  uint32_t Tamano;  // sizeof(TGnErrorInfo), for later fields
  const char16_t* Clase;
  const char16_t* Mensaje;
};

// Shows the error owned by the window of that native handle (0: none): the title, the kind
// letter ("R" resources, "D" database, "C" conversion, "X" other, "G" without an error object),
// the error and a reserved 0. Never raises into the caller.
typedef void (*TPGnMostrarError)(uintptr_t hWnd, const char16_t* pTitulo, const char16_t* pTipo,
                                 const TGnErrorInfo* pError, int32_t pReservado);
}
