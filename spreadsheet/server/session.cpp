/*
 * Keeps the open workbooks in opening order and remembers the active one. Activate, Close and
 * RequireOpen match a workbook by its address, so they recognise only the very object that Open
 * handed out.
 */
#include "spreadsheet/server/session.h"

#include <algorithm>

#include "spreadsheet/server/automation_error.h"

namespace spreadsheet {

std::shared_ptr<const WorkbookFile> Session::Open(const std::string& windowsPath) {
  // The file is opened and checked before the duplicate search, so reopening an open path still
  // fails if the file became unreadable; a fresh copy that matches is discarded.
  auto file = std::make_shared<const WorkbookFile>(OpenWorkbookFile(windowsPath));
  for (const auto& open : open_)
    if (open->localPath == file->localPath) return open;
  open_.push_back(file);
  return file;
}

void Session::Activate(const WorkbookFile& file) {
  RequireOpen(file);
  active_ = &file;
}

void Session::Close(const WorkbookFile& file) {
  RequireOpen(file);
  // Cleared first, so EditorTarget never returns a closed workbook.
  if (active_ == &file) active_ = nullptr;
  std::erase_if(open_, [&](const auto& open) { return open.get() == &file; });
}

void Session::CloseAll() {
  active_ = nullptr;
  open_.clear();
}

void Session::RequireOpen(const WorkbookFile& file) const {
  if (std::none_of(open_.begin(), open_.end(), [&](const auto& open) { return open.get() == &file; }))
    throw AutomationError("The workbook \"" + file.windowsPath + "\" has been closed");
}

const WorkbookFile* Session::EditorTarget() const {
  if (active_) return active_;
  return open_.empty() ? nullptr : open_.back().get();
}

}  // namespace spreadsheet
