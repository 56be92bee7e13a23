// The object runtime's basic types: status codes, GUIDs, BSTR, VARIANT,
// SAFEARRAY, DISPPARAMS and EXCEPINFO. The names, type codes and status
// values are those of OLE Automation, so code written against it reads the
// same; the layouts are our own.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using LCID = DWORD;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using DISPID = LONG;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using OLECHAR = char;  // text is UTF-8 throughout
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPCTSTR = const char*;
using LPTSTR = char*;
using LPCSTR = const char*;

// C-style truth values, apart from VARIANT_BOOL below.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// VARIANT_TRUE is -1 with all 16 bits set, not 1 as for BOOL.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// Success is any non-negative value, so S_FALSE (1) succeeds just as S_OK does; every failure code
// has its top bit set.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Takes the code as an unsigned literal and converts it to the signed HRESULT, so 0x80004005
// becomes negative and FAILED holds for it.
constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
constexpr HRESULT CO_E_APPNOTFOUND = MakeHresult(0x800401F5);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHresult(0x80080005);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHresult(0x80010108);
constexpr HRESULT RPC_E_TIMEOUT = MakeHresult(0x8001011F);

// Variant type codes.
enum : VARTYPE {
  // Base type codes; VT_ARRAY and VT_BYREF are flag bits or-ed onto one of them, e.g. VT_ARRAY |
  // VT_VARIANT is 0x200C, an array of variants.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  // Written in hex: VT_INT is 22 and VT_UINT 23, so 20 and 21 are not listed.
  VT_INT = 0x16,
  VT_UINT = 0x17,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

// Invoke kinds and the named argument of a property put.
constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

// The defaulted equality compares the fields memberwise, Data4 element by element.
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;

// A BSTR points at UTF-8 text that is preceded by its byte length and
// followed by a terminating zero; null is the empty string.
using BSTR = OLECHAR*;

// Only pointers to these appear below, so declarations are enough.
class IUnknown;
class IDispatch;
struct SAFEARRAY;

// vt says which union member is live; with no constructor a new VARIANT is indeterminate until
// VariantInit makes it VT_EMPTY.
struct VARIANT {
  VARTYPE vt;
  union {
    SHORT iVal;
    LONG lVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    float fltVal;
    double dblVal;
    DATE date;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // The eight-byte member that VariantInit zeroes to clear the payload; no type code listed here
    // selects it.
    std::int64_t llVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPCVARIANT = const VARIANT*;

// cElements is the element count of one dimension and lLbound the index of its first element.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct DISPPARAMS {
  VARIANTARG* rgvarg;         // arguments in reverse order
  DISPID* rgdispidNamedArgs;  // dispids of the named arguments
  // cArgs counts every entry of rgvarg, named ones included; cNamedArgs says how many of them
  // rgdispidNamedArgs names.
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  void* pfnDeferredFillIn;
  SCODE scode;
};
