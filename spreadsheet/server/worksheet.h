// Worksheet: the first worksheet of a workbook.
#pragma once

#include <memory>

#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

// Hands out Range objects that share its session and file; it keeps no state beyond them.
class Worksheet final : public DispatchObject {
 public:
  Worksheet(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file);

 protected:
  std::span<const Member> Members() const override;

 private:
  void GetRange(DispatchCall& call);

  std::shared_ptr<Session> session_;
  // Checked against the session on each Range request, so a closed workbook's sheet refuses it.
  std::shared_ptr<const WorkbookFile> file_;
};

}  // namespace spreadsheet
