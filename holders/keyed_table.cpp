/*
 * Raises the error for the KeyedTable template, whose Get calls it before it would dereference
 * end().
 */
#include "velmontari/holders/keyed_table.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

void ThrowUnknownTableKey() {
  throw Utilities::InvalidArgumentException(MessageCodes::UNKNOWN_TABLE_KEY);
}

}  // namespace Metadata
}  // namespace Velmontari
