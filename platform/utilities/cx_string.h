// The suite's collectable text: a RWCollectableString made from and assigned C texts, where a
// null text is the empty string.
#ifndef VELMONTARI_PLATFORM_UTILITIES_CX_STRING_H
#define VELMONTARI_PLATFORM_UTILITIES_CX_STRING_H

#include "velmontari/platform/collections/rw_collectable_string.h"
#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API CXString : public RWCollectableString {
 public:
  CXString() = default;
  CXString(const char* text) : RWCollectableString(text) {}  // NOLINT: converts like a text
  CXString(const CXString&) = default;
  CXString& operator=(const CXString&) = default;
  ~CXString() override;

  // Replaces the text; null empties it.
  CXString& operator=(const char* text);

  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
