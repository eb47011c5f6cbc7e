/*
 * Lets strings take part in the collectable interface: comparisons first cast the other object to
 * a string, then leave the byte-wise work to RWCString.
 */
#include "velmontari/platform/collections/rw_collectable_string.h"

namespace {

// Yields null both for a null pointer and for another class, so callers need one test.
const RWCollectableString* AsString(const RWCollectable* other) {
  return dynamic_cast<const RWCollectableString*>(other);
}

}  // namespace

RWCollectable* RWCollectableString::newSpecies() const { return new RWCollectableString(); }

RWCollectable* RWCollectableString::copy() const { return new RWCollectableString(*this); }

RWClassID RWCollectableString::isA() const { return RWCOLLECTABLESTRING_ID; }

int RWCollectableString::compareTo(const RWCollectable* other) const {
  const RWCollectableString* text = AsString(other);
  if (text == nullptr) return RWCollectable::compareTo(other);
  return RWCString::compareTo(*text);
}

// Must follow the bytes as isEqual does; the inherited address hash would separate equal strings.
unsigned RWCollectableString::hash() const { return RWCString::hash(); }

bool RWCollectableString::isEqual(const RWCollectable* other) const {
  const RWCollectableString* text = AsString(other);
  return text != nullptr && static_cast<const RWCString&>(*text) == *this;
}
