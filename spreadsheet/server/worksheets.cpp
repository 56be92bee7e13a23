/*
 * Worksheets answers only Item. The only index it accepts is 1, which yields a new Worksheet
 * sharing this session and file.
 */
#include "spreadsheet/server/worksheets.h"

#include <string>

#include "spreadsheet/server/automation_error.h"
#include "spreadsheet/server/worksheet.h"

namespace spreadsheet {

Worksheets::Worksheets(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file)
    : DispatchObject(session->lifetime()), session_(std::move(session)), file_(std::move(file)) {}

std::span<const DispatchObject::Member> Worksheets::Members() const {
  static const Member kMembers[] = {
      Bind(0xAA, Kind::Get, &Worksheets::GetItem),
  };
  return kMembers;
}

// Item(Index): by position, counting from 1 in sheet order. The reader
// reads the first worksheet only, so that is the one there is.
void Worksheets::GetItem(DispatchCall& call) {
  call.ExpectCount(1, 1);
  session_->RequireOpen(*file_);
  // A string is refused before WholeNumber is called, so a sheet name gets its own message about
  // positions.
  if (call.At(0).vt == VT_BSTR)
    throw AutomationError("Worksheets(\"" + call.Text(0) +
                          "\"): worksheets are found by position only; the first worksheet is Worksheets(1)");
  long index = call.WholeNumber(0);
  // Zero and negative numbers are out of range, since counting starts at 1.
  if (index < 1)
    throw AutomationError("Worksheets(" + std::to_string(index) + ") is out of range: worksheets are counted from 1");
  // Indexes of 2 and up are refused with a message of their own, because only the first sheet can
  // be read.
  if (index > 1)
    throw AutomationError("Worksheets(" + std::to_string(index) + ") of \"" + file_->windowsPath +
                          "\" is not available: only the first worksheet is available");
  call.ReturnObject(new Worksheet(session_, file_));
}

}  // namespace spreadsheet
