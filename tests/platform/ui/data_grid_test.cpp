// The table model, the data grid and the navigator over an in-memory dataset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/db_navigator.h"
#include "support/gui_application.h"

namespace orvane::ui {
namespace {

using data::DataSetState;
using data::FieldType;

// COD integer, NOM text (required), SAL float, and a calculated DOBLE = SAL * 2.
class GridFixture : public testing::Test {
 protected:
  // The application object has to exist before any widget is created. After this setup the dataset
  // has five rows, stands on the first, and has an empty change log.
  void SetUp() override {
    test::EnsureGuiApplication();
    ds_.AddField(QStringLiteral("COD"), FieldType::Integer);
    ds_.AddField(QStringLiteral("NOM"), FieldType::String, 20);
    ds_.AddField(QStringLiteral("SAL"), FieldType::Float);
    ds_.AddField(QStringLiteral("OCULTO"), FieldType::String, 5);
    ds_.AddField(QStringLiteral("DOBLE"), FieldType::Float, 0, data::FieldKind::Calculated);
    ds_.SetOnCalcFields([](data::DataSet* ds) {
      ds->FieldByName("DOBLE")->SetAsFloat(ds->FieldByName("SAL")->AsFloat() * 2);
    });
    ds_.CreateDataSet();
    ds_.FieldByName("NOM")->SetDisplayLabel(QStringLiteral("Nombre"));
    ds_.FieldByName("NOM")->SetRequired(true);
    ds_.FieldByName("OCULTO")->SetVisible(false);
    for (int i = 1; i <= 5; ++i) {
      // Values go to COD, NOM and SAL in field order; OCULTO gets none and DOBLE is calculated.
      // Record 4, for example, holds 4, N4 and 40, which makes DOBLE 80.
      ds_.AppendRecord({Variant(i), Variant(QStringLiteral("N%1").arg(i)), Variant(i * 10.0)});
    }
    // Merging makes the appended rows the baseline, so a later change count reflects just what a
    // test did.
    ds_.MergeChangeLog();
    // Set after the rows are filled, because filling them writes COD as well.
    ds_.FieldByName("COD")->SetReadOnly(true);
    ds_.First();
    source_.SetDataSet(&ds_);
    // Errors handled by the application are collected here, so a test can count them.
    Application::Instance().SetOnException(
        [this](const std::exception& e) { errors_ << QString::fromUtf8(e.what()); });
  }
  // The handler captures the fixture, while the application object outlives it; leaving the
  // handler set would keep a dangling pointer.
  void TearDown() override { Application::Instance().SetOnException(nullptr); }

  QString Cell(QAbstractItemModel* model, int row, int column) {
    return model->data(model->index(row, column)).toString();
  }

  // Members are destroyed in reverse order, so the data source goes before the dataset it points
  // to.
  data::ClientDataSet ds_;
  data::DataSource source_;
  QStringList errors_;
};

TEST_F(GridFixture, ModelShowsVisibleFieldsInPlaceWithLabelsAndCalculatedValues) {
  DataSetTableModel model;
  model.SetDataSource(&source_);
  ASSERT_EQ(model.rowCount(), 5);
  // With OCULTO skipped the columns are COD, NOM, SAL and DOBLE, so column 3 is the fifth field of
  // the dataset.
  ASSERT_EQ(model.columnCount(), 4) << "the hidden field is left out";
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("DOBLE"));
  EXPECT_EQ(Cell(&model, 3, 1), QStringLiteral("N4"));
  EXPECT_EQ(Cell(&model, 3, 3), QStringLiteral("80")) << "calculated for the row painted";
  EXPECT_EQ(ds_.RecNo(), 1) << "reading rows does not move the cursor";
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "read-only field";
  EXPECT_FALSE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable) << "calculated field";
  EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

