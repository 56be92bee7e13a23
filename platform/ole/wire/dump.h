// Messages as text, one line per message and values inline, for tests
// that compare what went over the wire and for diagnostics.
#pragma once

#include <functional>
#include <string>

#include "platform/ole/wire/messages.h"

namespace ole::wire {

// Names an object found in a variant; by default "object".
using ObjectNamer = std::function<std::string(IUnknown* object)>;

std::string Dump(const Message& message, const ObjectNamer& nameObject = {});
std::string DumpValue(const VARIANT& value, const ObjectNamer& nameObject = {});

}  // namespace ole::wire
