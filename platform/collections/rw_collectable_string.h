// A string that is also a collectable: hashed, compared and ordered by its bytes, so strings
// can be kept in collections and created by the collectable factory.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_COLLECTABLE_STRING_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_COLLECTABLE_STRING_H

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_cstring.h"
#include "velmontari/platform/platform_export.h"

class VM_PLATFORM_API RWCollectableString : public RWCollectable, public RWCString {
 public:
  RWCollectableString() = default;
  RWCollectableString(const char* text) : RWCString(text) {}       // NOLINT: converts like a text
  RWCollectableString(const RWCString& text) : RWCString(text) {}  // NOLINT

  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;
  RWClassID isA() const override;
  // Byte-wise against another collectable string; against other classes (or null) by the
  // collectable order.
  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override;
  // True for another collectable string with the same bytes.
  bool isEqual(const RWCollectable* other) const override;

  using RWCString::compareTo;

  static RWClassID classIsA() { return RWCOLLECTABLESTRING_ID; }
};

#endif
