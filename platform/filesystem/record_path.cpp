/*
 * Works out the record file path that belongs to a node's path, and recognises record file names
 * in turn. Asking the metadata rules gives one path at a time, so FolderRecords asks them for a
 * folder's first accepted child, keeps the text before the child's name as a prefix, and builds
 * later plain-named siblings by joining texts. One FolderRecords must therefore serve the children
 * of a single folder.
 */
#include "velmontari/platform/filesystem/record_path.h"

#include <cstring>
#include <exception>

#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/plain_name.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace FileSystem {

using Metadata::MetadataUtils;
using Utilities::UniPath;

std::string RecordFileOf(const UniPath& path, int recordClass) {
  try {
    Utilities::OwnedText text(path.GetPath());
    if (MetadataUtils::IsPath(path)) return text.get();
    Utilities::OwnedText record(MetadataUtils::ToPath(text.get(), recordClass));
    return record.get();
  } catch (const std::exception&) {
    // A path the rules refuse by throwing becomes an empty text, which Add tests for.
    return std::string();
  }
}

namespace {

// The base name of a record file name with the given suffix, or empty.
std::string_view BaseWithSuffix(std::string_view name, std::string_view suffix) {
  // A name that is nothing but the suffix has no base, hence <= and not <.
  if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return {};
  return name.substr(0, name.size() - suffix.size());
}

}  // namespace

// isFolder is also true when neither suffix matches, so it means something only with a non-empty
// result.
std::string_view RecordFileBase(std::string_view name, bool& isFolder) {
  isFolder = false;
  std::string_view base = BaseWithSuffix(name, GetItemMetadataSuffixSymbol());
  if (base.empty()) {
    base = BaseWithSuffix(name, GetDirMetadataSuffixSymbol());
    isFolder = true;
  }
  return IsPlainName(base) ? base : std::string_view();
}

// Returns true when the record is known to lie under the shared prefix. A refused child leaves the
// state unknown, so the next one tries to set the prefix.
bool FolderRecords::Add(const LocalStat& stat, ReadAheadPaths& table, bool keepRefused) {
  const UniPath& path = stat.GetUniPath();
  const int recordClass = stat.IsFolder() ? MetadataUtils::CLASS_DIR : MetadataUtils::CLASS_ITEM;
  const char* suffix =
      stat.IsFolder() ? GetDirMetadataSuffixSymbol() : GetItemMetadataSuffixSymbol();
  const char* name = path.IsFile()               ? path.GetFile()
                     : path.GetFolderCount() > 0 ? path.GetFolder(path.GetFolderCount() - 1)
                                                 : nullptr;
  if (m_state == kShared && IsPlainName(name)) {
    table.Append(m_prefix.data(), m_prefix.size(), name, suffix, &stat);
    return true;
  }
  std::string record = RecordFileOf(path, recordClass);
  if (record.empty()) {
    // The empty text keeps table positions in step with the children.
    if (keepRefused) table.Add(record);
    return false;
  }
  const bool first = m_state == kUnknown;
  if (first) m_state = PrefixOf(path, name, suffix, record) ? kShared : kPerChild;
  table.Add(record, &stat);
  return first && m_state == kShared;
}

bool FolderRecords::PrefixOf(const UniPath& path, const char* name, const char* suffix,
                             const std::string& record) {
  if (Utilities::UniPlatform::GetSeparator(path.GetPlatform()) != '/' || !IsPlainName(name) ||
      record.compare(0, 2, "//") == 0) {
    return false;
  }
  // A folder's own name is its last component and was checked above, so it is not counted.
  const int folders = path.GetFolderCount() - (path.IsFile() ? 0 : 1);
  for (int i = 0; i < folders; ++i) {
    if (!IsPlainName(path.GetFolder(i))) return false;
  }
  const std::size_t tail = std::strlen(name) + std::strlen(suffix);
  // The size test keeps the subtraction from wrapping. With name "a", suffix ".s" and record
  // "/d/m/a.s", tail is 3 and the prefix "/d/m/".
  if (record.size() < tail ||
      record.compare(record.size() - tail, tail, std::string(name) + suffix) != 0) {
    return false;
  }
  m_prefix = record.substr(0, record.size() - tail);
  return true;
}

}  // namespace FileSystem
}  // namespace Velmontari
