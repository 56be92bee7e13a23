// BSTR allocation. A BSTR is owned by exactly one holder, which frees it
// with SysFreeString; null stands for the empty string.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/types.h"

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// The text of a BSTR, embedded zeros included.
std::string_view BstrView(BSTR text);
// A new BSTR that holds `text`, embedded zeros included.
BSTR BstrFromView(std::string_view text);
