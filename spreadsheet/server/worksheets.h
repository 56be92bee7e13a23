// Worksheets: a workbook's worksheets, of which the first can be read.
#pragma once

#include <memory>

#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

class Worksheets final : public DispatchObject {
 public:
  Worksheets(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file);

 protected:
  std::span<const Member> Members() const override;

 private:
  void GetItem(DispatchCall& call);

  std::shared_ptr<Session> session_;
  std::shared_ptr<const WorkbookFile> file_;
};

}  // namespace spreadsheet
