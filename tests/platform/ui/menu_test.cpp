/*
 * Builds a small menu tree in memory and drives it from code, counting the change notices that
 * reach the main menu as items are added, clicked and disabled.
 */
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace orvane::ui {
namespace {

TEST(MenuTest, ClicksCheckMarksAndChangeNotices) {
  MainMenu menu;
  int cambios = 0;
  menu.SetOnChange([&] { ++cambios; });

  MenuItem* opciones = menu.Items().Add("Opciones");
  MenuItem* auto_ = opciones->Add("Auto");
  MenuItem* manual = opciones->Add("Manual");
  // One notice per Add, the nested ones included: a change inside a submenu still reaches the main
  // menu's handler.
  EXPECT_EQ(cambios, 3);
  EXPECT_EQ(menu.Items().Find("opciones"), opciones);
  EXPECT_EQ(opciones->Find("MANUAL"), manual);
  EXPECT_EQ(opciones->Find("otro"), nullptr);
  EXPECT_EQ(opciones->Items(2), nullptr);
  EXPECT_EQ(manual->Parent(), opciones);

  auto_->SetAutoCheck(true);
  QStringList vistos;
  // The toggle comes before the handler, so the first click already reads "on".
  auto_->SetOnClick([&](MenuItem& item) { vistos << (item.Checked() ? "on" : "off"); });
  auto_->Click();
  auto_->Click();
  EXPECT_EQ(vistos, (QStringList{"on", "off"}));
  // The 3 from the adds plus one for each of the two toggles.
  EXPECT_EQ(cambios, 5);

  // Without auto-check the mark stays as it is; a disabled item ignores clicks.
  manual->SetOnClick([&](MenuItem&) { vistos << "manual"; });
  manual->Click();
  EXPECT_FALSE(manual->Checked());
  manual->SetEnabled(false);
  manual->Click();
  EXPECT_EQ(vistos.count("manual"), 1);

  // A handler's error reaches the caller.
  auto_->SetOnClick([](MenuItem&) { throw Exception("falla"); });
  EXPECT_THROW(auto_->Click(), Exception);
}

}  // namespace
}  // namespace orvane::ui
