// The collectable base: an object that collections can keep, hash, order and compare, and that
// the collectable factory can create from its class id. The defaults treat each object as
// distinct (identity comparison and hash) and store no state in streams or files; derived
// classes override what they give meaning to.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_COLLECTABLE_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_COLLECTABLE_H

#include "velmontari/platform/platform_export.h"

// The numeric id of a collectable class.
typedef unsigned short RWClassID;
// A size in bytes of a stored form.
typedef unsigned long RWspace;

// Class ids of the collections' own classes (user classes take small numbers).
constexpr RWClassID RWCOLLECTABLE_ID = 0xC000;
constexpr RWClassID RWCOLLECTABLESTRING_ID = 0xC001;

// The streams and files collectables can save themselves to: no collectable of this suite
// stores anything there, so they are declared for the interface only.
class VM_PLATFORM_API RWvistream {
 public:
  virtual ~RWvistream();
};
class VM_PLATFORM_API RWvostream {
 public:
  virtual ~RWvostream();
};
class VM_PLATFORM_API RWFile {
 public:
  virtual ~RWFile();
};

class VM_PLATFORM_API RWCollectable {
 public:
  RWCollectable() = default;
  RWCollectable(const RWCollectable&) = default;
  RWCollectable& operator=(const RWCollectable&) = default;

  // A new default object of the same class; the caller deletes it.
  virtual RWCollectable* newSpecies() const;
  // A new copy of this object; the caller deletes it.
  virtual RWCollectable* copy() const;
  virtual RWClassID isA() const;
  virtual RWCollectable* self();
  virtual const RWCollectable* self() const;
  virtual ~RWCollectable();
  // Bytes the object's saved form takes: 0, since the base saves nothing.
  virtual RWspace binaryStoreSize() const;
  // Negative, 0 or positive as this object sorts before, with or after other; the base
  // orders by address (a null other sorts first).
  virtual int compareTo(const RWCollectable* other) const;
  // Hash consistent with isEqual; the base hashes the address.
  virtual unsigned hash() const;
  // The base: true only for the object itself.
  virtual bool isEqual(const RWCollectable* other) const;
  virtual void restoreGuts(RWvistream& stream);
  virtual void restoreGuts(RWFile& file);
  virtual void saveGuts(RWvostream& stream) const;
  virtual void saveGuts(RWFile& file) const;

  static RWClassID classIsA() { return RWCOLLECTABLE_ID; }
};

#endif
