/*
 * Turns Messages into length-prefixed frames and back. A frame holds a 32-bit length that counts
 * the bytes after it, a magic number, the message type, a zero reserved field and the call id,
 * then the body. Encoder writes each Body alternative through a Writer and turns interface
 * pointers into ObjectRefs through the exporter. Decoder reads the same layout through a Reader,
 * gets pointers back from the importer and reports bad input through Reader::Fail. ShapeProblem
 * holds the rules both directions share: EncodeFrame applies them before writing and DecodeFrame
 * after reading.
 */
#include "platform/ole/wire/codec.h"

#include <limits>

#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/wire/writer.h"

namespace ole::wire {

namespace {

// DecodeFrame accepts type numbers 1 through the alternative count, which is right only while
// InvokeReply is the highest type and equals that count.
static_assert(static_cast<std::uint16_t>(MessageType::InvokeReply) == std::variant_size_v<Body>,
              "message types number the Body alternatives from 1");

constexpr VARTYPE kVariantArray = VT_ARRAY | VT_VARIANT;
// ShapeProblem refuses any invoke flag bit outside this set; 8 is accepted alongside the three
// named kinds.
constexpr WORD kKnownInvokeFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | 8;

// An empty ProgID passes; one longer than 255 bytes or with any byte other than an ASCII letter,
// digit, '.', '_' or '-' fails.
bool ValidProgIdText(std::string_view text) {
  if (text.size() > 255) return false;
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// ---- encoding

class Encoder {
 public:
  // The Writer is sized for the largest frame allowed, and Overflowed reports any attempt to write
  // past it, which refuses the whole frame.
  explicit Encoder(ObjectExporter& exporter) : w_(kLengthSize + kMaxFrameBody), exporter_(exporter) {}

  HRESULT Encode(const Message& m, std::vector<std::uint8_t>* frame) {
    // Shape rules run before any byte is written, so a refused message never reaches the exporter
    // and exports no object.
    if (ShapeProblem(m)) return E_INVALIDARG;
    w_.U32(0);  // the length, patched below
    w_.U32(kMagic);
    w_.U16(static_cast<std::uint16_t>(TypeOf(m.body)));
    // Reserved field, always 0; DecodeFrame refuses a frame where it is not.
    w_.U16(0);
    w_.U32(m.callId);
    HRESULT hr = std::visit([this](const auto& body) { return Payload(body); }, m.body);
    if (FAILED(hr)) return hr;
    if (w_.Overflowed()) return E_INVALIDARG;
    // The length counts everything after the length field itself, which is why FrameSize adds
    // kLengthSize back.
    w_.PatchU32(0, static_cast<std::uint32_t>(w_.Size() - kLengthSize));
    *frame = w_.Take();
    return S_OK;
  }

 private:
  HRESULT Payload(const Publish& m) {
    w_.U32(static_cast<std::uint32_t>(m.classes.size()));
    for (const auto& c : m.classes) {
      w_.Guid(c.clsid);
      w_.Text(c.progId);
      w_.U64(c.classObject);
    }
    return S_OK;
  }
  HRESULT Payload(const CreateInstance& m) {
    w_.U64(m.classObject);
    w_.Guid(m.iid);
    return S_OK;
  }
  HRESULT Payload(const CreateInstanceReply& m) {
    w_.I32(m.hr);
    w_.U64(m.object);
    return S_OK;
  }
  HRESULT Payload(const QueryInterface& m) {
    w_.U64(m.object);
    w_.Guid(m.iid);
    return S_OK;
  }
  HRESULT Payload(const QueryInterfaceReply& m) {
    w_.I32(m.hr);
    return S_OK;
  }
  HRESULT Payload(const Release& m) {
    w_.U64(m.object);
    w_.U32(m.count);
    return S_OK;
  }
  HRESULT Payload(const GetIDsOfNames& m) {
    w_.U64(m.object);
    w_.Guid(m.riid);
    w_.U32(m.lcid);
    w_.U32(static_cast<std::uint32_t>(m.names.size()));
    for (const auto& n : m.names) w_.Text(n);
    return S_OK;
  }
  HRESULT Payload(const GetIDsOfNamesReply& m) {
    w_.I32(m.hr);
    w_.U32(static_cast<std::uint32_t>(m.dispids.size()));
    for (DISPID d : m.dispids) w_.I32(d);
    return S_OK;
  }
  HRESULT Payload(const Invoke& m) {
    w_.U64(m.object);
    w_.I32(m.dispid);
    w_.Guid(m.riid);
    w_.U32(m.lcid);
    w_.U16(m.flags);
    w_.Bool(m.wantResult);
    w_.U32(static_cast<std::uint32_t>(m.args.size()));
    for (std::size_t i = 0; i < m.args.size(); ++i) {
      HRESULT hr = Value(m.args[i], 0);
      if (FAILED(hr)) return hr;
    }
    w_.U32(static_cast<std::uint32_t>(m.namedArgs.size()));
    for (DISPID d : m.namedArgs) w_.I32(d);
    return S_OK;
  }
  HRESULT Payload(const InvokeReply& m) {
    w_.I32(m.hr);
    // Presence flags come before the optional result and exception, and DecodeInvokeReply reads
    // them in the same order.
    w_.Bool(m.result.has_value());
    if (m.result) {
      HRESULT hr = Value(m.result->value, 0);
      if (FAILED(hr)) return hr;
    }
    w_.Bool(m.exception.has_value());
    if (m.exception) {
      w_.U16(m.exception->code);
      w_.Text(m.exception->source);
      w_.Text(m.exception->description);
      w_.Text(m.exception->helpFile);
      w_.U32(m.exception->helpContext);
      w_.I32(m.exception->scode);
    }
    w_.U32(m.argErr);
    return S_OK;
  }

  void Ref(IUnknown* object) {
    // A null pointer goes out as owner None with no id; otherwise the exporter picks owner and id,
    // and the id follows the owner byte.
    ObjectRef ref = object ? exporter_.Export(object) : ObjectRef{};
    w_.U8(static_cast<std::uint8_t>(ref.owner));
    if (ref.owner != RefOwner::None) w_.U64(ref.id);
  }

  // A type that cannot cross fails the whole frame, so the tag written
  // first is never sent for it.
  HRESULT Value(const VARIANT& v, int depth) {
    if (w_.Overflowed()) return E_INVALIDARG;  // stop walking a value that cannot be sent
    w_.U16(v.vt);
    switch (v.vt) {
      case VT_EMPTY:
      case VT_NULL:
        break;
      case VT_I2:
        w_.I16(v.iVal);
        break;
      case VT_I4:
        w_.I32(v.lVal);
        break;
      case VT_INT:
        w_.I32(v.intVal);
        break;
      case VT_ERROR:
        w_.I32(v.scode);
        break;
      case VT_R8:
        w_.F64(v.dblVal);
        break;
      case VT_DATE:
        w_.F64(v.date);
        break;
      case VT_BOOL:
        // Any nonzero VARIANT_BOOL is sent as true, so a boolVal of 1 arrives as VARIANT_TRUE
        // (-1).
        w_.Bool(v.boolVal != VARIANT_FALSE);
        break;
      case VT_BSTR:
        w_.Text(BstrView(v.bstrVal));
        break;
      case VT_UNKNOWN:
        Ref(v.punkVal);
        break;
      case VT_DISPATCH:
        Ref(v.pdispVal);
        break;
      // Only arrays of VARIANT cross; arrays of other element types, byref values and unlisted
      // codes such as VT_R4 reach default and are refused.
      case kVariantArray:
        return Array(v.parray, depth);
      default:
        return DISP_E_BADVARTYPE;
    }
    return S_OK;
  }

  HRESULT Array(const SAFEARRAY* a, int depth) {
    // depth counts enclosing arrays, so at most kMaxValueDepth levels of nesting are written; a
    // null array is refused.
    if (depth >= kMaxValueDepth || !a) return E_INVALIDARG;
    std::size_t count;
    // The bounds must describe exactly the stored element count: bounds {2,0} and {3,1} need six
    // elements.
    if (!ValidArrayShape(a->bounds, &count) || count != a->elements.size()) return E_INVALIDARG;
    w_.U32(static_cast<std::uint32_t>(a->bounds.size()));
    for (const auto& b : a->bounds) {
      w_.U32(b.cElements);
      w_.I32(b.lLbound);
    }
    // Elements are written in storage order, the order in which the decoder fills the array it
    // creates from the same bounds.
    for (const VARIANT& e : a->elements) {
      HRESULT hr = Value(e, depth + 1);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  Writer w_;
  ObjectExporter& exporter_;
};

// ---- decoding

// Holds a SAFEARRAY while its elements are decoded.
struct ArrayGuard {
  SAFEARRAY* array;
  // Runs when element decoding leaves Array early through Reader::Fail, so a partly filled array
  // is freed; on success Array nulls the pointer first.
  ~ArrayGuard() { SafeArrayDestroy(array); }
};

class Decoder {
 public:
  Decoder(Reader& r, ObjectImporter& importer) : r_(r), importer_(importer) {}

  // Each case reads the fields in the order the matching Payload overload writes them.
  Body Decode(MessageType type) {
    switch (type) {
      case MessageType::Publish:
        return DecodePublish();
      case MessageType::CreateInstance: {
        CreateInstance m;
        m.classObject = r_.U64();
        m.iid = r_.Guid();
        return m;
      }
      case MessageType::CreateInstanceReply: {
        CreateInstanceReply m;
        m.hr = r_.I32();
        m.object = r_.U64();
        return m;
      }
      case MessageType::QueryInterface: {
        QueryInterface m;
        m.object = r_.U64();
        m.iid = r_.Guid();
        return m;
      }
      case MessageType::QueryInterfaceReply:
        return QueryInterfaceReply{r_.I32()};
      case MessageType::Release: {
        Release m;
        m.object = r_.U64();
        m.count = r_.U32();
        return m;
      }
      case MessageType::GetIDsOfNames:
        return DecodeGetIDsOfNames();
      case MessageType::GetIDsOfNamesReply: {
        GetIDsOfNamesReply m;
        m.hr = r_.I32();
        // A count is read with its limit and the fewest bytes one entry takes, here 4 for a
        // DISPID.
        std::size_t count = r_.Count(kMaxNames, 4, "too many dispids");
        m.dispids.resize(count);
        for (auto& d : m.dispids) d = r_.I32();
        return m;
      }
      case MessageType::Invoke:
        return DecodeInvoke();
      case MessageType::InvokeReply:
        return DecodeInvokeReply();
    }
    // Reached only for a value outside the cases above, which DecodeFrame's range check already
    // excludes.
    Reader::Fail("unknown message type");
  }

 private:
  Publish DecodePublish() {
    Publish m;
    // The middle argument is the fewest bytes one class can take, counting its GUID (16) and its
    // class object (8).
    std::size_t count = r_.Count(kMaxClasses, 16 + 4 + 8, "too many classes");
    m.classes.resize(count);
    for (auto& c : m.classes) {
      c.clsid = r_.Guid();
      c.progId = r_.Text();
      c.classObject = r_.U64();
    }
    return m;
  }

  GetIDsOfNames DecodeGetIDsOfNames() {
    GetIDsOfNames m;
    m.object = r_.U64();
    m.riid = r_.Guid();
    m.lcid = r_.U32();
    std::size_t count = r_.Count(kMaxNames, 4, "too many names");
    m.names.resize(count);
    for (auto& n : m.names) n = r_.Text();
    return m;
  }

  Invoke DecodeInvoke() {
    Invoke m;
    m.object = r_.U64();
    m.dispid = r_.I32();
    m.riid = r_.Guid();
    m.lcid = r_.U32();
    m.flags = r_.U16();
    m.wantResult = r_.Bool();
    std::size_t count = r_.Count(kMaxArguments, kMinValueSize, "too many arguments");
    m.args = VariantList(count);
    // Value expects each slot to be VT_EMPTY on entry.
    for (std::size_t i = 0; i < count; ++i) Value(&m.args[i], 0);
    std::size_t named = r_.Count(kMaxArguments, 4, "too many named arguments");
    m.namedArgs.resize(named);
    for (auto& d : m.namedArgs) d = r_.I32();
    return m;
  }

  InvokeReply DecodeInvokeReply() {
    InvokeReply m;
    m.hr = r_.I32();
    if (r_.Bool()) {
      m.result.emplace();
      Value(&m.result->value, 0);
    }
    if (r_.Bool()) {
      ExceptionInfo& e = m.exception.emplace();
      e.code = r_.U16();
      e.source = r_.Text();
      e.description = r_.Text();
      e.helpFile = r_.Text();
      e.helpContext = r_.U32();
      e.scode = r_.I32();
    }
    m.argErr = r_.U32();
    return m;
  }

  ObjectRef Ref() {
    ObjectRef ref;
    std::uint8_t owner = r_.U8();
    // Owner bytes above Receiver are refused, and so is id 0 for a real reference, matching the
    // encoder, which writes no id for None.
    if (owner > static_cast<std::uint8_t>(RefOwner::Receiver)) Reader::Fail("unknown reference owner");
    ref.owner = static_cast<RefOwner>(owner);
    if (ref.owner != RefOwner::None) {
      ref.id = r_.U64();
      if (ref.id == 0) Reader::Fail("object reference 0");
    }
    return ref;
  }

  // Fills *out (VT_EMPTY on entry) only once the value is complete, so a
  // failure leaves nothing half-made behind.
  void Value(VARIANT* out, int depth) {
    VARTYPE vt = r_.U16();
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        break;
      case VT_I2:
        out->iVal = r_.I16();
        break;
      case VT_I4:
        out->lVal = r_.I32();
        break;
      case VT_INT:
        out->intVal = r_.I32();
        break;
      case VT_ERROR:
        out->scode = r_.I32();
        break;
      case VT_R8:
        out->dblVal = r_.F64();
        break;
      case VT_DATE:
        out->date = r_.F64();
        break;
      case VT_BOOL:
        // Decoded booleans are only ever VARIANT_TRUE or VARIANT_FALSE.
        out->boolVal = r_.Bool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_BSTR:
        out->bstrVal = BstrFromView(r_.Text());
        break;
      case VT_UNKNOWN: {
        ObjectRef ref = Ref();
        // None decodes to a null pointer without asking the importer; any other reference becomes
        // the pointer the importer supplies.
        out->punkVal = ref.owner == RefOwner::None ? nullptr : importer_.ImportUnknown(ref);
        break;
      }
      case VT_DISPATCH: {
        ObjectRef ref = Ref();
        out->pdispVal = ref.owner == RefOwner::None ? nullptr : importer_.ImportDispatch(ref);
        break;
      }
      case kVariantArray:
        out->parray = Array(depth);
        break;
      default:
        Reader::Fail("variant type that does not cross");
    }
    out->vt = vt;
  }

  SAFEARRAY* Array(int depth) {
    if (depth >= kMaxValueDepth) Reader::Fail("arrays nested too deep");
    // At most kMaxArrayDims dimensions fit the fixed bounds buffer; zero dimensions pass this
    // count but fail ValidArrayShape.
    std::size_t dims = r_.Count(kMaxArrayDims, 8, "too many array dimensions");
    SAFEARRAYBOUND bounds[kMaxArrayDims];
    for (std::size_t d = 0; d < dims; ++d) {
      bounds[d].cElements = r_.U32();
      bounds[d].lLbound = r_.I32();
    }
    std::size_t count;
    if (!ValidArrayShape(std::span(bounds, dims), &count)) Reader::Fail("array shape");
    // Checks that the bytes left can hold count elements before SafeArrayCreate allocates them, so
    // a short frame cannot make it allocate 2^20 variants.
    r_.Require(count, kMinValueSize, "array elements missing");
    ArrayGuard guard{SafeArrayCreate(VT_VARIANT, static_cast<UINT>(dims), bounds)};
    // A null result from SafeArrayCreate is reported as a bad shape.
    if (!guard.array) Reader::Fail("array shape");
    for (VARIANT& e : guard.array->elements) Value(&e, depth + 1);
    SAFEARRAY* done = guard.array;
    guard.array = nullptr;
    return done;
  }

  Reader& r_;
  ObjectImporter& importer_;
};

void CheckLength(std::uint32_t length) {
  // Bounds the length before any body is read: no shorter than kHeaderSize and no longer than
  // kMaxFrameBody.
  if (length < kHeaderSize) Reader::Fail("frame shorter than its header");
  if (length > kMaxFrameBody) Reader::Fail("frame too long");
}

}  // namespace

bool ValidArrayShape(std::span<const SAFEARRAYBOUND> bounds, std::size_t* count) {
  // Needs between one and kMaxArrayDims dimensions, each with at most kMaxArrayElements elements,
  // and their product within the same limit.
  if (bounds.empty() || bounds.size() > kMaxArrayDims) return false;
  std::size_t total = 1;
  for (const auto& b : bounds) {
    if (b.cElements > kMaxArrayElements) return false;
    // The last index, lLbound + cElements - 1, is computed in 64 bits and must fit in LONG:
    // lLbound 2147483647 with 2 elements would end at 2147483648 and is refused.
    if (b.cElements > 0 && std::int64_t{b.lLbound} + b.cElements - 1 > std::numeric_limits<LONG>::max()) return false;
    total *= b.cElements;  // both at most 2^20 here, so no overflow
    if (total > kMaxArrayElements) return false;
  }
  *count = total;
  return true;
}

const char* ShapeProblem(const Message& m) {
  MessageType type = TypeOf(m.body);
  bool oneWay = !IsRequest(type) && !IsReply(type);
  // Requests and replies carry a nonzero call id, and one-way messages carry 0.
  if (oneWay != (m.callId == 0)) return oneWay ? "one-way message with a call id" : "call without a call id";
  return std::visit(
      [](const auto& b) -> const char* {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Publish>) {
          if (b.classes.size() > kMaxClasses) return "too many classes";
          for (const auto& c : b.classes) {
            if (!ValidProgIdText(c.progId)) return "invalid ProgID";
            if (c.classObject == 0) return "class object 0";
          }
        } else if constexpr (std::is_same_v<T, CreateInstance>) {
          if (b.classObject == 0) return "class object 0";
        } else if constexpr (std::is_same_v<T, CreateInstanceReply>) {
          // A successful reply must carry an object and a failed one must carry 0.
          if (SUCCEEDED(b.hr) != (b.object != 0)) return "object does not match the result";
        } else if constexpr (std::is_same_v<T, QueryInterface>) {
          if (b.object == 0) return "object 0";
        } else if constexpr (std::is_same_v<T, Release>) {
          if (b.object == 0) return "object 0";
          if (b.count == 0) return "release of no references";
        } else if constexpr (std::is_same_v<T, GetIDsOfNames>) {
          if (b.object == 0) return "object 0";
          if (b.names.size() > kMaxNames) return "too many names";
          for (const auto& n : b.names)
            if (n.find('\0') != std::string::npos) return "name with a zero byte";
        } else if constexpr (std::is_same_v<T, GetIDsOfNamesReply>) {
          if (b.dispids.size() > kMaxNames) return "too many dispids";
        } else if constexpr (std::is_same_v<T, Invoke>) {
          if (b.object == 0) return "object 0";
          // Flags of 0 are refused, as is any bit outside kKnownInvokeFlags.
          if (b.flags == 0 || (b.flags & ~kKnownInvokeFlags)) return "invalid invoke flags";
          if (b.args.size() > kMaxArguments) return "too many arguments";
          if (b.namedArgs.size() > b.args.size()) return "more named arguments than arguments";
        } else if constexpr (std::is_same_v<T, InvokeReply>) {
          // An exception is present exactly when hr is DISP_E_EXCEPTION.
          if (b.exception.has_value() != (b.hr == DISP_E_EXCEPTION)) return "exception does not match the result";
        }
        return nullptr;
      },
      m.body);
}

HRESULT EncodeFrame(const Message& message, ObjectExporter& exporter, std::vector<std::uint8_t>* frame) {
  return Encoder(exporter).Encode(message, frame);
}

std::optional<std::size_t> FrameSize(std::span<const std::uint8_t> buffered) {
  // Fewer bytes than the length and magic mean the size is not known yet, and nullopt asks for
  // more input.
  if (buffered.size() < kLengthSize + 4) return std::nullopt;
  Reader r(buffered.first(kLengthSize + 4));
  std::uint32_t length = r.U32();
  // A bad length or magic fails here, before the rest of the frame has arrived.
  CheckLength(length);
  if (r.U32() != kMagic) Reader::Fail("not a frame of ours (magic)");
  return kLengthSize + length;
}

Message DecodeFrame(std::span<const std::uint8_t> frame, ObjectImporter& importer) {
  Reader r(frame);
  std::uint32_t length = r.U32();
  CheckLength(length);
  // The span must hold exactly one frame: the length read must equal the bytes after it.
  if (length != r.Remaining()) Reader::Fail("frame length does not match its bytes");
  if (r.U32() != kMagic) Reader::Fail("not a frame of ours (magic)");
  std::uint16_t type = r.U16();
  if (type < 1 || type > std::variant_size_v<Body>) Reader::Fail("unknown message type");
  if (r.U16() != 0) Reader::Fail("reserved header bits set");
  Message m;
  m.callId = r.U32();
  m.body = Decoder(r, importer).Decode(static_cast<MessageType>(type));
  // Trailing bytes after the body fail the frame.
  r.ExpectEnd();
  // These are the same shape rules EncodeFrame applies before encoding.
  if (const char* problem = ShapeProblem(m)) Reader::Fail(problem);
  return m;
}

}  // namespace ole::wire
