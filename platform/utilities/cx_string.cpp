/*
 * Implements assignment through a temporary RWCString, and the virtual makers: newSpecies returns
 * a new empty CXString, copy a new duplicate.
 */
#include "velmontari/platform/utilities/cx_string.h"

namespace Velmontari {
namespace Utilities {

CXString::~CXString() = default;

CXString& CXString::operator=(const char* text) {
  RWCString::operator=(RWCString(text));
  return *this;
}

RWCollectable* CXString::newSpecies() const { return new CXString(); }

RWCollectable* CXString::copy() const { return new CXString(*this); }

}  // namespace Utilities
}  // namespace Velmontari
