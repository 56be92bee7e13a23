/*
 * Renders a Message, or a single VARIANT, as one line of text. Dump puts the call id first and
 * hands the body to Dumper through std::visit, which picks the overload for the message type that
 * is held. Each overload formats its own fields and passes any variants to Value, which recurses
 * into arrays of VARIANT. Object pointers are named by the caller's ObjectNamer, or print as
 * "object" when none is given, so tests can give objects stable names. Hex, Quote and Double fix
 * the formats of codes, text and doubles, so equal messages give equal strings.
 */
#include "platform/ole/wire/dump.h"

#include <cstdio>

#include "platform/ole/bstr.h"
#include "platform/ole/guid.h"
#include "platform/ole/interfaces.h"
#include "platform/ole/safearray.h"

namespace ole::wire {

namespace {

// Always eight hex digits: 5 prints as "0x00000005" and 0x80020009 as "0x80020009". Sixteen bytes
// hold the ten characters and the terminator.
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Backslash-escapes quote and backslash, and prints any byte outside printable ASCII as \xNN, so
// the output stays on one line. Bytes are taken one at a time, so the UTF-8 "é" (C3 A9) prints as
// "\xC3\xA9".
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

// Seventeen significant digits are enough for distinct doubles to print differently; for example
// 0.1 prints as 0.10000000000000001.
std::string Double(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Comma-separated ids in brackets with no spaces; an empty list prints "[]".
std::string Ids(const std::vector<DISPID>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

// A null pointer prints "null" without calling the namer; with an empty namer every non-null
// pointer prints "object".
std::string Object(IUnknown* object, const ObjectNamer& name) {
  if (!object) return "null";
  return name ? name(object) : "object";
}

std::string Value(const VARIANT& v, const ObjectNamer& name) {
  // Only arrays of VARIANT are expanded here; any other array type falls to the switch's default
  // and prints as "VT" followed by its number.
  if (v.vt == (VT_ARRAY | VT_VARIANT)) {
    if (!v.parray) return "ARRAY null";
    std::string out = "ARRAY[";
    // Each dimension prints as lower bound:element count, so a three-element array starting at 0
    // prints "ARRAY[0:3]{...}". The elements then print flat, in stored order, each through Value
    // so that nested arrays recurse.
    const auto& bounds = v.parray->bounds;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
      out += (d ? "," : "") + std::to_string(bounds[d].lLbound) + ":" + std::to_string(bounds[d].cElements);
    }
    out += "]{";
    for (std::size_t i = 0; i < v.parray->elements.size(); ++i)
      out += (i ? ", " : "") + Value(v.parray->elements[i], name);
    return out + "}";
  }
  // A type not listed below prints as "VT" and its number, so an unexpected value still shows up
  // in the text.
  switch (v.vt) {
    case VT_EMPTY:
      return "EMPTY";
    case VT_NULL:
      return "NULL";
    case VT_I2:
      return "I2 " + std::to_string(v.iVal);
    case VT_I4:
      return "I4 " + std::to_string(v.lVal);
    case VT_INT:
      return "INT " + std::to_string(v.intVal);
    case VT_ERROR:
      return "ERROR " + Hex(static_cast<std::uint32_t>(v.scode));
    case VT_R8:
      return "R8 " + Double(v.dblVal);
    case VT_DATE:
      return "DATE " + Double(v.date);
    case VT_BOOL:
      // Any non-zero boolVal prints as true.
      return std::string("BOOL ") + (v.boolVal ? "true" : "false");
    case VT_BSTR:
      return "BSTR " + Quote(BstrView(v.bstrVal));
    case VT_UNKNOWN:
      return "UNKNOWN " + Object(v.punkVal, name);
    case VT_DISPATCH:
      return "DISPATCH " + Object(v.pdispVal, name);
    default:
      return "VT " + std::to_string(v.vt);
  }
}

// Has one call operator per Body alternative; std::visit does not compile unless every alternative
// has a matching overload.
struct Dumper {
  // Refers to Dump's argument and is used only for the one visit.
  const ObjectNamer& name;

  std::string operator()(const Publish& m) const {
    std::string out = "Publish";
    for (const auto& c : m.classes)
      out += " {" + GuidToString(c.clsid) + " " + Quote(c.progId) + " #" + std::to_string(c.classObject) + "}";
    return out;
  }
  std::string operator()(const CreateInstance& m) const {
    return "CreateInstance #" + std::to_string(m.classObject) + " iid=" + GuidToString(m.iid);
  }
  std::string operator()(const CreateInstanceReply& m) const {
    return "CreateInstanceReply hr=" + Hex(static_cast<std::uint32_t>(m.hr)) + " #" + std::to_string(m.object);
  }
  std::string operator()(const QueryInterface& m) const {
    return "QueryInterface #" + std::to_string(m.object) + " iid=" + GuidToString(m.iid);
  }
  std::string operator()(const QueryInterfaceReply& m) const {
    return "QueryInterfaceReply hr=" + Hex(static_cast<std::uint32_t>(m.hr));
  }
  std::string operator()(const Release& m) const {
    return "Release #" + std::to_string(m.object) + " count=" + std::to_string(m.count);
  }
  std::string operator()(const GetIDsOfNames& m) const {
    std::string out = "GetIDsOfNames #" + std::to_string(m.object) + " riid=" + GuidToString(m.riid) +
                      " lcid=" + Hex(m.lcid) + " names=[";
    for (std::size_t i = 0; i < m.names.size(); ++i) out += (i ? "," : "") + Quote(m.names[i]);
    return out + "]";
  }
  std::string operator()(const GetIDsOfNamesReply& m) const {
    return "GetIDsOfNamesReply hr=" + Hex(static_cast<std::uint32_t>(m.hr)) + " dispids=" + Ids(m.dispids);
  }
  std::string operator()(const Invoke& m) const {
    // The args print in stored order, which is the reverse DISPPARAMS order, and the named ids
    // follow after them.
    std::string out = "Invoke #" + std::to_string(m.object) + " dispid=" + std::to_string(m.dispid) +
                      " riid=" + GuidToString(m.riid) + " lcid=" + Hex(m.lcid) + " flags=" + std::to_string(m.flags) +
                      " result=" + (m.wantResult ? "yes" : "no") + " args=[";
    for (std::size_t i = 0; i < m.args.size(); ++i) out += (i ? ", " : "") + Value(m.args[i], name);
    return out + "] named=" + Ids(m.namedArgs);
  }
  std::string operator()(const InvokeReply& m) const {
    std::string out = "InvokeReply hr=" + Hex(static_cast<std::uint32_t>(m.hr));
    // An absent result prints "none", unlike a result that is present but empty, which prints
    // "EMPTY".
    out += " result=" + (m.result ? Value(m.result->value, name) : std::string("none"));
    if (m.exception) {
      const auto& e = *m.exception;
      out += " exception={code=" + std::to_string(e.code) + " source=" + Quote(e.source) +
             " description=" + Quote(e.description) + " helpFile=" + Quote(e.helpFile) +
             " helpContext=" + std::to_string(e.helpContext) + " scode=" + Hex(static_cast<std::uint32_t>(e.scode)) +
             "}";
    }
    return out + " argErr=" + std::to_string(m.argErr);
  }
};

}  // namespace

// A Release of object 5 prints, for example, as "call=0 Release #5 count=1".
std::string Dump(const Message& message, const ObjectNamer& nameObject) {
  return "call=" + std::to_string(message.callId) + " " + std::visit(Dumper{nameObject}, message.body);
}

// Uses the same formatting as the values inside Dump, so single values and messages read alike.
std::string DumpValue(const VARIANT& value, const ObjectNamer& nameObject) { return Value(value, nameObject); }

}  // namespace ole::wire
