// The registry of classes that can be started out of process, one file
// under ole::DataFolder()/registry laid out like the Windows classes root:
// a ProgID names its CLSID; a CLSID names its ProgID and its LocalServer32
// command line.
//
// Writers take a lock and replace the file atomically, so processes writing
// at once cannot corrupt it. A damaged file is never emptied or rewritten:
// lookups and writes fail with REGDB_E_READREGDB, and the message naming the
// file goes to stderr and ole::LastActivationError(). A file or folder that
// is not the user's own (trust.h) is refused the same way: lookups fail with
// REGDB_E_READREGDB, writes with REGDB_E_WRITEREGDB or REGDB_E_READREGDB.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/types.h"

constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151);

namespace ole::registry {

struct ClassEntry {
  CLSID clsid;
  std::string progId;
  std::string localServer32;  // command line: absolute path, then arguments
};

// Adds or replaces the class. E_INVALIDARG for a ProgID outside
// [A-Za-z0-9._-] (or empty, or longer than 255) or a command line that is
// empty or holds a line break; REGDB_E_WRITEREGDB when the file cannot be
// written.
HRESULT WriteClass(const ClassEntry& entry);

// CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT FindProgId(std::string_view progId, CLSID* clsid);

// REGDB_E_CLASSNOTREG when the CLSID is not registered.
HRESULT FindClass(REFCLSID clsid, ClassEntry* entry);

// The registry file's path (which need not exist yet).
std::string FilePath();

}  // namespace ole::registry
