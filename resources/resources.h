#pragma once

#include <cstdint>
#include <span>

// The program's Windows resources as the exact bytes a resource compiler
// would emit, fixed at compile time.
namespace resources {

std::span<const std::uint8_t> DialogTemplate102();  // DLGTEMPLATEEX, 234 bytes
std::span<const std::uint8_t> IconGroup128();       // GRPICONDIR with two entries
std::span<const std::uint8_t> IconImage(int id);    // 1: 32x32, 2: 16x16; empty otherwise

// Puts DIALOG 102, ICON group 128 and its images 1 and 2 into win's resource table.
void RegisterAll();

}  // namespace resources
