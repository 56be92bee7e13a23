// Linked between the proxy's object file and the application's, so it is
// constructed after the class factory and before theApp, and the exit
// handler it registers runs after theApp's destruction and before the
// factory's: it reports what is alive at both moments.
#include <cstdio>
#include <cstdlib>

#include "platform/afx/app.h"
#include "platform/afx/ole_factory.h"

namespace {

void Report(const char* when) {
  std::printf("%s: app=%s factories=%zu\n", when, AfxGetApp() ? "alive" : "gone", COleObjectFactory::FactoryCount());
  std::fflush(stdout);
}

void AtExit() { Report("between destructions"); }

struct Probe {
  Probe() {
    Report("between constructions");
    std::atexit(AtExit);
  }
} probe;

}  // namespace

int main() {
  Report("in main");
  return 0;
}
