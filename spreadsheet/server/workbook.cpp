#include "spreadsheet/server/workbook.h"

#include "spreadsheet/server/worksheets.h"

namespace spreadsheet {

Workbook::Workbook(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file)
    : DispatchObject(session->lifetime()), session_(std::move(session)), file_(std::move(file)) {}

std::span<const DispatchObject::Member> Workbook::Members() const {
  static const Member kMembers[] = {
      Bind(0x1EE, Kind::Get, &Workbook::GetWorksheets),
      Bind(0x130, Kind::Method, &Workbook::Activate),
      Bind(0x115, Kind::Method, &Workbook::Close),
  };
  return kMembers;
}

void Workbook::GetWorksheets(DispatchCall& call) {
  call.ExpectCount(0, 0);
  session_->RequireOpen(*file_);
  call.ReturnObject(new Worksheets(session_, file_));
}

void Workbook::Activate(DispatchCall& call) {
  call.ExpectCount(0, 0);
  session_->Activate(*file_);
}

// Close(SaveChanges, Filename, RouteWorkbook). Nothing here can change a
// workbook, so there is never anything to save and the file stays as it was.
void Workbook::Close(DispatchCall& call) {
  call.ExpectCount(0, 3);
  session_->Close(*file_);
}

}  // namespace spreadsheet
