#include "velmontari/platform/filesystem/metadata_utils.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

const int MetadataUtils::CLASS_ITEM;
const int MetadataUtils::CLASS_DIR;
const int MetadataUtils::CLASS_CONFIG;
const char* const MetadataUtils::WORKAREA_DEFNAME = "workarea";

namespace {

const char kConfigSuffix[] = ".vmc";

// A path split into its components.
struct Parts {
  bool absolute = false;
  bool folder = false;  // the text ended with '/'
  std::vector<std::string> names;
};

Parts Split(const char* text) {
  Parts parts;
  const char* p = text;
  parts.absolute = *p == '/';
  while (*p != '\0') {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p != '\0' && *p != '/') ++p;
    std::string name(start, p);
    if (!name.empty() && name != ".") parts.names.push_back(std::move(name));
  }
  std::size_t length = std::strlen(text);
  parts.folder = length > 0 && text[length - 1] == '/';
  return parts;
}

// The folder part of the first count names, without a trailing separator.
std::string Join(const Parts& parts, std::size_t count) {
  std::string out = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts.names[i];
  }
  return out;
}

// folder + '/' + name, with an empty folder meaning the current one.
std::string Child(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

const char* DirName() { return GetMetadataDirNameSymbol(); }

bool HasMetadataComponent(const Parts& parts) {
  for (const std::string& name : parts.names) {
    if (name == DirName()) return true;
  }
  return false;
}

[[noreturn]] void Refuse() {
  throw Utilities::InvalidArgumentException(FileSystem::Codes::kBadMetadataPath);
}

const char* SuffixOf(int recordClass) {
  switch (recordClass) {
    case MetadataUtils::CLASS_ITEM:
      return GetItemMetadataSuffixSymbol();
    case MetadataUtils::CLASS_DIR:
      return GetDirMetadataSuffixSymbol();
    case MetadataUtils::CLASS_CONFIG:
      return kConfigSuffix;
    default:
      Refuse();
  }
}

bool EndsWith(const std::string& text, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string RecordPath(const char* path, int recordClass) {
  if (path == nullptr) Refuse();
  const char* suffix = SuffixOf(recordClass);
  Parts parts = Split(path);
  if (HasMetadataComponent(parts)) Refuse();
  std::string name;
  std::size_t folders = parts.names.size();
  if (recordClass == MetadataUtils::CLASS_CONFIG && (parts.folder || parts.names.empty())) {
    // A folder stands for the work-area root whose record it is.
    if (parts.names.empty() && !parts.absolute) Refuse();
    name = MetadataUtils::WORKAREA_DEFNAME;
  } else {
    if (parts.names.empty()) Refuse();
    name = parts.names.back();
    --folders;
  }
  if (name == "..") Refuse();
  return Child(Child(Join(parts, folders), DirName()), name + suffix);
}

// The element path of a record file, or an empty string when path is not one.
std::string ElementPath(const char* path) {
  if (path == nullptr) return std::string();
  Parts parts = Split(path);
  if (parts.folder || parts.names.size() < 2) return std::string();
  const std::size_t last = parts.names.size() - 1;
  if (parts.names[last - 1] != DirName()) return std::string();
  for (std::size_t i = 0; i + 1 < last; ++i) {
    if (parts.names[i] == DirName()) return std::string();
  }
  const std::string& file = parts.names[last];
  for (const char* suffix :
       {GetItemMetadataSuffixSymbol(), GetDirMetadataSuffixSymbol(), kConfigSuffix}) {
    if (EndsWith(file, suffix)) {
      std::string name = file.substr(0, file.size() - std::strlen(suffix));
      if (name == DirName() || name == "." || name == "..") return std::string();
      return Child(Join(parts, last - 1), name);
    }
  }
  return std::string();
}

char* NewText(const std::string& text) { return StrAllocN(text.data(), text.size()); }

bool IsFolderOnDisk(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsWorkAreaRecord(const std::string& folder) {
  std::string record =
      Child(Child(folder, DirName()), std::string(MetadataUtils::WORKAREA_DEFNAME) + kConfigSuffix);
  struct stat st;
  return ::stat(record.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number of leading names of parts (the first `available` ones) that form the nearest
// work-area root, or -1.
int FindRoot(const Parts& parts, std::size_t available) {
  for (std::size_t count = available + 1; count-- > 0;) {
    if (HoldsWorkAreaRecord(Join(parts, count))) return static_cast<int>(count);
  }
  return -1;
}

// ".." taken lexically: "a/b/../c" is "a/c"; leading ".." of a relative path stay.
Parts Normalized(const Parts& parts) {
  Parts out;
  out.absolute = parts.absolute;
  out.folder = parts.folder;
  for (const std::string& name : parts.names) {
    if (name == ".." && !out.names.empty() && out.names.back() != "..") {
      out.names.pop_back();
    } else if (name == ".." && out.absolute && out.names.empty()) {
      // "/.." is "/".
    } else {
      out.names.push_back(name);
    }
  }
  return out;
}

int MakeFolders(const std::string& folder) {
  if (IsFolderOnDisk(folder)) return 0;
  std::string::size_type slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (int error = MakeFolders(folder.substr(0, slash))) return error;
  }
  if (::mkdir(folder.c_str(), 0755) != 0 && !(errno == EEXIST && IsFolderOnDisk(folder))) {
    return errno == 0 ? EIO : errno;
  }
  return 0;
}

// Installs the work-area root finder as soon as the library is loaded.
[[maybe_unused]] const bool g_rootFinderInstalled =
    (Utilities::UniPath::SetRootFinder(&MetadataUtils::FindRootOffset), true);

}  // namespace

bool MetadataUtils::IsPath(const char* path, bool /*isFile*/) {
  return path != nullptr && HasMetadataComponent(Split(path));
}

bool MetadataUtils::IsPath(const Utilities::UniPath& path) {
  for (int i = 0; i < path.GetFolderCount(); ++i) {
    if (std::strcmp(path.GetFolder(i), DirName()) == 0) return true;
  }
  const char* file = path.GetFile();
  return file != nullptr && std::strcmp(file, DirName()) == 0;
}

char* MetadataUtils::ToPath(const char* path, bool isFolder) {
  return ToPath(path, isFolder ? CLASS_DIR : CLASS_ITEM);
}

char* MetadataUtils::ToPath(const char* path, int recordClass) {
  return NewText(RecordPath(path, recordClass));
}

void MetadataUtils::ToPath(Utilities::UniPath& path, int recordClass) {
  const char* suffix = SuffixOf(recordClass);
  if (IsPath(path)) Refuse();
  std::string name;
  if (path.IsFile()) {
    name = path.GetFile();
  } else if (recordClass == CLASS_CONFIG) {
    name = WORKAREA_DEFNAME;
  } else {
    Utilities::OwnedText last(path.DetachFolder());
    if (!last) Refuse();
    name = last.get();
  }
  if (name.empty() || name == "." || name == "..") Refuse();
  path.AppendFolder(DirName());
  path.SetFile((name + suffix).c_str());
}

char* MetadataUtils::FromPath(const char* path, bool /*isFile*/) {
  std::string element = ElementPath(path);
  if (element.empty()) Refuse();
  return NewText(element);
}

void MetadataUtils::FromPath(FileSystem::LocalStat& stat) {
  const Utilities::UniPath& recordPath = stat.GetUniPath();
  Utilities::OwnedText text(recordPath.GetPath());
  std::string element = ElementPath(text.get());
  if (element.empty()) Refuse();
  const bool isFolder = EndsWith(text.get(), GetDirMetadataSuffixSymbol());
  Utilities::UniPath path(element.c_str(), !isFolder, recordPath.GetPlatform());
  const int root = recordPath.GetRootOffset();
  if (root >= 0 && root <= path.GetFolderCount()) path.SetRootOffset(root);
  stat.Reset(path, isFolder);
}

char* MetadataUtils::GetWorkAreaRoot(const char* path, bool isFile) {
  if (path == nullptr || *path == '\0') return nullptr;
  Parts parts = Split(path);
  const bool file = isFile && !parts.folder;
  Parts normal = Normalized(parts);
  std::size_t available = normal.names.size();
  if (file && available > 0) --available;
  int count = FindRoot(normal, available);
  if (count < 0) return nullptr;
  std::string root = Join(normal, static_cast<std::size_t>(count));
  return NewText(root.empty() ? "." : root);
}

void MetadataUtils::EnsureFolderExists(const char* path, bool create) {
  if (path == nullptr || *path == '\0') Refuse();
  std::string folder;
  if (IsPath(path, true)) {
    Parts parts = Split(path);
    if (parts.folder || parts.names.size() < 2 || parts.names.back() == DirName() ||
        parts.names[parts.names.size() - 2] != DirName()) {
      Refuse();
    }
    for (std::size_t i = 0; i + 2 < parts.names.size(); ++i) {
      if (parts.names[i] == DirName()) Refuse();
    }
    folder = Join(parts, parts.names.size() - 1);
  } else {
    Parts parts = Split(path);
    if (parts.folder) {
      // A folder path given as such ("w/"): the metadata folder inside it, where its work-area
      // record and the records of its entries live.
      folder = Child(Join(parts, parts.names.size()), DirName());
      if (parts.names.empty() && !parts.absolute) Refuse();
    } else {
      std::string record = RecordPath(path, CLASS_ITEM);  // refuses what ToPath refuses
      folder = record.substr(0, record.rfind('/'));
    }
  }
  if (IsFolderOnDisk(folder)) return;
  if (!create) throw FileSystem::NoFileException(FileSystem::Codes::kNoFile);
  if (MakeFolders(folder) != 0) {
    QFSTrace("metadata folder %s not made: %s", 0, folder.c_str(), std::strerror(errno), 0);
    throw Utilities::VmException(FileSystem::Codes::kMakeFolderFailed);
  }
}

int MetadataUtils::FindRootOffset(const Utilities::UniPath& path) {
  Parts parts;
  parts.absolute = path.IsAbsolute();
  for (int i = 0; i < path.GetFolderCount(); ++i) parts.names.push_back(path.GetFolder(i));
  return FindRoot(parts, parts.names.size());
}

}  // namespace Metadata
}  // namespace Velmontari
