#pragma once

#include <cstdint>
#include <span>

namespace win {

constexpr int RT_ICON = 3, RT_DIALOG = 5, RT_GROUP_ICON = 14;

// The program's resource section: one entry per (type, id). The table keeps
// only a view of the bytes, as a loaded image would, so they must have static
// storage. Registering the same (type, id) again replaces the entry.
void RegisterResource(int type, int id, std::uint16_t language, std::span<const std::uint8_t> bytes);

// Empty span when no such resource was registered.
std::span<const std::uint8_t> FindResource(int type, int id);

}  // namespace win
