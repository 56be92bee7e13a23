#include "spreadsheet/server/workbooks.h"

#include "spreadsheet/server/workbook.h"

namespace spreadsheet {

Workbooks::Workbooks(std::shared_ptr<Session> session)
    : DispatchObject(session->lifetime()), session_(std::move(session)) {}

std::span<const DispatchObject::Member> Workbooks::Members() const {
  static const Member kMembers[] = {
      Bind(0x783, Kind::Method, &Workbooks::Open),
  };
  return kMembers;
}

// Open(Filename, UpdateLinks, ReadOnly, Format, Password, WriteResPassword,
// IgnoreReadOnlyRecommended, Origin, Delimiter, Editable, Notify, Converter,
// AddToMru, Local, CorruptLoad). Only the file name matters here: the file
// is always read-only, has no links, passwords or text format to apply.
void Workbooks::Open(DispatchCall& call) {
  call.ExpectCount(1, 15);
  std::string path = call.Text(0);
  call.ReturnObject(new Workbook(session_, session_->Open(path)));
}

}  // namespace spreadsheet