  // The listed order sets the column order, and names match whatever their case: "nom" becomes
  // column 1.
  model.SetFieldNames({QStringLiteral("SAL"), QStringLiteral("nom")});
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(Cell(&model, 0, 1), QStringLiteral("N1"));
  // The model has to notice the closing by itself; nothing here tells it to refresh.
  ds_.Close();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(GridFixture, CurrentRowAndCursorFollowEachOther) {
  DataGrid grid;
  grid.SetDataSource(&source_);
  grid.resize(400, 300);
  ds_.Last();
  // Rows count from 0 and RecNo from 1, so record 5 is row 4.
  EXPECT_EQ(grid.currentIndex().row(), 4);
  // Now the other direction: selecting row 1 moves the dataset to record 2. The Down key below
  // must then change the row and keep column 1.
  grid.setCurrentIndex(grid.model()->index(1, 1));
  EXPECT_EQ(ds_.RecNo(), 2);
  grid.show();
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(ds_.RecNo(), 3);
  EXPECT_EQ(grid.currentIndex().column(), 1);
}

TEST_F(GridFixture, EditsGoThroughTheDatasetAndARefusedPostKeepsTheRow) {
  DataGrid grid;
  grid.SetDataSource(&source_);
  auto* model = grid.model();
  // The cursor is on record 1 when row 2 is written, so the model has to move the dataset to
  // record 3 before it starts the edit.
  ASSERT_TRUE(model->setData(model->index(2, 1), QStringLiteral("Nuevo")));
  EXPECT_EQ(ds_.State(), DataSetState::Edit);
  EXPECT_EQ(ds_.RecNo(), 3);
  EXPECT_EQ(ds_.FieldByName("NOM")->AsString(), QStringLiteral("Nuevo"));
  // Moving to another row posts the change.
  grid.setCurrentIndex(model->index(0, 1));
  EXPECT_EQ(ds_.State(), DataSetState::Browse);
  EXPECT_EQ(ds_.ChangeCount(), 1);

  // An inserted record shows as a row of its own until it is cancelled.
  grid.setFocus();
  // The cursor is on the first record, and the new one is inserted in front of it, hence row 0.
  QTest::keyClick(&grid, Qt::Key_Insert);
  EXPECT_EQ(ds_.State(), DataSetState::Insert);
  EXPECT_EQ(model->rowCount(), 6);
  EXPECT_EQ(grid.currentIndex().row(), 0);
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(ds_.State(), DataSetState::Browse);
  EXPECT_EQ(model->rowCount(), 5);

  // A required field left empty refuses the post: the error is handled and the grid stays.
  ds_.Append();
  // SAL is filled but NOM, which is required, stays empty, so the record is sure to be refused.
  ds_.FieldByName("SAL")->SetAsFloat(1);
  EXPECT_EQ(model->rowCount(), 6);
  EXPECT_EQ(grid.currentIndex().row(), 5);
  // Moving to row 1 triggers the post. When that fails the selection must return to row 5;
  // otherwise the grid would show one row as current while the dataset still holds another.
  grid.setCurrentIndex(model->index(1, 1));
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(ds_.State(), DataSetState::Insert);
  EXPECT_EQ(grid.currentIndex().row(), 5);
  // Discards the incomplete record so that nothing is pending when the fixture is torn down.
  ds_.Cancel();
}

TEST_F(GridFixture, ReadOnlyGridRefusesEditsAndCellHookRunsBeforeColours) {
  DataGrid grid;
  grid.SetDataSource(&source_);
  grid.SetReadOnly(true);
  EXPECT_FALSE(grid.model()->setData(grid.model()->index(0, 1), QStringLiteral("x")));
  // The refusal has to come before the dataset enters edit mode, not after.
  EXPECT_EQ(ds_.State(), DataSetState::Browse);
  QList<int> seen;
  grid.SetOnDrawColumnCell([&](DataGrid*, GridCell& cell) {
    seen << cell.RecNo;
    cell.Background = Qt::red;
  });
  EXPECT_EQ(grid.CellAt(2, 1).Background, QColor(Qt::red));
  // Row 2 is record 3, and the hook ran once for it. The grid is not shown in this test, so
  // painting adds no further entries.
  EXPECT_EQ(seen, QList<int>{3});
  // The hook sets red here too, but the highlight of the current cell is applied after it.
  EXPECT_NE(grid.CellAt(0, 0).Background, QColor(Qt::red)) << "the selected cell is highlighted";
}

// A closed selection leaves a grid with listed columns its titles and widths (the user's too) and
// no rows; reopened, possibly with other fields, the rows come under the same columns. Without a
// list the columns follow the open dataset's fields.
TEST_F(GridFixture, ListedColumnsStayWhileTheDatasetIsClosedAndReopened) {
  // A width of -1 and an empty title mean that nothing was specified: NOM then takes its field's
  // label, Nombre, and COD its field name.
  auto column = [](const char* name, const char* title, int width, Qt::Alignment alignment = {}) {
    GridColumn c;
    c.FieldName = QString::fromLatin1(name);
    c.Title = QString::fromLatin1(title);
    c.Width = width;
    c.Alignment = alignment;
    return c;
  };
  DataGrid grid;
  grid.SetColumns({column("NOM", "", -1), column("SAL", "Salario", 90, Qt::AlignCenter),
                   column("EXTRA", "", 70), column("COD", "", -1)});
  grid.SetDataSource(&source_);
  grid.resize(500, 300);
  QAbstractItemModel* model = grid.model();
  QHeaderView* header = grid.horizontalHeader();
  // Titles and widths are read from the live grid at each call, so the same check can be repeated
  // after closing and reopening.
  auto titles = [&] {
    QStringList result;
    for (int c = 0; c < model->columnCount(); ++c) {
      result << model->headerData(c, Qt::Horizontal).toString();
    }
    return result;
  };
  auto widths = [&] {
    QList<int> result;
    for (int c = 0; c < header->count(); ++c) result << header->sectionSize(c);
    return result;
  };
  const QStringList shown = {QStringLiteral("Nombre"), QStringLiteral("Salario"),
                             QStringLiteral("EXTRA"), QStringLiteral("COD")};
  ASSERT_EQ(titles(), shown) << "a listed field the dataset lacks keeps its column";
  EXPECT_EQ(Cell(model, 1, 0), QStringLiteral("N2"));
  EXPECT_EQ(Cell(model, 1, 2), QString());
  EXPECT_EQ(model->data(model->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignCenter);
  // COD was listed without an alignment, so it takes the one for its type: integers go to the
  // right.
  EXPECT_TRUE(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
  // Stands for the user dragging a column edge; this width must survive as well as the listed
  // ones.
  header->resizeSection(0, 222);
  const QList<int> sized = widths();
  // COD has no listed width, so its actual size is left out here; the later comparisons include
  // it.
  EXPECT_EQ(sized.mid(0, 3), (QList<int>{222, 90, 70}));

  ds_.Close();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(titles(), shown);
  EXPECT_EQ(widths(), sized);
  // The column remains, but while the dataset is closed there is no field behind it.
  EXPECT_EQ(grid.FieldOf(0), nullptr);

  // Reopened on a query with other fields, in another order.
  data::ClientDataSet other;
  // This dataset has EXTRA, which the first one lacked, and has neither SAL nor COD.
  other.AddField(QStringLiteral("EXTRA"), FieldType::String, 10);
  other.AddField(QStringLiteral("NOM"), FieldType::String, 20);
  other.CreateDataSet();
  other.AppendRecord({Variant(QStringLiteral("e1")), Variant(QStringLiteral("Otro"))});
  other.First();
  source_.SetDataSet(&other);
  ASSERT_EQ(model->rowCount(), 1);
  // The first title changes to NOM because the new field has no display label, while Salario was
  // listed explicitly and stays.
  EXPECT_EQ(titles(), (QStringList{QStringLiteral("NOM"), QStringLiteral("Salario"),
                                   QStringLiteral("EXTRA"), QStringLiteral("COD")}));
  EXPECT_EQ(widths(), sized);
  // Columns find their fields by name: Otro is the second value of the record but shows in column
  // 0. SAL has no field here, so its cell is empty.
  EXPECT_EQ(Cell(model, 0, 0), QStringLiteral("Otro"));
  EXPECT_EQ(Cell(model, 0, 2), QStringLiteral("e1"));
  EXPECT_EQ(Cell(model, 0, 1), QString());
  EXPECT_EQ(grid.currentIndex().row(), 0) << "the cursor's row is current again";

  // Without a column list nothing is kept on closing: the count goes from 2 to 0 and back to 2, in
  // the dataset's own field order.
  DataGrid free;
  free.SetDataSource(&source_);
  EXPECT_EQ(free.model()->columnCount(), 2);
  other.Close();
  EXPECT_EQ(free.model()->columnCount(), 0);
  other.CreateDataSet();
  EXPECT_EQ(free.model()->columnCount(), 2);
  EXPECT_EQ(free.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOM"));
}

TEST_F(GridFixture, NavigatorMovesAndEnablesByState) {
  DBNavigator nav;
  nav.SetDataSource(&source_);
  // The fixture leaves the dataset on its first record, so there is nowhere to go back to.
  EXPECT_FALSE(nav.Button(NavigateBtn::First)->isEnabled());
  EXPECT_TRUE(nav.Button(NavigateBtn::Next)->isEnabled());
  EXPECT_FALSE(nav.Button(NavigateBtn::Post)->isEnabled());
  nav.Button(NavigateBtn::Last)->click();
  EXPECT_EQ(ds_.RecNo(), 5);
  EXPECT_FALSE(nav.Button(NavigateBtn::Next)->isEnabled());
  EXPECT_TRUE(nav.Button(NavigateBtn::Prior)->isEnabled());
  nav.Button(NavigateBtn::Edit)->click();
  EXPECT_EQ(ds_.State(), DataSetState::Edit);
  // Post and Edit swap: in edit mode a change can be posted, but a second edit cannot be started.
  EXPECT_TRUE(nav.Button(NavigateBtn::Post)->isEnabled());
  EXPECT_FALSE(nav.Button(NavigateBtn::Edit)->isEnabled());
  nav.Button(NavigateBtn::Cancel)->click();
  EXPECT_EQ(ds_.State(), DataSetState::Browse);
  // Starts with a value other than the button clicked below, so the check cannot pass if the
  // handler is not called.
  NavigateBtn clicked = NavigateBtn::First;
  nav.SetOnClick([&](DBNavigator*, NavigateBtn b) { clicked = b; });
  nav.Button(NavigateBtn::Prior)->click();
  // The dataset still moved from 5 to 4, so the click handler accompanies the button's action and
  // does not replace it.
  EXPECT_EQ(ds_.RecNo(), 4);
  EXPECT_EQ(clicked, NavigateBtn::Prior);
  ds_.Close();
  // Prior was enabled on record 5 and would be on record 4; closing the dataset is what disables
  // it.
  EXPECT_FALSE(nav.Button(NavigateBtn::Prior)->isEnabled());
}

}  // namespace
}  // namespace orvane::ui
