/*
 * Holds the untemplated parts of ScopedOwner: the check at closing and the release of texts.
 */
#include "velmontari/holders/scoped_owner.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

void ScopedOwnerBase::CloseBase() {
  // The ScopedOwner destructor calls Reset(nullptr) first, so m_value is null by then.
  if (m_value != nullptr) {
    throw Utilities::IllegalStateException(MessageCodes::OWNER_STILL_HOLDS_VALUE);
  }
}

void TextReleaser::Release(char* text) { OsFreeMemoryFunc(text, __FILE__, __LINE__); }

}  // namespace Metadata
}  // namespace Velmontari
