// Workbooks: the collection of the application's open workbooks.
#pragma once

#include <memory>

#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

class Workbooks final : public DispatchObject {
 public:
  explicit Workbooks(std::shared_ptr<Session> session);

 protected:
  std::span<const Member> Members() const override;

 private:
  void Open(DispatchCall& call);

  std::shared_ptr<Session> session_;
};

}  // namespace spreadsheet
