#include "spreadsheet/server/application.h"

#include "spreadsheet/server/desktop_editor.h"
#include "spreadsheet/server/workbooks.h"

namespace spreadsheet {

Application::Application(std::shared_ptr<Session> session)
    : DispatchObject(session->lifetime()), session_(std::move(session)) {}

std::span<const DispatchObject::Member> Application::Members() const {
  static const Member kMembers[] = {
      Bind(0x23C, Kind::Get, &Application::GetWorkbooks),
      Bind(0x12E, Kind::Method, &Application::Quit),
      Bind(0x22E, Kind::Put, &Application::PutVisible),
  };
  return kMembers;
}

void Application::GetWorkbooks(DispatchCall& call) {
  call.ExpectCount(0, 0);
  call.ReturnObject(new Workbooks(session_));
}

// The workbooks close unsaved, as nothing here ever changes them; the
// executable stops serving once the call has been answered.
void Application::Quit(DispatchCall& call) {
  call.ExpectCount(0, 0);
  session_->CloseAll();
  lifetime().RequestQuit();
}

// Showing the application means showing its workbook in the desktop's own
// spreadsheet editor; hiding it has nothing to take back.
void Application::PutVisible(DispatchCall& call) {
  call.ExpectCount(1, 1);
  if (!call.Flag(0)) return;
  if (const WorkbookFile* file = session_->EditorTarget()) OpenInDesktopEditor(file->localPath);
}

}  // namespace spreadsheet
