/*
 * Finds and checks the per-user data folder, and lets the runtime start only when that folder is
 * in order. DataFolder takes the first absolute source among XDG_DATA_HOME, HOME and the password
 * database entry. CheckDataFolder either creates the folder or checks it, and OleInitialize needs
 * the result to be the user's own.
 */
#include "platform/ole/runtime.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/ole/activation_error.h"
#include "platform/ole/user_account.h"

namespace ole {

namespace {

constexpr const char* kWhat = "the data folder";

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// "/data/" + "tabrelo" is "/data/tabrelo".
std::string Join(std::string folder, const char* name) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + name;
}

// Where the password database puts the user's home; empty when it says
// nothing usable.
std::string PasswordDatabaseHome() {
  std::optional<UserAccount> account = FindUserAccount(::geteuid());
  if (!account || !IsAbsolute(account->home.c_str())) return {};
  return account->home;
}

}  // namespace

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(xdg)) return Join(xdg, "tabrelo");
  const char* homeVariable = std::getenv("HOME");
  std::string home = IsAbsolute(homeVariable) ? homeVariable : PasswordDatabaseHome();
  if (home.empty()) return {};
  return Join(home, ".local/share/tabrelo");
}

Trust CheckDataFolder(bool create) {
  const std::string folder = DataFolder();
  if (folder.empty()) {
    SetActivationError("there is no data folder: XDG_DATA_HOME and HOME are not set to full paths, and the "
                       "password database has no home folder for uid " + std::to_string(::geteuid()));
    return Trust::Refused;
  }
  // With create, the answer is only Own or Refused, never Missing.
  if (create) return MakeOwnFolder(kWhat, folder) ? Trust::Own : Trust::Refused;
  return CheckOwn(kWhat, folder);
}

}  // namespace ole

namespace {

int g_initCount = 0;

}  // namespace

HRESULT OleInitialize(void*) {
  // Cleared first, so a reason left by an earlier failed start is not reported for this one.
  ole::ClearActivationError();
  if (ole::CheckDataFolder(true) != ole::Trust::Own) return E_ACCESSDENIED;
  ++g_initCount;
  return S_OK;
}

void OleUninitialize() {
  // Stops at zero, so unmatched calls leave the count at zero.
  if (g_initCount > 0) --g_initCount;
}
