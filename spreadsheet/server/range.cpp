/*
 * Range answers only a property get of Value2 (0x56C). Each call reads the first worksheet again
 * and covers just the range's own rectangle.
 */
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

// Read when asked, and only the range's own cells.
void Range::GetValue2(DispatchCall& call) {
  call.ExpectCount(0, 0);
  // A closed workbook throws here, before anything is read.
  session_->RequireOpen(*file_);
  // The 1-based corner becomes 0-based for the reader; for example, B3 becomes row 2, column 1.
  workbook::Block block = ReadFirstSheet(
      *file_, {area_.first.row - 1, area_.first.column - 1, area_.Rows(), area_.Columns()});
  VARIANT value = AreaValue2(block, area_);
  call.ReturnValue(value);
}

}  // namespace spreadsheet
