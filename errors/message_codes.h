// The catalogue of every message code the library raises or sends, in one place: the constants
// made from the one list of errors/message_catalogue.h. Each raise site names its code from
// here; the message formats that go with coded messages sit beside their codes (NAME_TEXT). A code
// is 14 characters: "QRX", the area ("INC" holders and keyed tables, "MDA" the blob, "MDT"
// sessions, records and providers, "NCL" the blob's checksum, "UTL" the iterators), seven digits
// and the severity, "E" (error) or "I" (information).
#ifndef VELMONTARI_ERRORS_MESSAGE_CODES_H
#define VELMONTARI_ERRORS_MESSAGE_CODES_H

namespace Velmontari {
namespace Metadata {
namespace MessageCodes {

// One constant for every code of the catalogue, and for a coded message its format beside it.
#define VM_MESSAGE(NAME, CODE, TEXT) inline constexpr char NAME[] = CODE;
#define VM_MESSAGE_FORMAT(NAME, CODE, TEXT) \
  inline constexpr char NAME[] = CODE;      \
  inline constexpr char NAME##_TEXT[] = TEXT;
#include "velmontari/errors/message_catalogue.h"
#undef VM_MESSAGE
#undef VM_MESSAGE_FORMAT

// Every code of the catalogue, in code order, for checks over the whole catalogue.
#define VM_MESSAGE(NAME, CODE, TEXT) NAME,
#define VM_MESSAGE_FORMAT(NAME, CODE, TEXT) NAME,
inline constexpr const char* ALL[] = {
#include "velmontari/errors/message_catalogue.h"
};
#undef VM_MESSAGE
#undef VM_MESSAGE_FORMAT

}  // namespace MessageCodes
}  // namespace Metadata
}  // namespace Velmontari

#endif
