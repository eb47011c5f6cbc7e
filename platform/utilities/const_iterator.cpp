/*
 * Raises the error of an exhausted VectorIterator out of line, so the header template needs
 * neither the exception nor the code headers.
 */
#include "velmontari/platform/utilities/const_iterator.h"

#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

void ThrowIteratorExhausted() {
  throw IllegalStateException(UtilCodes::ITERATOR_EXHAUSTED,
                              std::string("the iterator has no next element"));
}

}  // namespace Utilities
}  // namespace Velmontari
