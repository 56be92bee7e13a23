// Stand-ins for the connection's reference tables, for tests of the codec
// and for the wire fuzzer: an imported reference becomes a StubObject that
// remembers it, and exporting a StubObject gives the same reference back,
// so decode-then-encode reproduces the bytes.
#pragma once

#include <set>
#include <string>

#include "platform/ole/interfaces.h"
#include "platform/ole/wire/object_refs.h"
#include "platform/ole/wire/reader.h"
#include "tests/support/ref_counted.h"

namespace ole_test {

class StubObject final : public testing_support::RefCounted<IDispatch, IID_IDispatch> {
 public:
  explicit StubObject(ole::wire::ObjectRef ref) : ref_(ref) {}
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  const ole::wire::ObjectRef& Ref() const { return ref_; }
  // "sender#3", "receiver#5"
  std::string Name() const {
    return std::string(ref_.owner == ole::wire::RefOwner::Sender ? "sender#" : "receiver#") + std::to_string(ref_.id);
  }

 private:
  ~StubObject() override = default;
  ole::wire::ObjectRef ref_;
};

class StubRefs final : public ole::wire::ObjectExporter, public ole::wire::ObjectImporter {
 public:
  // Ids of ours the peer may name (owner Receiver); others are BadMessage.
  std::set<std::uint64_t> ours;

  ole::wire::ObjectRef Export(IUnknown* object) override {
    if (auto* stub = dynamic_cast<StubObject*>(object)) return stub->Ref();
    return {ole::wire::RefOwner::Sender, 999};
  }
  IUnknown* ImportUnknown(const ole::wire::ObjectRef& ref) override { return Make(ref); }
  IDispatch* ImportDispatch(const ole::wire::ObjectRef& ref) override { return Make(ref); }

 private:
  StubObject* Make(const ole::wire::ObjectRef& ref) {
    if (ref.owner == ole::wire::RefOwner::Receiver && !ours.count(ref.id))
      throw ole::wire::BadMessage("names an object of ours it holds no reference to");
    return new StubObject(ref);
  }
};

inline std::string NameStub(IUnknown* object) {
  auto* stub = dynamic_cast<StubObject*>(object);
  return stub ? stub->Name() : "object";
}

}  // namespace ole_test
