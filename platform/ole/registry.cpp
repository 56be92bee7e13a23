#include "platform/ole/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ole/activation_error.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry_text.h"
#include "platform/ole/runtime.h"
#include "platform/ole/sys_io.h"
#include "platform/ole/trust.h"

namespace ole::registry {

namespace {

// Far more than any real registry; a bigger file is not ours.
constexpr std::size_t kMaxFileSize = 4 << 20;

constexpr const char* kFolderWhat = "the registry folder";

std::string Folder() { return DataFolder() + "/registry"; }

std::string SystemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Reads and parses the file; a missing file, or a missing folder on the way
// to it, leaves `root` empty. A file that is not the user's own, or lies in
// a folder that is not, is refused; a damaged or unreadable file is reported
// (the file is not touched). Both answer false.
bool LoadRoot(ClassesRoot* root) {
  if (Trust data = CheckDataFolder(false); data != Trust::Own) return data == Trust::Missing;
  if (Trust folder = CheckOwn(kFolderWhat, Folder()); folder != Trust::Own) return folder == Trust::Missing;
  const std::string path = FilePath();
  sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT) return true;
    SetActivationError(SystemError("cannot open the registry file", path));
    return false;
  }
  // Checked once open: what was checked is what is read.
  if (CheckOwn("the registry file", path, fd.Get()) != Trust::Own) return false;
  std::string text;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetActivationError(SystemError("cannot read the registry file", path));
      return false;
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
      SetActivationError("the registry file " + path + " is damaged (larger than 4 MiB); it was left as it is");
      return false;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  std::string error;
  auto parsed = ParseClassesRoot(text, &error);
  if (!parsed) {
    SetActivationError("the registry file " + path + " is damaged (" + error + "); it was left as it is");
    return false;
  }
  *root = std::move(*parsed);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Temporary file in the same folder, flushed, then renamed over the file,
// so a reader sees the old text or the new one and never a mixture.
HRESULT ReplaceFile(const std::string& folder, const std::string& text) {
  const std::string path = FilePath();
  std::string temp = path + ".XXXXXX";
  sys::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.Valid()) {
    SetActivationError(SystemError("cannot create a file in", folder));
    return REGDB_E_WRITEREGDB;
  }
  bool ok = WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
  int closed = ::close(fd.Release());
  if (!ok || closed != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    SetActivationError(SystemError("cannot write the registry file", path));
    ::unlink(temp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  sys::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());  // makes the rename itself durable
  return S_OK;
}

bool ValidCommandLineText(std::string_view text) {
  return !text.empty() && text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string FilePath() { return Folder() + "/classes"; }

HRESULT WriteClass(const ClassEntry& entry) {
  ClearActivationError();
  if (!IsValidProgId(entry.progId) || !ValidCommandLineText(entry.localServer32)) return E_INVALIDARG;
  // The data folder is checked before anything is made inside it.
  if (CheckDataFolder(true) != Trust::Own) return REGDB_E_WRITEREGDB;
  const std::string folder = Folder();
  if (!MakeOwnFolder(kFolderWhat, folder)) return REGDB_E_WRITEREGDB;
  const std::string lockPath = folder + "/classes.lock";
  sys::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.Valid()) {
    SetActivationError(SystemError("cannot open the registry lock", lockPath));
    return REGDB_E_WRITEREGDB;
  }
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetActivationError(SystemError("cannot lock", lockPath));
      return REGDB_E_WRITEREGDB;
    }
  }
  ClassesRoot root;
  if (!LoadRoot(&root)) return REGDB_E_READREGDB;
  PutClass(root, entry);
  return ReplaceFile(folder, FormatClassesRoot(root));  // the lock goes with `lock`
}

HRESULT FindProgId(std::string_view progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  ClassesRoot root;
  if (!LoadRoot(&root)) return REGDB_E_READREGDB;
  auto found = LookupProgId(root, progId);
  if (!found) return CO_E_CLASSSTRING;
  *clsid = *found;
  return S_OK;
}

HRESULT FindClass(REFCLSID clsid, ClassEntry* entry) {
  if (!entry) return E_POINTER;
  ClassesRoot root;
  if (!LoadRoot(&root)) return REGDB_E_READREGDB;
  auto found = LookupClass(root, clsid);
  if (!found) return REGDB_E_CLASSNOTREG;
  *entry = std::move(*found);
  return S_OK;
}

}  // namespace ole::registry
