// What the password database says about a user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace ole {

struct UserAccount {
  std::string name;
  std::string home;  // as the database has it, possibly empty or relative
};

// Nothing when the database does not know the user or cannot be read.
std::optional<UserAccount> FindUserAccount(uid_t uid);

}  // namespace ole
