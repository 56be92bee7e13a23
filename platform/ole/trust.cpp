/*
 * Decides whether a file or folder may be used by comparing its stat owner with the effective user
 * and refusing any group or other write bit. Each refusal goes to SetActivationError with a
 * message that names the path and a fix that can be pasted. CheckOwn stats a path or an open
 * descriptor and maps the outcome to Trust. MakeOwnFolder creates the folder chain with
 * MakeFolders, then runs the same check on the result.
 */
#include "platform/ole/trust.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ole/activation_error.h"
#include "platform/ole/user_account.h"

namespace ole {

namespace {

// "nobody (uid 65534)", or "uid 1234" for a user the password database
// does not know; without the number, the name alone when there is one.
std::string UserName(uid_t uid, bool withNumber) {
  // The number alone is the fallback when FindUserAccount has no entry, so an unknown owner is
  // still named.
  const std::string number = "uid " + std::to_string(uid);
  std::optional<UserAccount> account = FindUserAccount(uid);
  if (!account) return number;
  return withNumber ? account->name + " (" + number + ")" : account->name;
}

// The path as a shell word, so the fix can be pasted as it is.
std::string ShellWord(const std::string& path) {
  // A path made only of these characters is returned unquoted; anything else, a space for
  // instance, is wrapped in single quotes.
  if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@") ==
      std::string::npos)
    return path;
  std::string word = "'";
  // A single quote cannot stand inside single quotes, so it closes the quote, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

Trust Checked(const struct stat& st, std::string_view what, const std::string& path) {
  std::string reason = DistrustReason(st, what, path);
  if (reason.empty()) return Trust::Own;
  SetActivationError(std::move(reason));
  return Trust::Refused;
}

// Reads errno, so it must run straight after the stat or fstat that failed.
Trust Failed(std::string_view what, const std::string& path) {
  SetActivationError("cannot check " + std::string(what) + " " + path + ": " + std::strerror(errno));
  return Trust::Refused;
}

}  // namespace

std::string DistrustReason(const struct stat& st, std::string_view what, const std::string& path) {
  const std::string named = std::string(what) + " " + path;
  if (st.st_uid != ::geteuid())
    return named + " belongs to " + UserName(st.st_uid, true) + ", not to you (" + UserName(::geteuid(), false) +
           "), so it is not used; remove it, or set XDG_DATA_HOME to a folder of your own";
  const bool group = st.st_mode & S_IWGRP;
  const bool others = st.st_mode & S_IWOTH;
  // Mode 0775 gives "group" and 0777 gives "group and others".
  if (group || others)
    return named + " is writable by " + (group && others ? "group and others" : group ? "group" : "others") +
           ", so it is not used; run chmod go-w " + ShellWord(path);
  return {};
}

Trust CheckOwn(std::string_view what, const std::string& path) {
  struct stat st;
  // A missing path is Missing with no reason set, so a caller can tell absence from refusal; any
  // other stat failure is Refused with the errno text.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? Trust::Missing : Failed(what, path);
  return Checked(st, what, path);
}

Trust CheckOwn(std::string_view what, const std::string& path, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Failed(what, path);
  return Checked(st, what, path);
}

bool MakeFolders(const std::string& path) {
  // The search starts at index 1 so a leading slash never yields an empty prefix: for "/a/b" the
  // prefixes are "/a" and then "/a/b", the last taken when find returns npos and substr keeps the
  // whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  // mkdir also reports EEXIST for a non-folder of that name, so the final stat tells a folder from
  // anything else and ENOTDIR gives the reason.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool MakeOwnFolder(std::string_view what, const std::string& path) {
  if (!MakeFolders(path)) {
    SetActivationError("cannot create " + std::string(what) + " " + path + ": " + std::strerror(errno));
    return false;
  }
  switch (CheckOwn(what, path)) {
    case Trust::Own:
      return true;
    case Trust::Missing:
      // The folder existed a moment before, so Missing means it vanished between creation and the
      // check.
      SetActivationError(std::string(what) + " " + path + " was removed as soon as it was made");
      return false;
    case Trust::Refused:
      return false;
  }
  return false;
}

}  // namespace ole
