/*
 * Worksheet answers only Range. It turns one or two A1 references into a Range on the same file,
 * combining them with Enclose.
 */
#include "spreadsheet/server/worksheet.h"

#include <optional>
#include <string>

#include "spreadsheet/server/automation_error.h"
#include "spreadsheet/server/cell_ref.h"
#include "spreadsheet/server/range.h"

namespace spreadsheet {

Worksheet::Worksheet(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file)
    : DispatchObject(session->lifetime()), session_(std::move(session)), file_(std::move(file)) {}

std::span<const DispatchObject::Member> Worksheet::Members() const {
  static const Member kMembers[] = {
      Bind(0xC5, Kind::Get, &Worksheet::GetRange),
  };
  return kMembers;
}

// Range(Cell1, [Cell2]): the area from one corner to the other, each given
// in A1 notation ("A1", "$E$21", or an area "A1:E21").
void Worksheet::GetRange(DispatchCall& call) {
  call.ExpectCount(1, 2);
  session_->RequireOpen(*file_);
  std::optional<CellArea> area;
  for (std::size_t i = 0; i < call.Count(); ++i) {
    // Only the optional second argument may be omitted.
    if (i > 0 && call.Omitted(i)) continue;
    std::string text = call.Text(i);
    auto corner = ParseArea(text);
    if (!corner)
      throw AutomationError("Range: \"" + text + "\" is not a cell reference such as A1 or $E$21 (up to IV65536)");
    // The first reference starts the area, and each later one is merged in; for example, "A1",
    // "C2" gives A1:C2.
    area = area ? Enclose(*area, *corner) : *corner;
  }
  // The area is always set by now, because argument 0 is never skipped.
  call.ReturnObject(new Range(session_, file_, area.value()));
}

}  // namespace spreadsheet
