/*
 * Raises the InvalidArgumentException for an unknown table key; it carries the code alone, without
 * the key.
 */
#include "errors/keyed_table.h"

#include "errors/message_codes.h"
#include "platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

void ThrowUnknownTableKey() {
  throw Utilities::InvalidArgumentException(MessageCodes::UNKNOWN_TABLE_KEY);
}

}  // namespace Metadata
}  // namespace Velmontari
