#include "platform/ole/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace ole {

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/tabrelo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/tabrelo";
}

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ole

namespace {

int g_initCount = 0;

}  // namespace

HRESULT OleInitialize(void*) {
  if (!ole::MakeFolders(ole::DataFolder())) return E_ACCESSDENIED;
  ++g_initCount;
  return S_OK;
}

void OleUninitialize() {
  if (g_initCount > 0) --g_initCount;
}
