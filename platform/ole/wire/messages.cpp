/*
 * Gives variants move-only ownership, and maps Body alternatives to MessageType numbers. A
 * moved-from OwnedVariant or VariantList is left empty, so its destructor never clears what the
 * new owner now holds. TypeOf and ReplyTo depend on Body listing its alternatives in MessageType
 * order from 1, with each reply directly after its request.
 */
#include "platform/ole/wire/messages.h"

#include "platform/ole/variant.h"

namespace ole::wire {

OwnedVariant::OwnedVariant() { VariantInit(&value); }

// Copies the VARIANT bits and re-initialises the source, so exactly one owner clears them.
OwnedVariant::OwnedVariant(OwnedVariant&& other) noexcept : value(other.value) { VariantInit(&other.value); }

OwnedVariant& OwnedVariant::operator=(OwnedVariant&& other) noexcept {
  if (this != &other) {
    // The old contents are cleared first, so they are not leaked.
    VariantClear(&value);
    value = other.value;
    VariantInit(&other.value);
  }
  return *this;
}

OwnedVariant::~OwnedVariant() { VariantClear(&value); }

VariantList::VariantList(std::size_t count) : items_(count) {
  // Every slot starts initialised, so Clear is valid even for slots that were never filled.
  for (auto& v : items_) VariantInit(&v);
}

// A moved-from vector's contents are unspecified; clear() makes sure the source frees nothing on
// destruction.
VariantList::VariantList(VariantList&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }

VariantList& VariantList::operator=(VariantList&& other) noexcept {
  if (this != &other) {
    Clear();
    items_ = std::move(other.items_);
    other.items_.clear();
  }
  return *this;
}

VariantList::~VariantList() { Clear(); }

void VariantList::Clear() {
  for (auto& v : items_) VariantClear(&v);
  items_.clear();
}

// Index 8 (Invoke) gives type 9.
MessageType TypeOf(const Body& body) { return static_cast<MessageType>(body.index() + 1); }

bool IsRequest(MessageType type) {
  return type == MessageType::CreateInstance || type == MessageType::QueryInterface ||
         type == MessageType::GetIDsOfNames || type == MessageType::Invoke;
}

bool IsReply(MessageType type) {
  return type == MessageType::CreateInstanceReply || type == MessageType::QueryInterfaceReply ||
         type == MessageType::GetIDsOfNamesReply || type == MessageType::InvokeReply;
}

// Invoke (9) gives InvokeReply (10); the result means something only for a request type.
MessageType ReplyTo(MessageType request) { return static_cast<MessageType>(static_cast<std::uint16_t>(request) + 1); }

}  // namespace ole::wire
