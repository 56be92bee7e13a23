// Workbook: one open workbook file.
#pragma once

#include <memory>

#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

// Answers Worksheets, Activate and Close for one file; Activate and Close change the shared
// session's state, not this object's.
class Workbook final : public DispatchObject {
 public:
  Workbook(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file);

 protected:
  std::span<const Member> Members() const override;

 private:
  void GetWorksheets(DispatchCall& call);
  void Activate(DispatchCall& call);
  void Close(DispatchCall& call);

  std::shared_ptr<Session> session_;
  // The same pointer that Session::Open returned, which is what the session matches by address.
  std::shared_ptr<const WorkbookFile> file_;
};

}  // namespace spreadsheet
