/*
 * Hands win's resource table the bytes built at compile time: the dialog template under one
 * language, and the icon group and both its images under another.
 */
#include "platform/win/resource_table.h"
#include "resources/resources.h"

namespace resources {

void RegisterAll() {
  constexpr std::uint16_t kEnglishUs = 0x0409;
  constexpr std::uint16_t kEnglishUk = 0x0809;
  win::RegisterResource(win::RT_DIALOG, 102, kEnglishUs, DialogTemplate102());
  win::RegisterResource(win::RT_GROUP_ICON, 128, kEnglishUk, IconGroup128());
  win::RegisterResource(win::RT_ICON, 1, kEnglishUk, IconImage(1));
  win::RegisterResource(win::RT_ICON, 2, kEnglishUk, IconImage(2));
}

}  // namespace resources
