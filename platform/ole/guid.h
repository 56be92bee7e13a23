// GUIDs in their registry text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/types.h"

std::string GuidToString(REFGUID guid);
std::optional<GUID> GuidFromString(std::string_view text);
