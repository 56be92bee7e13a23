// How object pointers inside variants become references on the wire and
// back. The connection implements both sides with its tables; tests and
// the fuzzer use stand-ins.
#pragma once

#include <cstdint>

#include "platform/ole/interfaces.h"
#include "platform/ole/wire/format.h"

namespace ole::wire {

struct ObjectRef {
  RefOwner owner = RefOwner::None;
  std::uint64_t id = 0;  // non-zero unless owner is None
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

class ObjectExporter {
 public:
  // Names a non-null object for the peer, handing it one reference when
  // the object is ours (owner Sender).
  virtual ObjectRef Export(IUnknown* object) = 0;

 protected:
  ~ObjectExporter() = default;
};

class ObjectImporter {
 public:
  // Turn a non-null reference into a pointer the caller owns one reference
  // to. They throw BadMessage for a reference that cannot be honoured (one
  // of ours that we never gave out, or that is no IDispatch).
  virtual IUnknown* ImportUnknown(const ObjectRef& ref) = 0;
  virtual IDispatch* ImportDispatch(const ObjectRef& ref) = 0;

 protected:
  ~ObjectImporter() = default;
};

}  // namespace ole::wire
