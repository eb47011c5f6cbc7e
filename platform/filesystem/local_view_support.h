// Helpers shared by the local views' sources (not part of the library's interface): strict
// parsing of the numbers and flags of their document forms, and the errors they raise.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_SUPPORT_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>

#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"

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
// The first child of node named name; refused with the text missing when there is none.
int RequireChild(const Utilities::VmDocument& document, int node, const char* name,
                 const char* missing);
// The path held by the XmlFileTags::FOLDER child of node (a view's folder or root); refused
// with the text missing when there is none.
Utilities::UniPath ReadFolderPath(Utilities::VmDocument& document, int node, const char* missing);

// Reads the navigator child of node named typeName with reader and hands out its write
// interface, which owns the navigator; refused with the text missing when there is none, and
// when what was read is not a writable navigator.
template <class Write>
Write* ReadWritableNavigator(Utilities::VmDocument& document, int node, const char* typeName,
                             Utilities::VmReader reader, const char* missing) {
  int child = RequireChild(document, node, typeName, missing);
  std::unique_ptr<Utilities::VmObject> read(reader(document, child));
  Write* write = dynamic_cast<Write*>(read.get());
  if (write == nullptr) ThrowBadDocument(std::string(typeName) + " cannot be written");
  read.release();
  return write;
}

}  // namespace ViewSupport
}  // namespace FileSystem
}  // namespace Velmontari

#endif
