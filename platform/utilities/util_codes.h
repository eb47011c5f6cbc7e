// The message codes of the utilities' own failures (area "UTL"), kept in one place so that a
// code seen in a log leads straight to the failure that raised it.
#ifndef VELMONTARI_PLATFORM_UTILITIES_UTIL_CODES_H
#define VELMONTARI_PLATFORM_UTILITIES_UTIL_CODES_H

namespace Velmontari {
namespace Utilities {
namespace UtilCodes {

// Iterators.
constexpr const char* ITERATOR_EXHAUSTED = "QRXUTL0000101E";  // Next() without a next element

// Documents and their XML text.
constexpr const char* XML_MALFORMED = "QRXUTL0000201E";      // text is not a readable document
constexpr const char* DOC_NO_CHILD = "QRXUTL0000202E";       // FindChild found no such child
constexpr const char* DOC_BAD_ELEMENT = "QRXUTL0000203E";    // bad parent or name in AddElement
constexpr const char* DOC_NO_NODE = "QRXUTL0000204E";        // a node the document does not have
constexpr const char* DOC_BAD_ATTRIBUTE = "QRXUTL0000205E";  // null attribute name
constexpr const char* XML_TOO_DEEP = "QRXUTL0000206E";       // nesting deeper than documents allow
constexpr const char* DOC_NOT_WRITABLE = "QRXUTL0000207E";   // tree too deep to write as text
constexpr const char* DOC_BAD_CONTENT = "QRXUTL0000208E";    // element content of the wrong form

// Exceptions read from documents.
constexpr const char* EXCEPTION_BAD_CAUSE = "QRXUTL0000301E";  // cause element is no exception

// Navigators.
constexpr const char* NAV_NO_LOCATION = "QRXUTL0000401E";  // a location the navigator lacks
constexpr const char* NAV_BAD_INDEX = "QRXUTL0000402E";    // position out of range
constexpr const char* NAV_BAD_MOVE = "QRXUTL0000403E";     // move under itself, or of the root
constexpr const char* NAV_BAD_FLAGS = "QRXUTL0000404E";    // iterator flags other than 0
constexpr const char* NAV_BAD_FORM = "QRXUTL0000405E";     // malformed navigator element

// Dispatchers.
constexpr const char* DISP_NO_READER = "QRXUTL0000501E";         // no reader for the element
constexpr const char* DISP_NO_STRING_READER = "QRXUTL0000502E";  // no string reader
constexpr const char* DISP_NO_ORDER = "QRXUTL0000503E";          // no order for the two types
constexpr const char* DISP_BAD_REGISTRATION = "QRXUTL0000504E";  // null name or function

}  // namespace UtilCodes
}  // namespace Utilities
}  // namespace Velmontari

#endif
