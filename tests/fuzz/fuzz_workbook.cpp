// Fuzz target for the .xls workbook reader: any input must end in a block or
// in workbook::ReadError. Any other exception, a crash, a sanitizer report,
// a hang or a leak is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "workbook/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The block the application reads (A1:E21, a little more), and a taller one
  // that keeps the sheet scan and the shared-string walk going longer.
  static constexpr int kShapes[][2] = {{30, 10}, {400, 4}};
  const workbook::MemoryBytes file(std::span<const std::uint8_t>(data, size));
  for (const auto& shape : kShapes) {
    try {
      const workbook::Block block = workbook::ReadFirstSheetBlock(file, {.rows = shape[0], .cols = shape[1]});
      if (block.rows != shape[0] || block.cols != shape[1] ||
          block.cells.size() != static_cast<std::size_t>(shape[0]) * static_cast<std::size_t>(shape[1]))
        __builtin_trap();
    } catch (const workbook::ReadError&) {
      // The one expected way to refuse an input.
    }
  }
  return 0;
}
