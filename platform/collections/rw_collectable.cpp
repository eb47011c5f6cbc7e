/*
 * Supplies the identity-based defaults that a derived collectable inherits until it overrides
 * them. Equality, order and hash all come from the object's address, so they agree with each other
 * but say nothing about content. A class that overrides isEqual must therefore override hash as
 * well.
 */
#include "velmontari/platform/collections/rw_collectable.h"

#include <cstdint>
#include <functional>

RWvistream::~RWvistream() = default;
RWvostream::~RWvostream() = default;
RWFile::~RWFile() = default;

RWCollectable* RWCollectable::newSpecies() const { return new RWCollectable(); }

RWCollectable* RWCollectable::copy() const { return new RWCollectable(*this); }

RWClassID RWCollectable::isA() const { return RWCOLLECTABLE_ID; }

RWCollectable* RWCollectable::self() { return this; }

const RWCollectable* RWCollectable::self() const { return this; }

RWCollectable::~RWCollectable() = default;

RWspace RWCollectable::binaryStoreSize() const { return 0; }

int RWCollectable::compareTo(const RWCollectable* other) const {
  if (other == this) return 0;
  // std::less orders unrelated pointers consistently, which the built-in operator does not
  // promise.
  return std::less<const RWCollectable*>()(other, this) ? 1 : -1;
}

unsigned RWCollectable::hash() const {
  auto address = reinterpret_cast<std::uintptr_t>(this);
  // Mixes the upper address bits into the lower 32 that the cast keeps.
  return static_cast<unsigned>(address ^ (address >> 32));
}

bool RWCollectable::isEqual(const RWCollectable* other) const { return other == this; }

void RWCollectable::restoreGuts(RWvistream&) {}

void RWCollectable::restoreGuts(RWFile&) {}

void RWCollectable::saveGuts(RWvostream&) const {}

void RWCollectable::saveGuts(RWFile&) const {}
