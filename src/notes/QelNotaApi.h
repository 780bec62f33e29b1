#pragma once

// How the notes window and the print library "libQelNota.so" talk: the library is loaded by
// name and PImprimirNota found by name, so only plain C types cross. The window's connection to
// the application server crosses as a table of functions: the library asks it for rows and gets
// them as XML data packets.

#include <cstdint>

extern "C" {

// A named parameter of a statement: a text, or a whole number.
struct TQelNotaParametro {
  const char16_t* Nombre;
  int32_t EsEntero;  // 0: Texto holds the value; otherwise Entero
  const char16_t* Texto;
  int64_t Entero;
};

// Receives bytes: the data packet (UTF-8 XML) of the rows, or the error text (UTF-8).
typedef void (*TQelNotaRecibir)(void* pDestino, const char* pDatos, int64_t pLargo);

struct TQelNotaServidor {
  uint32_t Tamano;  // sizeof(TQelNotaServidor), for later fields
  void* Contexto;
  // Opens the statement on the named provider. Parameters the statement names and pParametros
  // does not carry take the values the notes dataset holds. 0: the rows' data packet was handed
  // to pRecibir; 1: the error text was.
  int32_t (*Abrir)(void* pContexto, const char16_t* pProveedor, const char16_t* pSql,
                   const TQelNotaParametro* pParametros, int32_t pCantidad,
                   TQelNotaRecibir pRecibir, void* pDestino);
};

// Prints the notes the command text selects (preview, print, PDF): the handle of the
// application's main window (0: none), the connection, and as texts the user, the form name,
// the field name, the topic, the alias and the notes dataset's command text.
typedef void (*TPImprimirNota)(uintptr_t hWnd, const TQelNotaServidor* pServidor,
                               const char16_t* pUsuario, const char16_t* pForma,
                               const char16_t* pCampo, const char16_t* pTema,
                               const char16_t* pAlias, const char16_t* pCommandText);

// The same notes written straight to a PDF file, without a window; 0 when written, otherwise 1
// with the error text handed to pRecibir.
typedef int32_t (*TPExportarNotaPdf)(const TQelNotaServidor* pServidor, const char16_t* pUsuario,
                                     const char16_t* pForma, const char16_t* pCampo,
                                     const char16_t* pTema, const char16_t* pAlias,
                                     const char16_t* pCommandText, const char16_t* pArchivo,
                                     TQelNotaRecibir pRecibir, void* pDestino);
}
