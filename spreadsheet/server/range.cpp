#include "spreadsheet/server/range.h"

#include "platform/ole/variant.h"
#include "spreadsheet/server/value2.h"

namespace spreadsheet {

Range::Range(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file, CellArea area)
    : DispatchObject(session->lifetime()), session_(std::move(session)), file_(std::move(file)), area_(area) {}

std::span<const DispatchObject::Member> Range::Members() const {
  static const Member kMembers[] = {
      Bind(0x56C, Kind::Get, &Range::GetValue2),
  };
  return kMembers;
}

// Read when asked, from A1 down to the range's far corner: the reader reads
// blocks from the top left.
void Range::GetValue2(DispatchCall& call) {
  call.ExpectCount(0, 0);
  session_->RequireOpen(*file_);
  workbook::Block block = ReadFirstSheet(*file_, area_.last.row, area_.last.column);
  VARIANT value = AreaValue2(block, area_);
  call.ReturnValue(value);
}

}  // namespace spreadsheet
