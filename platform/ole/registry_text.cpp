/*
 * Reads and writes the registry's line-based text: bracketed section headers followed by key=value
 * lines, kept in file order. ParseClassesRoot first rejects structural faults with their line
 * number, then CheckTyped applies the rules for the two section kinds: "CLSID\{guid}" sections
 * holding ProgID and LocalServer32, and ProgID sections holding CLSID. Lookups read a parsed root,
 * PutClass edits it in memory keeping ProgID and class linked one-to-one, and FormatClassesRoot
 * writes it back as text that parses again.
 */
#include "platform/ole/registry_text.h"

#include <algorithm>

#include "platform/ole/guid.h"

namespace ole::registry {

namespace {

constexpr std::string_view kClassPrefix = "CLSID\\";
constexpr std::string_view kClsidKey = "CLSID";
constexpr std::string_view kProgIdKey = "ProgID";
constexpr std::string_view kLocalServerKey = "LocalServer32";

// substr tolerates names shorter than the prefix; a bare "CLSID" has no backslash and so counts as
// a ProgID section.
bool IsClassSection(std::string_view name) { return name.substr(0, kClassPrefix.size()) == kClassPrefix; }

// Always answers false so callers can return it directly. ParseClassesRoot pairs it with nullopt
// through the comma operator.
bool Fail(std::string* error, std::size_t line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// The typed rules, on a root that parsed as sections; headerLines[i] is
// where section i starts.
bool CheckTyped(const ClassesRoot& root, const std::vector<std::size_t>& headerLines, std::string* error) {
  // headerLines runs parallel to sections, so index i gives the header line for a section's error.
  for (std::size_t i = 0; i < root.sections.size(); ++i) {
    const Section& s = root.sections[i];
    if (IsClassSection(s.name)) {
      // LocalServer32 is not checked here; a class with no ProgID passes.
      if (!GuidFromString(std::string_view(s.name).substr(kClassPrefix.size())))
        return Fail(error, headerLines[i], "section does not name a CLSID");
      const std::string* progId = s.Find(kProgIdKey);
      if (progId && !IsValidProgId(*progId)) return Fail(error, headerLines[i], "class has an invalid ProgID");
    } else {
      // The CLSID only has to parse; no matching class section is required.
      if (!IsValidProgId(s.name)) return Fail(error, headerLines[i], "section is not a ProgID");
      const std::string* clsid = s.Find(kClsidKey);
      if (!clsid || !GuidFromString(*clsid)) return Fail(error, headerLines[i], "ProgID has no valid CLSID");
    }
  }
  return true;
}

}  // namespace

// First match wins; parsing rejects duplicate keys, so there is at most one.
const std::string* Section::Find(std::string_view key) const {
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

// An existing key keeps its place; a new one goes at the end, so formatting preserves order.
void Section::Set(std::string_view key, std::string_view value) {
  for (auto& [k, v] : values) {
    if (k == key) {
      v = value;
      return;
    }
  }
  values.emplace_back(key, value);
}

void Section::Erase(std::string_view key) {
  std::erase_if(values, [&](const auto& kv) { return kv.first == key; });
}

const Section* ClassesRoot::Find(std::string_view name) const {
  for (const Section& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// The reference points into the vector; a later FindOrAdd that adds a section can invalidate it.
Section& ClassesRoot::FindOrAdd(std::string_view name) {
  for (Section& s : sections)
    if (s.name == name) return s;
  sections.push_back(Section{std::string(name), {}});
  return sections.back();
}

void ClassesRoot::Erase(std::string_view name) {
  std::erase_if(sections, [&](const Section& s) { return s.name == name; });
}

std::optional<ClassesRoot> ParseClassesRoot(std::string_view text, std::string* error) {
  ClassesRoot root;
  std::vector<std::size_t> headerLines;
  Section* current = nullptr;
  std::size_t lineNumber = 0;
  // Empty text gives an empty root. A final line without '\n' is still read, and a trailing '\n'
  // adds no extra line.
  while (!text.empty()) {
    ++lineNumber;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    // A '\r' is refused, so a file with CRLF line endings fails.
    if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos)
      return Fail(error, lineNumber, "control characters"), std::nullopt;
    // Blank and comment lines are skipped but still counted, so reported line numbers match the
    // file.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The name must be non-empty and may not contain ']': "[]" and "[a]b]" both fail.
      if (line.size() < 3 || line.back() != ']' || line.find(']') != line.size() - 1)
        return Fail(error, lineNumber, "malformed section header"), std::nullopt;
      std::string_view name = line.substr(1, line.size() - 2);
      if (root.Find(name)) return Fail(error, lineNumber, "duplicate section"), std::nullopt;
      root.sections.push_back(Section{std::string(name), {}});
      headerLines.push_back(lineNumber);
      // Reset after each push_back, since reallocation may move the earlier sections.
      current = &root.sections.back();
      continue;
    }
    std::size_t eq = line.find('=');
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". An empty value is
    // allowed.
    if (eq == std::string_view::npos || eq == 0)
      return Fail(error, lineNumber, "expected [section] or key=value"), std::nullopt;
    if (!current) return Fail(error, lineNumber, "value outside a section"), std::nullopt;
    std::string_view key = line.substr(0, eq);
    if (current->Find(key)) return Fail(error, lineNumber, "duplicate key"), std::nullopt;
    current->values.emplace_back(key, line.substr(eq + 1));
  }
  // Runs only once the whole text has parsed, so structural errors are reported first.
  if (!CheckTyped(root, headerLines, error)) return std::nullopt;
  return root;
}

std::string FormatClassesRoot(const ClassesRoot& root) {
  // The comment line and the blank lines before headers are skipped when the text is parsed back.
  std::string text = "; Tabrelo registry: the classes that can be started out of process\n";
  for (const Section& s : root.sections) {
    text += "\n[" + s.name + "]\n";
    for (const auto& [k, v] : s.values) text += k + "=" + v + "\n";
  }
  return text;
}

std::string ClassSectionName(REFCLSID clsid) { return std::string(kClassPrefix) + GuidToString(clsid); }

// Backslash is not allowed, so a valid ProgID can never collide with a "CLSID\" section name.
bool IsValidProgId(std::string_view progId) {
  if (progId.empty() || progId.size() > 255) return false;
  return std::all_of(progId.begin(), progId.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::optional<CLSID> LookupProgId(const ClassesRoot& root, std::string_view progId) {
  // Keeps a class section from being read as a ProgID section.
  if (IsClassSection(progId)) return std::nullopt;
  const Section* s = root.Find(progId);
  if (!s) return std::nullopt;
  const std::string* clsid = s->Find(kClsidKey);
  return clsid ? GuidFromString(*clsid) : std::nullopt;
}

std::optional<ClassEntry> LookupClass(const ClassesRoot& root, REFCLSID clsid) {
  const Section* s = root.Find(ClassSectionName(clsid));
  if (!s) return std::nullopt;
  // Missing keys leave empty strings; CreateLocalServerObject treats an empty LocalServer32 as
  // unregistered.
  ClassEntry entry{clsid, {}, {}};
  if (const std::string* progId = s->Find(kProgIdKey)) entry.progId = *progId;
  if (const std::string* server = s->Find(kLocalServerKey)) entry.localServer32 = *server;
  return entry;
}

// Example: class A had ProgID "P" and is now put with "Q". Section "P" is erased if it still names
// A. If "Q" named class B, B loses its ProgID key. Then "Q" names A, and A's section gets "Q" and
// the new server.
void PutClass(ClassesRoot& root, const ClassEntry& entry) {
  const std::string classSection = ClassSectionName(entry.clsid);
  // The ProgID this class had before stops naming it.
  if (const Section* old = root.Find(classSection)) {
    const std::string* oldProgId = old->Find(kProgIdKey);
    // Erased only while it still points at this class, so a ProgID that now names another class
    // survives.
    if (oldProgId && *oldProgId != entry.progId && LookupProgId(root, *oldProgId) == entry.clsid)
      root.Erase(std::string(*oldProgId));
  }
  // The class this ProgID named before loses its ProgID.
  if (auto previous = LookupProgId(root, entry.progId); previous && !(*previous == entry.clsid)) {
    for (Section& s : root.sections)
      if (s.name == ClassSectionName(*previous)) s.Erase(kProgIdKey);
  }
  root.FindOrAdd(entry.progId).Set(kClsidKey, GuidToString(entry.clsid));
  Section& cls = root.FindOrAdd(classSection);
  cls.Set(kProgIdKey, entry.progId);
  cls.Set(kLocalServerKey, entry.localServer32);
}

}  // namespace ole::registry
