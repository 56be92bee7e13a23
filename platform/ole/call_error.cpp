/*
 * Holds the last message about a failed cross-process call in a heap string that is never
 * destroyed. Setting a message also prints it to stderr with a prefix.
 */
#include "platform/ole/call_error.h"

#include <cstdio>

namespace ole {

namespace {
std::string& Message() {
  static auto* message = new std::string;
  return *message;
}
}  // namespace

std::string LastCallError() { return Message(); }

void ClearCallError() { Message().clear(); }

void SetCallError(std::string message) {
  std::fprintf(stderr, "tabrelo: %s\n", message.c_str());
  Message() = std::move(message);
}

}  // namespace ole
