// LocalStat is the local state of one file or folder of a work area: its path, whether it is a
// folder, whether it exists, its size (64-bit) and its modification time (seconds since the
// epoch). The stat owns its path object; views that show the stat hand out that same object,
// so a provider that changes the path in place (GetUniPath()) changes it for the view too.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_STAT_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_STAT_H

#include <cstdint>

#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API LocalStat : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::FileSystem::LocalStat"

  // An empty stat: empty path, a file that does not exist.
  LocalStat();
  LocalStat(const Utilities::UniPath& path, bool isFolder, bool exists, std::int64_t size,
            std::int64_t modTime);
  LocalStat(Utilities::UniPath&& path, bool isFolder, bool exists, std::int64_t size,
            std::int64_t modTime);
  LocalStat(const LocalStat& other);
  LocalStat& operator=(const LocalStat& other);
  ~LocalStat() override;

  // The stat's own path object; changing it changes the path of this stat (and of every view
  // that shows this stat).
  Utilities::UniPath& GetUniPath() { return m_path; }
  const Utilities::UniPath& GetUniPath() const { return m_path; }

  bool IsFolder() const { return m_isFolder; }
  bool Exists() const { return m_exists; }
  std::int64_t GetSize() const { return m_size; }
  std::int64_t GetModTime() const { return m_modTime; }

  // Makes this the stat of another element: replaces the path (a folder path when isFolder is
  // true) and the folder flag; size, time and existence stay as they are.
  void Reset(const Utilities::UniPath& path, bool isFolder);
  void SetFolder(bool isFolder);
  void SetExists(bool exists) { m_exists = exists; }
  void SetSize(std::int64_t size) { m_size = size; }
  void SetModTime(std::int64_t modTime) { m_modTime = modTime; }

  const char* GetTypeName() const override;
  // Writes the path element and the attributes folder, exists, size and time.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // The reverse of PopulateDocument: a new stat, owned by the caller. A malformed element
  // raises InvalidArgumentException.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Dispatcher comparer: non-zero when both are LocalStats with equal paths, flags, sizes and
  // times.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);

 private:
  Utilities::UniPath m_path;
  bool m_isFolder = false;
  bool m_exists = false;
  std::int64_t m_size = 0;
  std::int64_t m_modTime = 0;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
