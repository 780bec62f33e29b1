/*
 * Checks that an allocated string knows its length in UTF-16 units, ends in a terminator and
 * converts back unchanged.
 */
#include "platform/variant/automation_string.h"

#include <gtest/gtest.h>

namespace orvane::automation {
namespace {

TEST(AutomationString, RoundTripKeepsLengthAndNul) {
  const QString text = QStringLiteral("Nómina\u00a0– Reporte");
  BStr s = AllocString(text);
  EXPECT_EQ(StringLength(s), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(s[text.size()], u'\0');
  EXPECT_EQ(ToQString(s), text);
  FreeString(s);

  // A null QString reads back with length 0, and a null pointer may be both freed and converted.
  BStr empty = AllocString(QString());
  EXPECT_EQ(StringLength(empty), 0u);
  EXPECT_EQ(ToQString(empty), QString());
  FreeString(empty);
  FreeString(nullptr);
  EXPECT_EQ(ToQString(nullptr), QString());
}

}  // namespace
}  // namespace orvane::automation
