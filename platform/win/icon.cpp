// Icons loaded from the resource table. Like the window system's shared
// icons, one handle per group serves every caller and is never destroyed.
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/win/icon.h"
#include "platform/win/icon_image.h"
#include "platform/win/resource_table.h"

const IconHandle::Image* IconHandle::Closest(int size) const {
  const Image* best = nullptr;
  for (const auto& image : images) {
    // Picks the narrowest image at least size wide, else the widest; only widths are compared.
    // With widths 16, 32 and 48, size 24 gives 32 and size 64 gives 48.
    if (image.width >= size && (!best || best->width < size || image.width < best->width)) best = &image;
    else if (!best || (best->width < size && image.width > best->width)) best = &image;
  }
  return best;
}

namespace {
std::unique_ptr<IconHandle> DecodeGroup(int groupId) {
  auto group = win::FindResource(win::RT_GROUP_ICON, groupId);
  // Gives null for a missing group, a group whose images are all missing, or any parse or decode
  // failure; missing member images are skipped.
  if (group.empty()) return nullptr;
  try {
    auto icon = std::make_unique<IconHandle>();
    for (const auto& entry : win::ParseIconGroup(group)) {
      auto bytes = win::FindResource(win::RT_ICON, entry.id);
      if (bytes.empty()) continue;
      win::DecodedIcon decoded = win::DecodeIconImage(bytes);
      icon->images.push_back({decoded.width, decoded.height, std::move(decoded.argb)});
    }
    if (icon->images.empty()) return nullptr;
    return icon;
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}
}  // namespace

HICON LoadIconFromResource(int groupId) {
  static std::map<int, std::unique_ptr<IconHandle>> loaded;
  auto& slot = loaded[groupId];
  // A failed load leaves a null slot, so the next call for that group tries again; a success is
  // kept for the whole run.
  if (!slot) slot = DecodeGroup(groupId);
  return slot.get();
}
