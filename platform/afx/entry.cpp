/*
 * Starts a program on the X11 window system, runs AfxWinMain on the joined arguments, then calls
 * AfxOleTerm.
 */
#include "platform/afx/entry.h"

#include <cstdio>
#include <string>

#include "platform/afx/app.h"
#include "platform/afx/ole_factory.h"
#include "platform/win/backend.h"
#include "platform/win/x11/x11_backend.h"

int AfxRunProgram(const char* programName, int argc, char** argv) {
  std::string error;
  auto backend = CreateX11Backend(&error);
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
    return 1;
  }
  win::InstallBackend(std::move(backend));

  // The arguments are joined with single spaces and no quoting, so an argument "a b" arrives as
  // two tokens.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int result = AfxWinMain(commandLine.c_str());
  AfxOleTerm();
  return result;
}
