/*
 * Reads a user's password-database entry with getpwuid_r, doubling a 16 KiB buffer while the call
 * reports ERANGE, up to 1 MiB, and returns its name and home with null fields made empty.
 */
#include "platform/ole/user_account.h"

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace ole {

std::optional<UserAccount> FindUserAccount(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  int error;
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || !found) return std::nullopt;
  return UserAccount{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

}  // namespace ole
