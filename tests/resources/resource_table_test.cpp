/*
 * Tests the table that maps a resource type and id to its bytes. After RegisterAll, each built-in
 * resource is found by type and id, and the span returned must point at the same memory the
 * resources functions give. Lookups that miss on type or id return an empty span. A second
 * registration under the same key replaces the first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/win/resource_table.h"
#include "resources/resources.h"

namespace {

TEST(ResourceTable, RegisterAllMakesEveryResourceFindable) {
  resources::RegisterAll();
  struct Case {
    int type, id;
    std::span<const std::uint8_t> bytes;
  };
  const Case cases[] = {
      {win::RT_DIALOG, 102, resources::DialogTemplate102()},
      {win::RT_GROUP_ICON, 128, resources::IconGroup128()},
      {win::RT_ICON, 1, resources::IconImage(1)},
      {win::RT_ICON, 2, resources::IconImage(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::span<const std::uint8_t> found = win::FindResource(c.type, c.id);
    // The data pointers are compared, so the table must hand back the registered memory itself.
    EXPECT_EQ(found.data(), c.bytes.data());
    EXPECT_EQ(found.size(), c.bytes.size());
  }
}

TEST(ResourceTable, FindMatchesTypeAndId) {
  resources::RegisterAll();
  // Each lookup misses on id or on type alone, and a miss is an empty span.
  EXPECT_TRUE(win::FindResource(win::RT_DIALOG, 103).empty());
  EXPECT_TRUE(win::FindResource(win::RT_ICON, 102).empty());
  EXPECT_TRUE(win::FindResource(win::RT_DIALOG, 1).empty());
}

TEST(ResourceTable, RegisteringAgainReplacesTheEntry) {
  static constexpr std::array<std::uint8_t, 2> kFirst = {1, 2};
  static constexpr std::array<std::uint8_t, 3> kSecond = {3, 4, 5};
  // The same type, id and third argument are registered twice; type 240 is not one of the built-in
  // types.
  win::RegisterResource(240, 7, 0x0409, kFirst);
  win::RegisterResource(240, 7, 0x0409, kSecond);
  EXPECT_EQ(win::FindResource(240, 7).data(), kSecond.data());
  EXPECT_EQ(win::FindResource(240, 7).size(), 3u);
}

}  // namespace
