// The messages of the wire protocol as values. Variants in them are owned
// (cleared when the message goes); object references inside variants are
// live pointers: proxies or our own objects, made by the decoder's
// ObjectImporter and named by the encoder's ObjectExporter (object_refs.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ole/types.h"
#include "platform/ole/wire/format.h"

namespace ole::wire {

// One VARIANT, cleared on destruction.
class OwnedVariant {
 public:
  OwnedVariant();
  OwnedVariant(OwnedVariant&& other) noexcept;
  OwnedVariant& operator=(OwnedVariant&& other) noexcept;
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant();

  VARIANT value;
};

// VARIANTs in one block (as DISPPARAMS wants them), cleared on destruction.
class VariantList {
 public:
  VariantList() = default;
  explicit VariantList(std::size_t count);
  VariantList(VariantList&& other) noexcept;
  VariantList& operator=(VariantList&& other) noexcept;
  VariantList(const VariantList&) = delete;
  VariantList& operator=(const VariantList&) = delete;
  ~VariantList();

  std::size_t size() const { return items_.size(); }
  VARIANT* data() { return items_.data(); }
  VARIANT& operator[](std::size_t i) { return items_[i]; }
  const VARIANT& operator[](std::size_t i) const { return items_[i]; }

 private:
  void Clear();
  std::vector<VARIANT> items_;
};

struct PublishedClass {
  CLSID clsid;
  std::string progId;
  std::uint64_t classObject;  // the sender's, with one reference for the receiver
};
struct Publish {
  std::vector<PublishedClass> classes;
};
struct CreateInstance {
  std::uint64_t classObject;  // the receiver's
  IID iid;
};
struct CreateInstanceReply {
  HRESULT hr;
  std::uint64_t object;  // the sender's, non-zero exactly when hr succeeded
};
struct QueryInterface {
  std::uint64_t object;
  IID iid;
};
struct QueryInterfaceReply {
  HRESULT hr;
};
struct Release {
  std::uint64_t object;  // the receiver's
  std::uint32_t count;   // at least 1
};
struct GetIDsOfNames {
  std::uint64_t object;
  IID riid;
  LCID lcid;
  std::vector<std::string> names;  // no embedded zeros
};
struct GetIDsOfNamesReply {
  HRESULT hr;
  std::vector<DISPID> dispids;  // one per name asked for
};
struct Invoke {
  std::uint64_t object;
  DISPID dispid;
  IID riid;
  LCID lcid;
  WORD flags;  // DISPATCH_* bits, at least one
  bool wantResult;
  VariantList args;               // reverse order, as in DISPPARAMS
  std::vector<DISPID> namedArgs;  // no more than args
};
struct ExceptionInfo {
  WORD code = 0;
  std::string source;
  std::string description;
  std::string helpFile;
  DWORD helpContext = 0;
  SCODE scode = 0;
};
struct InvokeReply {
  HRESULT hr;
  std::optional<OwnedVariant> result;      // present when the call asked for one
  std::optional<ExceptionInfo> exception;  // present exactly when hr is DISP_E_EXCEPTION
  UINT argErr = 0;
};

using Body = std::variant<Publish, CreateInstance, CreateInstanceReply, QueryInterface, QueryInterfaceReply, Release,
                          GetIDsOfNames, GetIDsOfNamesReply, Invoke, InvokeReply>;

struct Message {
  std::uint32_t callId = 0;
  Body body;
};

MessageType TypeOf(const Body& body);
bool IsRequest(MessageType type);
bool IsReply(MessageType type);
// The reply type a request expects.
MessageType ReplyTo(MessageType request);

}  // namespace ole::wire
