// The spreadsheet application's executable.
//   spreadsheet /RegServer    records "Excel.Application" in the registry,
//                             with this program as its local server
//   spreadsheet /Automation   what activation starts: serves one client
//                             until it quits or lets go of every object
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/ole/activation.h"
#include "platform/ole/command_line.h"
#include "platform/ole/registry.h"
#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "spreadsheet/server/application_factory.h"

namespace {

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "spreadsheet: %s\n", why);
  std::fprintf(stderr,
               "usage: spreadsheet /RegServer | /Automation\n"
               "  The spreadsheet application behind \"%s\"; programs that use it start it.\n",
               spreadsheet::kProgId);
  return 2;
}

// "/RegServer", "-regserver": the switches are matched as Windows programs
// match them, either prefix and any case.
bool IsSwitch(std::string_view arg, std::string_view name) {
  if (arg.size() != name.size() + 1 || (arg[0] != '/' && arg[0] != '-')) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(arg[i + 1]) != lower(name[i])) return false;
  }
  return true;
}

int Register() {
  std::string command = ole::AutomationCommandLine();
  if (command.empty()) {
    std::perror("spreadsheet: cannot find this program's own path (/proc/self/exe)");
    return 1;
  }
  HRESULT hr = ole::registry::WriteClass(
      {spreadsheet::CLSID_ExcelApplication, spreadsheet::kProgId, command});
  if (FAILED(hr)) {
    std::fprintf(stderr, "spreadsheet: cannot write the registry %s (0x%08X)\n", ole::registry::FilePath().c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  return 0;
}

int Serve() {
  if (!ole::StartedForActivation()) return Usage("/Automation is for activation by a client");
  // The runtime has said why on stderr.
  if (FAILED(OleInitialize(nullptr))) return 1;
  // Never destroyed: after Quit the client may still hold objects, which the
  // runtime lets go of only as the process ends, and they report to it.
  static auto* lifetime = new spreadsheet::Lifetime;
  auto* factory = new spreadsheet::ApplicationFactory(*lifetime);
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(spreadsheet::CLSID_ExcelApplication, spreadsheet::kProgId, factory,
                                     REGCLS_SINGLEUSE, &cookie);
  factory->Release();
  if (SUCCEEDED(hr)) hr = ole::PublishRunningClasses();
  if (FAILED(hr)) {
    std::fprintf(stderr, "spreadsheet: cannot offer %s to its client (0x%08X)\n", spreadsheet::kProgId,
                 static_cast<unsigned>(hr));
    if (cookie) CoRevokeClassObject(cookie);
    OleUninitialize();
    return 1;
  }
  // Serving also ends when the client's connection closes.
  ole::ServeUntilIdle([] { return lifetime->Finished(); });
  CoRevokeClassObject(cookie);
  OleUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view arg = argc == 2 ? argv[1] : "";
  if (IsSwitch(arg, "RegServer")) return Register();
  if (IsSwitch(arg, "Automation")) return Serve();
  return Usage(nullptr);
}
