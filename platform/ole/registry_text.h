// The registry file's text: sections of key=value lines.
//
//   ; comment
//   [Tabrelo.Application]
//   CLSID={...}
//
//   [CLSID\{...}]
//   ProgID=Tabrelo.Application
//   LocalServer32="/opt/tabrelo/tabrelo" /Automation
//
// Parsing is strict: anything else is damage, reported with its line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/registry.h"

namespace ole::registry {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // in file order

  const std::string* Find(std::string_view key) const;
  void Set(std::string_view key, std::string_view value);
  void Erase(std::string_view key);
};

struct ClassesRoot {
  std::vector<Section> sections;  // in file order

  const Section* Find(std::string_view name) const;
  Section& FindOrAdd(std::string_view name);
  void Erase(std::string_view name);
};

// Fails with "line N: what is wrong" for text that is not a classes root:
// bad lines, duplicate sections or keys, a ProgID whose CLSID is not a
// GUID, a CLSID section whose name is not one.
std::optional<ClassesRoot> ParseClassesRoot(std::string_view text, std::string* error);
std::string FormatClassesRoot(const ClassesRoot& root);

// The typed view. A ProgID section is named after the ProgID; a class
// section is "CLSID\{...}".
std::string ClassSectionName(REFCLSID clsid);
bool IsValidProgId(std::string_view progId);
std::optional<CLSID> LookupProgId(const ClassesRoot& root, std::string_view progId);
std::optional<ClassEntry> LookupClass(const ClassesRoot& root, REFCLSID clsid);
// Adds or replaces the class, unlinking a ProgID that named it before and a
// class that the ProgID named before.
void PutClass(ClassesRoot& root, const ClassEntry& entry);

}  // namespace ole::registry
