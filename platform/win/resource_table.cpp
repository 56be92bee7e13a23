/*
 * Holds the program's resources in one mutex-guarded map keyed by (type, id), storing a language
 * and a view of the bytes. Registering an existing key replaces it. Lookup ignores the language
 * and gives an empty span for an unknown key.
 */
#include "platform/win/resource_table.h"

#include <map>
#include <mutex>
#include <utility>

namespace win {
namespace {

struct Entry {
  std::uint16_t language;
  std::span<const std::uint8_t> bytes;
};

struct Table {
  std::mutex mutex;
  std::map<std::pair<int, int>, Entry> entries;
};

// Function-local so registration from other static initialisers is safe.
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

void RegisterResource(int type, int id, std::uint16_t language, std::span<const std::uint8_t> bytes) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.entries.insert_or_assign({type, id}, Entry{language, bytes});
}

std::span<const std::uint8_t> FindResource(int type, int id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find({type, id});
  if (it == table.entries.end()) return {};
  return it->second.bytes;
}

}  // namespace win
