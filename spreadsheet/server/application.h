// Application: the object a client creates as "Excel.Application".
#pragma once

#include <memory>

#include "spreadsheet/server/dispatch_object.h"
#include "spreadsheet/server/session.h"

namespace spreadsheet {

// Holds a shared Session, so every Workbooks object GetWorkbooks creates works on the same session
// that Quit closes.
class Application final : public DispatchObject {
 public:
  explicit Application(std::shared_ptr<Session> session);

 protected:
  // Lists the dispatch ids Invoke searches, each bound to one handler and one call kind.
  std::span<const Member> Members() const override;

 private:
  void GetWorkbooks(DispatchCall& call);
  void Quit(DispatchCall& call);
  void PutVisible(DispatchCall& call);

  std::shared_ptr<Session> session_;
};

}  // namespace spreadsheet
