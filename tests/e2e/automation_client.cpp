// An automation client for the end-to-end tests. It creates one object by
// ProgID through the object runtime, says "holding" once it has it, and
// keeps it until its standard input closes; then it releases the object,
// says "released" and exits. The tests talk to it over pipes.
//
//   e2e_automation_client PROGID [--probe]
//
// --probe asks the object, before "holding", for IID_ITabrelo
// (QueryInterface), for a few names (GetIDsOfNames) and calls a few DISPIDs
// (Invoke), printing one line with the answer of each:
//   QueryInterface ITabrelo 0x00000000
//   GetIDsOfNames Draw 0x80020006
//   Invoke 1 0x80020003
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ole/activation.h"
#include "platform/ole/interfaces.h"
#include "platform/ole/local_server.h"
#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "platform/ole/variant.h"

namespace {

const IID kIidITabrelo = {0x8DA8A7A0, 0x13DB, 0x48E5, {0xAC, 0x3A, 0xF2, 0xFB, 0x60, 0xCB, 0x18, 0x5A}};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void Probe(IDispatch* object) {
  IUnknown* tabrelo = nullptr;
  HRESULT hr = object->QueryInterface(kIidITabrelo, reinterpret_cast<void**>(&tabrelo));
  Say("QueryInterface ITabrelo " + Hex(hr));
  if (SUCCEEDED(hr) && tabrelo) tabrelo->Release();

  for (const char* name : {"Draw", "Visible", "Quit"}) {
    std::string text = name;
    LPOLESTR names[] = {text.data()};
    DISPID id = 12345;
    hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    Say(std::string("GetIDsOfNames ") + name + " " + Hex(hr));
  }

  for (DISPID id : {DISPID_VALUE, 1, 2, 1000}) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argErr = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, &info, &argErr);
    VariantClear(&result);
    Say("Invoke " + std::to_string(id) + " " + Hex(hr));
  }
}

// Serves the object's connection while waiting for standard input to close.
void WaitForStdinToClose() {
  for (;;) {
    std::vector<int> connections = ole::ConnectionFds();
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (int fd : connections) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      char buffer[256];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return;
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) ole::OnConnectionReadable(fds[i].fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGID [--probe]\n", argv[0]);
    return 2;
  }
  bool probe = argc > 2 && std::strcmp(argv[2], "--probe") == 0;
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr)) {
    Say("failed OleInitialize " + Hex(hr));
    return 1;
  }
  CLSID clsid{};
  hr = CLSIDFromProgID(argv[1], &clsid);
  IDispatch* object = nullptr;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) {
    Say("failed " + Hex(hr) + " " + ole::LastActivationError());
    OleUninitialize();
    return 1;
  }
  if (probe) Probe(object);
  Say("holding");
  WaitForStdinToClose();
  object->Release();
  OleUninitialize();
  Say("released");
  return 0;
}
