/*
 * Keeps a tool button's icon in step with whether notes exist, and opens the notes form when it is
 * pressed. SetDataSet chains the button into the dataset's scroll and post events, and both lead
 * to Refrescar, which looks up notes for the field's current value. A press goes through Click,
 * which shows the form and then repeats the lookup. Both paths finish in SetImagen.
 */
#include "notes/TZNotas.h"

#include "notes/TFrmNotas.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "resources/Recursos.h"

namespace orvane {

// State shared by the two dataset hooks and the button. It holds the handlers that were installed
// before the hooks, so they can still be run once the button is gone.
struct TZNotas::Enganche {
  QPointer<TZNotas> boton;
  data::DataSetNotifyEvent FDataSetAfterScroll;
  data::DataSetNotifyEvent FDataSetAfterPost;
};

TZNotas::TZNotas(QWidget* owner) : QToolButton(owner) {
  setAutoRaise(true);
  setFixedSize(28, 28);
  setIconSize(QSize(22, 22));
  setAccessibleName(QStringLiteral("Notas"));
  SetImagen(QStringLiteral("NOTAS"));
  // Click can throw, for instance when FCampo is set without a dataset. Exceptions must not pass
  // through Qt's signal delivery, so they are handed to the application here. Code that calls
  // Click directly receives them itself.
  connect(this, &QToolButton::clicked, this, [this] {
    try {
      Click();
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
    }
  });
}

data::DataSet* TZNotas::DataSet() const { return FDataSet.data(); }

// The hooks own a share of the Enganche and may outlive the button, so the pointer is cleared
// before the base destructors run.
TZNotas::~TZNotas() {
  if (FEnganche) FEnganche->boton = nullptr;
}

void TZNotas::SetImagen(const QString& nombre) {
  FImagen = nombre;
  setIcon(recursos::Glyph(nombre));
  // Any name other than "NOTASB" is described as having no notes.
  setAccessibleDescription(nombre == u"NOTASB" ? QStringLiteral("Hay notas")
                                               : QStringLiteral("Sin notas"));
  update();
}

void TZNotas::SetDataSet(data::DataSet* dataSet) {
  // Attaching again to the same dataset would wrap the button's own hooks in a second layer and
  // refresh twice per event.
  if (dataSet == FDataSet) return;
  if (FEnganche) FEnganche->boton = nullptr;  // the hooks left behind only pass the call on
  FEnganche.reset();
  FDataSet = dataSet;
  if (!dataSet) return;
  auto enganche = std::make_shared<Enganche>();
  enganche->boton = this;
  // The old handlers must be read before the setters below replace them; read afterwards, each
  // hook would call itself without end.
  enganche->FDataSetAfterScroll = dataSet->AfterScroll();
  enganche->FDataSetAfterPost = dataSet->AfterPost();
  dataSet->SetAfterScroll([enganche](data::DataSet* ds) {
    if (enganche->FDataSetAfterScroll) enganche->FDataSetAfterScroll(ds);
    if (enganche->boton) enganche->boton->Refrescar(ds);
  });
  dataSet->SetAfterPost([enganche](data::DataSet* ds) {
    if (enganche->FDataSetAfterPost) enganche->FDataSetAfterPost(ds);
    if (enganche->boton) enganche->boton->Refrescar(ds);
  });
  FEnganche = std::move(enganche);
}

QString TZNotas::TextoValor(const data::Field* field) {
  if (!field || field->IsNull()) return QString();
  using T = data::FieldType;
  switch (field->DataType()) {
    case T::Smallint:
    case T::Word:
    case T::Integer:
    case T::AutoInc: return QString::number(field->AsLargeInt());
    case T::Float:
    case T::Currency: return rtl::FloatToStr(field->AsFloat());
    case T::Date:
    case T::Time:
    case T::DateTime: return rtl::DateTimeToStr(field->AsDateTime());
    case T::String:
    case T::FixedChar:
    case T::WideString: return field->AsString();
    default: return QString();
  }
}

// The host's handler runs first, so a change it makes to FCampo or the dataset already counts for
// this press.
void TZNotas::Click() {
  if (FOnClick) FOnClick(this);
  TFrmNotas notas(parentWidget());
  bool existen = false;
  if (!FCampo.isEmpty()) {
    if (!FDataSet) {
      throw Exception(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
    }
    data::Field* field = FDataSet->FieldByName(FCampo);
    const QString tituloCampo = field->DisplayLabel();
    if (field->IsNull()) {
      notas.PGenerarNotas(this, FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, tituloCampo,
                          QString());
      TFrmNotas despues(parentWidget());
      existen =
          despues.PExistenNotas(this, FSERVIDOR, FUsuario, FForma, FCampo, QString(), QString());
    } else {
      // The same text serves for writing the notes and for looking them up, here and in Refrescar;
      // a different format in one place would miss notes saved by the other.
      const QString tema = TextoValor(field);
      notas.PGenerarNotas(this, FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, tituloCampo,
                          tema);
      TFrmNotas despues(parentWidget());
      existen = despues.PExistenNotas(this, FSERVIDOR, FUsuario, FForma, FCampo, tema, tema);
    }
  } else {
    notas.PGenerarNotas(this, FSERVIDOR, FUsuario, FForma, FTituloForma, QString(), QString(),
                        QString());
    TFrmNotas despues(parentWidget());
    existen =
        despues.PExistenNotas(this, FSERVIDOR, FUsuario, FForma, QString(), QString(), QString());
  }
  SetImagen(existen ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
}

// Asks with an empty field and topic even when FCampo is set.
bool TZNotas::ExistenNotas() {
  TFrmNotas notas(parentWidget());
  return notas.PExistenNotas(this, FSERVIDOR, FUsuario, FForma, QString(), QString(), QString());
}

void TZNotas::Refrescar(data::DataSet* dataSet) {
  // Without FCampo the notes belong to the window, so moving between records cannot change the
  // picture.
  if (!dataSet || FCampo.isEmpty()) return;
  data::Field* field = dataSet->FieldByName(FCampo);
  if (field->IsNull()) return;
  const QString tema = TextoValor(field);
  TFrmNotas notas(parentWidget());
  const bool existen = notas.PExistenNotas(this, FSERVIDOR, FUsuario, FForma, FCampo, tema, tema);
  SetImagen(existen ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
}

}  // namespace orvane
