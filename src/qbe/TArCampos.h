#pragma once

#include <QList>
#include <QString>

namespace orvane {

// One field offered by the selection button: how conditions name it, its label, its type code
// and the criterion the user typed for it.
struct TArCampos {
  QString lStNombCampo;  // select-list expression, alias.field or the bare field name
  QString lStDescCampo;  // display label
  QString lStTipoCampo;  // "S" string, "D" date, "M" memo, "I" anything else
  QString lStValoCampo;  // criterion, empty when none
};

using TArCamposLista = QList<TArCampos>;

// A remembered criterion, carried from one run of the button to the next.
struct TValorCampo {
  QString VAL_CAMP;
};

}  // namespace orvane
