#include "platform/ole/waiting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ole {

namespace {

constexpr std::chrono::milliseconds kDefaultCallTimeout = std::chrono::seconds(30);

ServedWhileWaiting& Served() {
  static auto* served = new ServedWhileWaiting;
  return *served;
}

}  // namespace

void SetServedWhileWaiting(ServedWhileWaiting served) { Served() = std::move(served); }

const ServedWhileWaiting& GetServedWhileWaiting() { return Served(); }

std::chrono::milliseconds CallTimeout() {
  // TABRELO_CALL_TIMEOUT_MS: the limit in milliseconds (a positive whole
  // number), so that tests need not wait the 30 s a user gets.
  const char* text = std::getenv("TABRELO_CALL_TIMEOUT_MS");
  if (!text || !*text) return kDefaultCallTimeout;
  char* end = nullptr;
  errno = 0;
  long long ms = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || ms <= 0) {
    std::fprintf(stderr, "tabrelo: TABRELO_CALL_TIMEOUT_MS=\"%s\" is not a positive number of milliseconds; calls wait %lld ms\n",
                 text, static_cast<long long>(kDefaultCallTimeout.count()));
    return kDefaultCallTimeout;
  }
  return std::chrono::milliseconds(ms);
}

}  // namespace ole
