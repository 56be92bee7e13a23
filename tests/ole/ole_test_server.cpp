// A local server for the activation tests. What it does is chosen by its
// first argument:
//   normal       publishes the TestObject class and serves until idle
//   exit         exits at once with status 3
//   silent       never publishes (but leaves when the client goes away)
//   garbage      sends bytes that are no frame instead of publishing
//   other-class  publishes a class the client did not ask for
//   refuse       publishes a class object that refuses to create objects
//   fork-silent FILE
//                forks a child that writes its pid to FILE and waits for
//                ever holding the connection; the parent exits at once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ole/activation.h"
#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "test_object.h"

namespace {

int Serve(const CLSID& clsid, bool refuse) {
  IClassFactory* factory = ole_test::NewTestFactory(refuse);
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, ole_test::kTestProgId, factory, REGCLS_SINGLEUSE, &cookie);
  factory->Release();
  if (!ole::StartedForActivation()) return 2;
  if (FAILED(ole::PublishRunningClasses())) return 4;
  ole::ServeUntilIdle([] { return false; });
  CoRevokeClassObject(cookie);
  return 0;
}

// Blocks until the client's end closes.
int WaitForTheClientToLeave() {
  const char* fd = std::getenv("TABRELO_ACTIVATION_FD");
  if (!fd) return 2;
  char byte;
  while (::read(std::atoi(fd), &byte, 1) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "normal";
  if (FAILED(OleInitialize(nullptr))) return 5;
  if (mode == "normal") return Serve(ole_test::kTestClsid, false);
  if (mode == "exit") return 3;
  if (mode == "silent") return WaitForTheClientToLeave();
  if (mode == "garbage") {
    const char* fd = std::getenv("TABRELO_ACTIVATION_FD");
    const char junk[] = "this is no frame of the object runtime";
    if (!fd || ::write(std::atoi(fd), junk, sizeof junk) < 0) return 2;
    return WaitForTheClientToLeave();
  }
  if (mode == "other-class") return Serve(ole_test::kOtherClsid, false);
  if (mode == "refuse") return Serve(ole_test::kTestClsid, true);
  if (mode == "fork-silent" && argc > 2) {
    pid_t child = ::fork();
    if (child < 0) return 2;
    if (child > 0) return 0;
    const std::string pid = std::to_string(::getpid());
    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, pid.data(), pid.size()) < 0) ::_exit(2);
    ::close(fd);
    for (;;) ::pause();
  }
  return 64;
}
