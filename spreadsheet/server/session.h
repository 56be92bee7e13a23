// One application's open workbooks, shared by the objects that reach them:
// which are open, in what order, and which one is active.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/server/lifetime.h"
#include "spreadsheet/server/workbook_file.h"

namespace spreadsheet {

class Session {
 public:
  explicit Session(Lifetime& lifetime) : lifetime_(lifetime) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Lifetime& lifetime() const { return lifetime_; }

  // Opening a workbook that is already open gives the same workbook, as the
  // spreadsheet application does. Throws AutomationError.
  std::shared_ptr<const WorkbookFile> Open(const std::string& windowsPath);
  void Activate(const WorkbookFile& file);
  void Close(const WorkbookFile& file);
  void CloseAll();
  // Throws AutomationError once the workbook has been closed.
  void RequireOpen(const WorkbookFile& file) const;
  // The workbook to show in the desktop's editor: the active one, else the
  // last one opened; null when none is open.
  const WorkbookFile* EditorTarget() const;

 private:
  Lifetime& lifetime_;
  std::vector<std::shared_ptr<const WorkbookFile>> open_;  // in opening order
  const WorkbookFile* active_ = nullptr;
};

}  // namespace spreadsheet
