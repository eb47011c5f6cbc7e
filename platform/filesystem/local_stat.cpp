/*
 * Holds the state of one entry and converts it to and from a document element. PopulateDocument
 * writes four attributes and the path, and FromDocument reads the same names back through the
 * strict ViewSupport readers, so the two must change together. Equals compares every field that is
 * written, plus the path's root offset.
 */
#include "velmontari/platform/filesystem/local_stat.h"

#include <memory>
#include <string>
#include <utility>

#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace FileSystem {

using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;

namespace {
const char kFolderAttr[] = "folder";
const char kExistsAttr[] = "exists";
const char kSizeAttr[] = "size";
const char kTimeAttr[] = "time";
}  // namespace

const char* const LocalStat::TYPENAME = "Velmontari::FileSystem::LocalStat";

LocalStat::LocalStat() = default;

LocalStat::LocalStat(const UniPath& path, bool isFolder, bool exists, std::int64_t size,
                     std::int64_t modTime)
    : m_path(path), m_isFolder(isFolder), m_exists(exists), m_size(size), m_modTime(modTime) {}

// Takes over the caller's path instead of copying it; the caller should not rely on that object's
// content afterwards.
LocalStat::LocalStat(UniPath&& path, bool isFolder, bool exists, std::int64_t size,
                     std::int64_t modTime)
    : m_path(std::move(path)),
      m_isFolder(isFolder),
      m_exists(exists),
      m_size(size),
      m_modTime(modTime) {}

// Declaring the copy operations and the destructor suppresses the implicit moves, so std::move on
// a LocalStat still copies. The copy has its own path object, and changing one path leaves the
// other as it was.
LocalStat::LocalStat(const LocalStat& other) = default;
LocalStat& LocalStat::operator=(const LocalStat& other) = default;
LocalStat::~LocalStat() = default;

void LocalStat::Reset(const UniPath& path, bool isFolder) {
  // Changes the member in place, so references handed out by GetUniPath stay valid and see the new
  // path.
  m_path.Reset(path);
  m_isFolder = isFolder;
}

// Only the flag changes; the path keeps its file or folder form, so a caller that needs both
// changed uses Reset.
void LocalStat::SetFolder(bool isFolder) { m_isFolder = isFolder; }

const char* LocalStat::GetTypeName() const { return TYPENAME; }

void LocalStat::PopulateDocument(VmDocumentWrite& document, int node) const {
  // ReadBool accepts exactly these two spellings.
  document.SetAttribute(node, kFolderAttr, m_isFolder ? "true" : "false");
  document.SetAttribute(node, kExistsAttr, m_exists ? "true" : "false");
  document.SetAttribute(node, kSizeAttr, std::to_string(m_size).c_str());
  document.SetAttribute(node, kTimeAttr, std::to_string(m_modTime).c_str());
  m_path.AddToDocument(document, node);
}

VmObject* LocalStat::FromDocument(VmDocument& document, int node) {
  // Held by a smart pointer until the end, since each read below may throw and would otherwise
  // leak the stat.
  std::unique_ptr<LocalStat> stat(new LocalStat());
  stat->m_isFolder = ViewSupport::ReadBool(document, node, kFolderAttr);
  stat->m_exists = ViewSupport::ReadBool(document, node, kExistsAttr);
  stat->m_size = ViewSupport::ReadInt64(document, node, kSizeAttr);
  stat->m_modTime = ViewSupport::ReadInt64(document, node, kTimeAttr);
  int pathNode =
      ViewSupport::RequireChild(document, node, UniPath::TYPENAME, "a local stat without its path");
  std::unique_ptr<VmObject> path(UniPath::FromDocument(document, pathNode));
  // Copies the path out of the temporary object, which is freed on return. The cast relies on
  // pathNode having been chosen by UniPath's type name.
  stat->m_path = static_cast<const UniPath&>(*path);
  return stat.release();
}

int LocalStat::Equals(const VmObject& a, const VmObject& b, int, int) {
  const LocalStat* x = dynamic_cast<const LocalStat*>(&a);
  const LocalStat* y = dynamic_cast<const LocalStat*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  // Root offsets are compared on their own, so the same path with offsets 1 and 2 gives unequal
  // stats.
  return x->m_isFolder == y->m_isFolder && x->m_exists == y->m_exists && x->m_size == y->m_size &&
         x->m_modTime == y->m_modTime && x->m_path.GetRootOffset() == y->m_path.GetRootOffset() &&
         UniPath::Equals(x->m_path, y->m_path);
}

}  // namespace FileSystem
}  // namespace Velmontari
