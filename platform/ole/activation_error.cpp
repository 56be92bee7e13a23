/*
 * Keeps the last activation failure message in a static string created on first use. Setting a
 * message also prints it to stderr with a prefix.
 */
#include "platform/ole/activation_error.h"

#include <cstdio>

#include "platform/ole/local_server.h"

namespace ole {

namespace {
std::string& Message() {
  static std::string message;
  return message;
}
}  // namespace

void ClearActivationError() { Message().clear(); }

void SetActivationError(std::string message) {
  std::fprintf(stderr, "tabrelo: %s\n", message.c_str());
  Message() = std::move(message);
}

std::string LastActivationError() { return Message(); }

}  // namespace ole
