// Range: a rectangle of cells of the first worksheet.
#pragma once

#include <memory>

#include "spreadsheet/server/cell_ref.h"
#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

class Range final : public DispatchObject {
 public:
  Range(std::shared_ptr<Session> session, std::shared_ptr<const WorkbookFile> file, CellArea area);

 protected:
  std::span<const Member> Members() const override;

 private:
  void GetValue2(DispatchCall& call);

  std::shared_ptr<Session> session_;
  // Held shared, so the bytes stay readable while this range lives; RequireOpen still refuses
  // reads after Close.
  std::shared_ptr<const WorkbookFile> file_;
  // Corners are 1-based, as in A1 notation.
  CellArea area_;
};

}  // namespace spreadsheet
