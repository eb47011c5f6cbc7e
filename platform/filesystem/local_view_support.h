// Helpers shared by the local views' sources (not part of the library's interface): strict
// parsing of the numbers and flags of their document forms, and the errors they raise.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_SUPPORT_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_SUPPORT_H

#include <cstdint>
#include <string>

#include "platform/utilities/vm_document.h"

namespace Velmontari {
namespace FileSystem {
namespace ViewSupport {

// InvalidArgumentException "QRXFSL0000506E" naming what is wrong with a document element.
[[noreturn]] void ThrowBadDocument(const std::string& why);
// The decimal integer of attribute name of node; a missing or malformed value is refused.
std::int64_t ReadInt64(const Utilities::VmDocument& document, int node, const char* name);
int ReadInt(const Utilities::VmDocument& document, int node, const char* name);
// "true" or "false"; anything else is refused.
bool ReadBool(const Utilities::VmDocument& document, int node, const char* name);
// The first child of node named name, or -1.
int FindChildOrNone(const Utilities::VmDocument& document, int node, const char* name);

}  // namespace ViewSupport
}  // namespace FileSystem
}  // namespace Velmontari

#endif
