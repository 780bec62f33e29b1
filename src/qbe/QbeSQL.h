#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "qbe/TArCampos.h"

// The SQL texts of the selection button: the analysis of a dataset's command text, the company
// condition and the join rewrite. Their blanks are part of the contract with the server's SQL.
namespace orvane {

// What the analysis of a command text leaves in the button. The join and alias flags are only
// ever set here; the button clears them when it is initialised.
struct TAnalisisSQL {
  QString GStTabEmpr;   // alias of the first table, or its name when it has none
  QStringList FCampos;  // select-list items, rebuilt only while FExJoin is set
  bool FExJoin = false;
  bool FExAlias = false;
  bool FBoBiEmple = false;
  bool FBoNmContr = false;
};

// Analyses a command text into `estado` (see TAnalisisSQL).
void AnalizarTextoSQL(const QString& texto, TAnalisisSQL& estado);

// How a value of the additional contract and employee criteria is compared.
enum class TComparacion { Texto, Valor, Fecha };

struct TCriterioAdicional {
  const char* Campo;     // the button's field, "FCodCarg"
  const char* Etiqueta;  // the label of the dialog's grid row, UTF-8
  const char* Tabla;
  const char* Columna;
  TComparacion Comparacion;
};

constexpr int kCantCriteriosAdicionales = 28;
// Values 0-19 belong to the contracts table, 20-27 to the employees table.
constexpr int kPrimerCriterioEmpleado = 20;
extern const std::array<TCriterioAdicional, kCantCriteriosAdicionales> kCriteriosAdicionales;

// The 28 values of the additional criteria, indexable in the order of kCriteriosAdicionales.
struct TValoresAdicionales {
  QString FCodCarg, FCodCcos, FCodCenp, FCodArea, FCodGpro, FCodTnom, FTipCont, FTipSala, FForPago,
      FCodArbo, FIdeArbo, FCodNiv1, FCodNiv2, FCodNiv3, FCodNiv4, FCodNiv5, FCodNiv6, FCodNiv7,
      FRmtNive, FFecCont;
  QString FNomEmpl, FApeEmpl, FTipDocu, FCodInte, FSexEmpl, FNaciona, FFecNaci, FEstCivi;

  QString& operator[](int i);
  const QString& operator[](int i) const;
  // True when some value in [desde, hasta) is not blank.
  bool AlgunoEntre(int desde, int hasta) const;
  void Limpiar(int desde, int hasta);
};

// Text quoted for SQL: apostrophes doubled, enclosed in apostrophes.
QString CitarSQL(const QString& texto);

// True when an upper-cased date criterion still holds part of its mask ("DD/", "/YYYY", …) for the
// given date separator.
bool TieneMascaraFecha(const QString& textoMayusculas, QChar separador);

// True when the field list names a contract number: the dataset lists contracts.
bool TieneNroCont(const TArCamposLista& campos);

// Appends to `condicion` the comparison of column `c` of table `t` with the value `v`.
void AgregarCondicion(const QString& t, QString& condicion, const QString& c, const QString& v);

// True when the company code asks for a company condition (neither blank nor "0").
bool HayEmpresa(const QString& codEmpr);

// The company condition that the plain rewrite appends; empty when there is no company.
QString CondicionEmpresa(const QString& codEmpr, int tag, const TAnalisisSQL& analisis);

// Everything the join rewrite reads of the button.
struct TEntradaJoin {
  QString SQLOrig;     // the captured command text
  QString GStTabEmpr;  // qualifier of the first table
  QString FCodEmpr;
  bool FBoFiltroAdicionalContr = false;
  bool FBoFiltroAdicionalEmple = false;
  TValoresAdicionales Valores;
  QString FStValorIndicador;  // status letters
  TArCamposLista Campos;
  bool TieneCampoCodEmpr = false;  // the dataset has a COD_EMPR field
  QString Consulta;                // the dialog's criteria text
};

// The command text that joins contracts and employees to the first table and keeps the rows of
// that table. Throws when there is no table to join to or the company code is not a number.
QString ArmarSQLJoin(const TEntradaJoin& entrada);

}  // namespace orvane
