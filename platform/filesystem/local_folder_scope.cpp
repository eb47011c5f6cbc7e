/*
 * Checks the flags of a scope and carries them to and from a document as one decimal attribute.
 * The constructor and FromDocument both refuse bits outside ALL_FLAGS. The selectors add only
 * known flags, so m_flags never holds an unknown bit.
 */
#include "velmontari/platform/filesystem/local_folder_scope.h"

#include <string>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

namespace {
const char kFlagsAttr[] = "flags";
}

const char* const LocalFolderScope::TYPENAME = "Velmontari::FileSystem::LocalFolderScope";
const int LocalFolderScope::CHILD_FILES;
const int LocalFolderScope::CHILD_FOLDERS;
const int LocalFolderScope::METADATA;
const int LocalFolderScope::RECURSIVE;
const int LocalFolderScope::LOCAL;
const int LocalFolderScope::ALL_FLAGS;

LocalFolderScope::LocalFolderScope(int flags) : m_flags(flags) {
  // ALL_FLAGS is 0x1f, so 11 (8 + 2 + 1) passes, while 32 leaves bit 0x20 and is refused, as is a
  // negative number.
  if ((flags & ~ALL_FLAGS) != 0) {
    throw Utilities::InvalidArgumentException(Codes::kBadScope,
                                              "unknown scope flags " + std::to_string(flags));
  }
}

const char* LocalFolderScope::GetTypeName() const { return TYPENAME; }

void LocalFolderScope::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  document.SetAttribute(node, kFlagsAttr, std::to_string(m_flags).c_str());
}

Utilities::VmObject* LocalFolderScope::FromDocument(Utilities::VmDocument& document, int node) {
  int flags = ViewSupport::ReadInt(document, node, kFlagsAttr);
  // Tested ahead of the constructor so that a bad document raises kBadViewDocument, not the
  // constructor's kBadScope.
  if ((flags & ~ALL_FLAGS) != 0) ViewSupport::ThrowBadDocument("unknown scope flags");
  return new LocalFolderScope(flags);
}

}  // namespace FileSystem
}  // namespace Velmontari
