// The runtime trusts only what is the user's own. Its data folder, the
// registry folder and the registry file must belong to the user who runs the
// program and must not be writable by group or others, the way ssh treats
// ~/.ssh: otherwise another user could plant a registry whose local server
// the program would start. What fails the check is refused, with its path
// and the fix.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace ole {

enum class Trust { Own, Missing, Refused };

// Why the file or folder `st` describes is not the user's own, with the
// path and the fix; empty when it is. `what` names it ("the data folder").
std::string DistrustReason(const struct stat& st, std::string_view what, const std::string& path);

// Checks the file or folder at `path` (symbolic links followed). Refused
// sets the reason (activation_error.h), as does any failure but a missing
// path.
Trust CheckOwn(std::string_view what, const std::string& path);
// The same for a file already open, so what was checked is what is read.
Trust CheckOwn(std::string_view what, const std::string& path, int fd);

// mkdir -p; new folders are private to the user, whatever the umask. True
// when the folder exists afterwards, otherwise errno says why.
bool MakeFolders(const std::string& path);
// Makes the folder when it is missing and checks it. False, with the reason
// set, when it cannot be made or is not the user's own.
bool MakeOwnFolder(std::string_view what, const std::string& path);

}  // namespace ole
