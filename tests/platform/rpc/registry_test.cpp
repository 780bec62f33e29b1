/*
 * Checks how class ids are parsed and looked up, and how a found entry becomes a network address.
 * A GUID in braces is parsed to a value that prints in upper case. The shared registry object
 * finds an entry by program name or by class id, and Endpoint joins an entry's port to the
 * computer the caller names. The endpoint cases build their own entries, so they do not depend on
 * what the registry holds.
 */
#include <gtest/gtest.h>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/guid.h"
#include "platform/rtl/exception.h"

namespace orvane::rpc {
namespace {

TEST(GuidTest, ParsesAndPrintsTheRegistryForm) {
  const Guid g = Guid::FromString(QStringLiteral("{3b8e5f1a-7c42-4d9e-a6b1-2f0c9d4e8a71}"));
  EXPECT_EQ(g.ToString(), QStringLiteral("{3B8E5F1A-7C42-4D9E-A6B1-2F0C9D4E8A71}"));
  EXPECT_FALSE(g.IsNull());
  EXPECT_TRUE(Guid().IsNull());
  // The last text keeps the full length of 38 and all four dashes, but its first dash has moved to
  // the end, so a check of length and characters alone would accept it.
  for (const char* bad :
       {"", "3B8E5F1A-7C42-4D9E-A6B1-2F0C9D4E8A71", "{3B8E5F1A-7C42-4D9E-A6B1-2F0C9D4E8A7G}",
        "{3B8E5F1A7C42-4D9E-A6B1-2F0C9D4E8A71-}"}) {
    try {
      Guid::FromString(QString::fromLatin1(bad));
      ADD_FAILURE() << bad;
    } catch (const ConvertError& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("'%1' is not a valid GUID value").arg(QLatin1String(bad)));
    }
  }
}

TEST(ClassRegistryTest, KnowsTheModuleServerAndBridge) {
  auto& registry = ClassRegistry::Instance();
  auto server = registry.FindByProgId(QStringLiteral("zpelcora.zpelcoradmr"));
  ASSERT_TRUE(server);
  EXPECT_EQ(server->classId, QLatin1String(kPelcoraServerClassId));
  EXPECT_EQ(server->servedBy, ServedBy::AppServer);
  // The lookup has to accept the id in lower case, whatever the case of the constant.
  auto bridge = registry.FindByClassId(QString::fromLatin1(kPelcoraBridgeClassId).toLower());
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->progId, QLatin1String(kPelcoraBridgeProgId));
  EXPECT_FALSE(registry.FindByProgId(QStringLiteral("Nada.Registrado")));
}

TEST(ClassRegistryTest, EndpointOfAClassOnAComputer) {
  const ClassEntry server{QString::fromLatin1(kPelcoraServerClassId), QString(),
                          ServedBy::AppServer, 7211};
  const ClassEntry bridge{QString::fromLatin1(kPelcoraBridgeClassId), QString(), ServedBy::Bridge,
                          7212};
  struct Case {
    const ClassEntry* entry;
    const char* computer;
    const char* endpoint;
  } cases[] = {
      {&server, "", "127.0.0.1:7211"},
      {&server, "  ", "127.0.0.1:7211"},
      {&server, "localhost", "127.0.0.1:7211"},
      {&server, "nomina01", "nomina01:7211"},
      {&server, "nomina01:7300", "nomina01:7300"},
      {&server, "[fe80::1]:7300", "[fe80::1]:7300"},
      {&bridge, "nomina01", "127.0.0.1:7212"},  // a bridge is always local
  };
  // A port in the computer name wins over the entry's port, and the colons inside the brackets of
  // an IPv6 address are not taken for one.
  for (const Case& c : cases) {
    EXPECT_EQ(ClassRegistry::Endpoint(*c.entry, QString::fromLatin1(c.computer)),
              QLatin1String(c.endpoint))
        << c.computer;
  }
}

}  // namespace
}  // namespace orvane::rpc
