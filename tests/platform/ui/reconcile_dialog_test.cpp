// The reconcile-error dialog: what it shows of a refused row and how its answer reaches the
// dataset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTimer>

#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/ui/reconcile_dialog.h"
#include "support/gui_application.h"

namespace orvane::ui {
namespace {

using data::ReconcileAction;

// Two employees; Ana's name changed to "Anabel" and refused, the server now says "Ana María".
struct Rechazo {
  data::ClientDataSet ds;
  Rechazo() {
    ds.SetName(QStringLiteral("CdsEmpleados"));
    ds.FieldDefs().Add(QStringLiteral("COD"), data::FieldType::Integer);
    ds.FieldDefs().Add(QStringLiteral("NOM"), data::FieldType::String, 20);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(1), Variant("Ana")});
    ds.AppendRecord({Variant(2), Variant("Luis")});
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.FieldByName("NOM")->SetAsString(QStringLiteral("Anabel"));
    ds.Post();
  }
  // Refuses the change and lets `usuario` answer the dialog.
  void Rechazar(std::function<void(ReconcileErrorForm&)> usuario) {
    ds.SetOnReconcileError([&](data::ClientDataSet* d, data::ReconcileError& e, data::UpdateKind k,
                               ReconcileAction& action) {
      QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<ReconcileErrorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        usuario(*form);
      });
      action = ShowReconcileErrorDialog(d, e, k);
    });
    const data::Delta delta = ds.GetDelta();
    data::UpdateError error;
    error.Row = 0;
    error.Message = QStringLiteral("Registro cambiado por otro usuario");
    error.CurrentValues = {Variant(1), Variant("Ana María")};
    ds.Reconcile(delta, {error});
  }
  QString Nombre() { return ds.FieldByName("NOM")->AsString(); }
};

TEST(ReconcileErrorDialogTest, ShowsTheRowsValuesAndTheError) {
  test::EnsureGuiApplication();
  Rechazo r;
  QStringList fila, todas;
  r.Rechazar([&](ReconcileErrorForm& f) {
    ASSERT_EQ(f.Values()->rowCount(), 1) << "only the changed field at first";
    for (int c = 0; c < 4; ++c) fila << f.Values()->item(0, c)->text();
    f.ChangedOnly()->setChecked(false);
    todas << QString::number(f.Values()->rowCount());
    EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral("CdsEmpleados")));
    f.accept();
  });
  EXPECT_EQ(fila, (QStringList{"NOM", "Anabel", "Ana María", "Ana"}));
  EXPECT_EQ(todas, QStringList{"2"});
}

TEST(ReconcileErrorDialogTest, ActionsReachTheDataset) {
  test::EnsureGuiApplication();
  struct Caso {
    ReconcileAction action;
    bool cancelar;  // the dialog's Cancel button
    QString nombre;
    int cambios;
  } casos[] = {
      {ReconcileAction::Skip, false, "Anabel", 1},
      {ReconcileAction::Cancel, false, "Ana", 0},
      {ReconcileAction::Refresh, false, "Ana María", 0},
      {ReconcileAction::Merge, false, "Anabel", 0},
      {ReconcileAction::Skip, true, "Anabel", 1},  // cancelled: abort, the change stays
  };
  for (const Caso& c : casos) {
    Rechazo r;
    r.Rechazar([&](ReconcileErrorForm& f) {
      f.SetAction(c.action);
      c.cancelar ? f.reject() : f.accept();
    });
    EXPECT_EQ(r.Nombre(), c.nombre) << int(c.action);
    EXPECT_EQ(r.ds.ChangeCount(), c.cambios) << int(c.action);
  }

  // Typing over the changed value chooses "Corregir": the corrected value stays to be applied.
  Rechazo r;
  r.Rechazar([](ReconcileErrorForm& f) {
    f.Values()->item(0, 1)->setText(QStringLiteral("Anita"));
    EXPECT_EQ(f.Action(), ReconcileAction::Correct);
    f.accept();
  });
  EXPECT_EQ(r.Nombre(), QStringLiteral("Anita"));
  EXPECT_EQ(r.ds.ChangeCount(), 1);
}

}  // namespace
}  // namespace orvane::ui
