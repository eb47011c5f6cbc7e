#include "velmontari/platform/filesystem/metadata_utils.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/folder_cache.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/plain_name.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_calls.h"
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

// The components of a path with "." dropped and ".." resolved against the name before it, so
// that every rule sees the path the text names: "w/.vmeta/../a.c" is the user's "w/a.c", not a
// metadata path.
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
  return Normalized(parts);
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

[[noreturn]] void Refuse(const char* path) {
  throw Utilities::InvalidArgumentException(
      FileSystem::Codes::kBadMetadataPath,
      std::string("no record can be kept for \"") + (path != nullptr ? path : "") + "\"");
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
      throw Utilities::InvalidArgumentException(
          FileSystem::Codes::kBadMetadataPath,
          "unknown record class " + std::to_string(recordClass));
  }
}

bool EndsWith(const std::string& text, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

// The common text, answered without splitting: a path whose components are all plain names
// (none empty, ".", ".." or the metadata folder's name; one leading and one trailing separator
// allowed). Nothing in it needs resolving and no component is a metadata folder, so IsPath is
// false, and the record path is the text up to its last name, the metadata folder, and the
// last name with the suffix. nameStart and nameEnd delimit the last name.
//
// This walk looks at every name; IsPlainPath below finds most answers without it.
bool IsPlainPathByNames(const char* path, const char* meta, std::size_t metaLength,
                        std::size_t& nameStart, std::size_t& nameEnd) {
  const char* p = path;
  if (*p == '/') ++p;
  if (*p == '\0') return false;
  for (;;) {
    const char* start = p;
    while (*p != '\0' && *p != '/') ++p;
    const std::size_t length = static_cast<std::size_t>(p - start);
    if (!FileSystem::IsPlainName(std::string_view(start, length),
                                 std::string_view(meta, metaLength))) {
      return false;
    }
    nameStart = static_cast<std::size_t>(start - path);
    nameEnd = static_cast<std::size_t>(p - path);
    if (*p == '\0' || p[1] == '\0') return true;
    ++p;
  }
}

// The same answer, from where the separators stand: the text between the optional leading and
// trailing separator must hold no empty name (a separator at its start, at its end or after
// another), and only a name that starts with '.' or with the metadata folder's first byte can
// be ".", ".." or that folder, which the walk by names then settles. Sixteen bytes are looked
// at a time where the processor allows.
bool IsPlainPath(const char* path, std::size_t& nameStart, std::size_t& nameEnd) {
  const char* meta = DirName();
  const std::size_t metaLength = std::strlen(meta);
  if (metaLength == 0) return IsPlainPathByNames(path, meta, metaLength, nameStart, nameEnd);
  const char metaFirst = meta[0];
  const std::size_t length = std::strlen(path);
  const std::size_t begin = path[0] == '/' ? 1 : 0;
  std::size_t end = length;
  if (end > begin && path[end - 1] == '/') --end;
  if (end <= begin) return false;
  bool closer = false;           // a name starts with '.' or metaFirst
  bool afterSeparator = true;    // the byte before begin counts as a separator
  std::size_t lastName = begin;  // where the last name starts
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i separator = _mm_set1_epi8('/');
  const __m128i dot = _mm_set1_epi8('.');
  const __m128i first = _mm_set1_epi8(metaFirst);
  // Looks at the sixteen bytes from at, of which valid selects those not looked at yet; false
  // for an empty name.
  auto look = [&](std::size_t at, unsigned valid) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(path + at));
    const unsigned separators =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator)));
    const unsigned leads = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, dot), _mm_cmpeq_epi8(bytes, first))));
    const unsigned starts = ((separators << 1) | (afterSeparator ? 1u : 0u)) & valid;
    if ((starts & separators) != 0) return false;
    if ((starts & leads) != 0) closer = true;
    const unsigned own = separators & valid;
    if (own != 0) lastName = at + 32 - static_cast<std::size_t>(__builtin_clz(own));
    afterSeparator = (separators & 0x8000u) != 0;
    return true;
  };
  for (; i + 16 <= end; i += 16) {
    if (!look(i, 0xffffu)) return false;
  }
  // The rest, as the last sixteen bytes of a text that has them (those looked at already are
  // left out; the byte before each one left is in the piece).
  if (i < end && end - begin >= 16) {
    if (!look(end - 16, (0xffffu << (i - (end - 16))) & 0xffffu)) return false;
    i = end;
  }
#endif
  for (; i < end; ++i) {
    const char c = path[i];
    if (afterSeparator) {
      if (c == '/') return false;
      if (c == '.' || c == metaFirst) closer = true;
    }
    afterSeparator = c == '/';
    if (afterSeparator) lastName = i + 1;
  }
  if (afterSeparator) return false;
  if (closer) return IsPlainPathByNames(path, meta, metaLength, nameStart, nameEnd);
  nameStart = lastName;
  nameEnd = end;
  return true;
}

// Makes out the record path of a plain path (see IsPlainPath) given as a file path, in the room
// out already has.
void PlainRecordPath(const char* path, std::size_t nameStart, std::size_t nameEnd,
                     const char* suffix, std::string& out) {
  const char* meta = DirName();
  const std::size_t metaLength = std::strlen(meta);
  const std::size_t suffixLength = std::strlen(suffix);
  const std::size_t nameLength = nameEnd - nameStart;
  out.resize(nameEnd + metaLength + 1 + suffixLength);
  char* at = &out[0];
  std::memcpy(at, path, nameStart);
  at += nameStart;
  std::memcpy(at, meta, metaLength);
  at += metaLength;
  *at++ = '/';
  std::memcpy(at, path + nameStart, nameLength);
  std::memcpy(at + nameLength, suffix, suffixLength);
}

std::string RecordPath(const char* path, int recordClass) {
  if (path == nullptr) Refuse(path);
  std::string plain;
  if (MetadataUtils::ToPlainPath(path, recordClass, plain)) return plain;
  const char* suffix = SuffixOf(recordClass);
  // A work-area record of a plain file text is cut the same way ("w/" is named after the work
  // area, not the folder, and takes the long way).
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  if (recordClass == MetadataUtils::CLASS_CONFIG && IsPlainPath(path, nameStart, nameEnd) &&
      path[nameEnd] == '\0') {
    std::string out;
    PlainRecordPath(path, nameStart, nameEnd, suffix, out);
    return out;
  }
  Parts parts = Split(path);
  if (HasMetadataComponent(parts)) Refuse(path);
  std::string name;
  std::size_t folders = parts.names.size();
  if (recordClass == MetadataUtils::CLASS_CONFIG && (parts.folder || parts.names.empty())) {
    // A folder stands for the work-area root whose record it is.
    if (parts.names.empty() && !parts.absolute) Refuse(path);
    name = MetadataUtils::WORKAREA_DEFNAME;
  } else {
    if (parts.names.empty()) Refuse(path);
    name = parts.names.back();
    --folders;
  }
  if (name == "..") Refuse(path);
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
      if (!FileSystem::IsPlainName(name, DirName())) return std::string();
      return Child(Join(parts, last - 1), name);
    }
  }
  return std::string();
}

char* NewText(const std::string& text) { return StrAllocN(text.data(), text.size()); }

bool IsFolderOnDisk(const std::string& path) {
  return FileSystem::LocalOS::IsFolder(path.empty() ? "." : path.c_str());
}

// The number of leading names of parts (the first `available` ones) that form the nearest
// work-area root, or -1. One walk down the folders, each looked at from the one above it, so
// that a deep path costs a step a folder rather than a lookup of the whole path a folder. A
// folder holds the root when its work-area record is a regular file, links followed as a
// lookup of the whole path follows them; a folder that cannot be reached holds none, nor does
// anything below it.
int FindRoot(const Parts& parts, std::size_t available) {
  const std::string record =
      std::string(DirName()) + "/" + MetadataUtils::WORKAREA_DEFNAME + kConfigSuffix;
  int fd = ::open(parts.absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int found = -1;
  for (std::size_t count = 0;; ++count) {
    struct stat st;
    if (OsCalls::FstatAt(fd, record.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
      found = static_cast<int>(count);
    }
    if (count == available || count >= parts.names.size()) break;
    int next = OsCalls::OpenAt(fd, parts.names[count].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    if (fd < 0) return found;
  }
  ::close(fd);
  return found;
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
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  if (path != nullptr && IsPlainPath(path, nameStart, nameEnd)) return false;
  return path != nullptr && HasMetadataComponent(Split(path));
}

bool MetadataUtils::IsPath(const Utilities::UniPath& path) {
  if (path.GetPlatform() == Utilities::UniPlatform::UP_UNIX) {
    // A Unix path's text is its names, each between separators: none of them the metadata
    // folder's, none of the text's is either, and the text need not be made.
    const char* meta = DirName();
    bool named = path.IsFile() && std::strcmp(path.GetFile(), meta) == 0;
    for (int i = 0; !named && i < path.GetFolderCount(); ++i) {
      named = std::strcmp(path.GetFolder(i), meta) == 0;
    }
    if (!named) return false;
  }
  Utilities::OwnedText text(path.GetPath());
  return IsPath(text.get(), path.IsFile());
}

char* MetadataUtils::ToPath(const char* path, bool isFolder) {
  return ToPath(path, isFolder ? CLASS_DIR : CLASS_ITEM);
}

char* MetadataUtils::ToPath(const char* path, int recordClass) {
  return NewText(RecordPath(path, recordClass));
}

bool MetadataUtils::ToPlainPath(const char* path, int recordClass, std::string& out) {
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  if (path == nullptr || (recordClass != CLASS_ITEM && recordClass != CLASS_DIR) ||
      !IsPlainPath(path, nameStart, nameEnd)) {
    return false;
  }
  const char* suffix = SuffixOf(recordClass);
  if (path >= out.data() && path <= out.data() + out.size()) {
    std::string own;  // path is out's own text
    PlainRecordPath(path, nameStart, nameEnd, suffix, own);
    out.swap(own);
  } else {
    PlainRecordPath(path, nameStart, nameEnd, suffix, out);
  }
  return true;
}

void MetadataUtils::ToPath(Utilities::UniPath& path, int recordClass) {
  const char* suffix = SuffixOf(recordClass);
  auto refuse = [&path]() {
    Utilities::OwnedText text(path.GetPath());
    Refuse(text.get());
  };
  if (IsPath(path)) refuse();
  std::string name;
  if (path.IsFile()) {
    name = path.GetFile();
  } else if (recordClass == CLASS_CONFIG) {
    name = WORKAREA_DEFNAME;
  } else {
    Utilities::OwnedText last(path.DetachFolder());
    if (!last) refuse();
    name = last.get();
  }
  if (name.empty() || name == "." || name == "..") refuse();
  path.AppendFolder(DirName());
  path.SetFile((name + suffix).c_str());
}

char* MetadataUtils::FromPath(const char* path, bool /*isFile*/) {
  std::string element = ElementPath(path);
  if (element.empty()) Refuse(path);
  return NewText(element);
}

void MetadataUtils::FromPath(FileSystem::LocalStat& stat) {
  const Utilities::UniPath& recordPath = stat.GetUniPath();
  Utilities::OwnedText text(recordPath.GetPath());
  std::string element = ElementPath(text.get());
  if (element.empty()) Refuse(text.get());
  const bool isFolder = EndsWith(text.get(), GetDirMetadataSuffixSymbol());
  Utilities::UniPath path(element.c_str(), !isFolder, recordPath.GetPlatform());
  const int root = recordPath.GetRootOffset();
  if (root >= 0 && root <= path.GetFolderCount()) path.SetRootOffset(root);
  stat.Reset(path, isFolder);
}

char* MetadataUtils::GetWorkAreaRoot(const char* path, bool isFile) {
  if (path == nullptr || *path == '\0') return nullptr;
  Parts normal = Split(path);
  const bool file = isFile && !normal.folder;
  std::size_t available = normal.names.size();
  if (file && available > 0) --available;
  int count = FindRoot(normal, available);
  if (count < 0) return nullptr;
  std::string root = Join(normal, static_cast<std::size_t>(count));
  return NewText(root.empty() ? "." : root);
}

void MetadataUtils::EnsureFolderExists(const char* path, bool create) {
  EnsureFolderExists(path, create, nullptr);
}

void MetadataUtils::EnsureFolderExists(const char* path, bool create, const char* root) {
  if (path == nullptr || *path == '\0') Refuse(path);
  std::string folder;
  Parts parts = Split(path);
  if (HasMetadataComponent(parts)) {
    if (parts.folder || parts.names.size() < 2 || parts.names.back() == DirName() ||
        parts.names[parts.names.size() - 2] != DirName()) {
      Refuse(path);
    }
    for (std::size_t i = 0; i + 2 < parts.names.size(); ++i) {
      if (parts.names[i] == DirName()) Refuse(path);
    }
    folder = Join(parts, parts.names.size() - 1);
  } else if (parts.folder) {
    // A folder path given as such ("w/"): the metadata folder inside it, where its work-area
    // record and the records of its entries live.
    if (parts.names.empty() && !parts.absolute) Refuse(path);
    folder = Child(Join(parts, parts.names.size()), DirName());
  } else {
    std::string record = RecordPath(path, CLASS_ITEM);  // refuses what ToPath refuses
    folder = record.substr(0, record.rfind('/'));
  }
  // A metadata folder that is there as a real folder needs nothing more here (the writer of a
  // record file checks the folders above it when it opens them); any other is opened the way
  // its record files will be, through real folders only, which makes it or refuses it.
  struct stat st;
  if (OsCalls::Lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  FileSystem::FolderOfFile::Open(Child(folder, "record").c_str(), create, root);
}

int MetadataUtils::FindRootOffset(const Utilities::UniPath& path) {
  Parts parts;
  parts.absolute = path.IsAbsolute();
  for (int i = 0; i < path.GetFolderCount(); ++i) parts.names.push_back(path.GetFolder(i));
  return FindRoot(parts, parts.names.size());
}

}  // namespace Metadata
}  // namespace Velmontari

namespace Velmontari {
namespace FileSystem {

namespace {

using Metadata::Child;
using Metadata::DirName;
using Metadata::FindRoot;
using Metadata::HasMetadataComponent;
using Metadata::Join;
using Metadata::kConfigSuffix;
using Metadata::MakeFolders;
using Metadata::Parts;
using Metadata::Split;

[[noreturn]] void FolderFailed(const char* code, const std::string& folder, const char* what) {
  throw Utilities::VmException(code, "the folder \"" + folder + "\" " + what);
}

[[noreturn]] void OpenFailed(const std::string& folder, int error) {
  if (error == ENOENT) {
    throw NoFileException(Codes::kNoFile, "no folder \"" + folder + "\"");
  }
  FolderFailed(Codes::kMakeFolderFailed, folder,
               (std::string("cannot be opened: ") + std::strerror(error)).c_str());
}

// Opens the folder name inside the open folder at, without following a symbolic link; makes it
// first when create is set and it is missing. text names it in messages.
int OpenBelow(int at, const std::string& name, const std::string& text, bool create) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = OsCalls::OpenAt(at, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT && create) {
    if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) {
      FolderFailed(Codes::kMakeFolderFailed, text,
                   (std::string("cannot be made: ") + std::strerror(errno)).c_str());
    }
    fd = OsCalls::OpenAt(at, name.c_str(), flags);
  }
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat st;
  if ((error == ELOOP || error == ENOTDIR) &&
      OsCalls::FstatAt(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const bool metadataFolder = name == DirName();
    const char* code = metadataFolder ? Codes::kMakeFolderFailed : Codes::kLinkedFolder;
    if (S_ISLNK(st.st_mode)) {
      FolderFailed(code, text,
                   metadataFolder ? "is taken by something that is not a folder (a symbolic link)"
                                  : "is a symbolic link; records are kept only in real folders "
                                    "of the work area");
    }
    FolderFailed(code, text, "is taken by something that is not a folder");
  }
  OpenFailed(text, error);
}

}  // namespace

namespace {

// The folder and name of a file path whose components need no resolving (none empty, "." or
// "..", no trailing separator): the text up to its last separator is the folder Split and Join
// give. False for any other text.
bool PlainFilePath(const char* path, std::string_view& folder, std::string_view& name) {
  const char* p = path;
  if (*p == '/') ++p;
  const char* last = nullptr;
  for (;;) {
    const char* begin = p;
    while (*p != '\0' && *p != '/') ++p;
    const std::size_t length = static_cast<std::size_t>(p - begin);
    if (length == 0) return false;
    if (FileSystem::IsDotName(std::string_view(begin, length))) return false;
    if (*p == '\0') {
      if (last == nullptr) return false;  // a bare name: its folder is no record folder
      folder = last == path ? std::string_view("/", 1)
                            : std::string_view(path, static_cast<std::size_t>(last - path));
      name = std::string_view(begin, length);
      return true;
    }
    last = p++;
  }
}

void Identify(int fd, const std::string& text, dev_t& device, ino_t& inode) {
  struct stat st;
  if (OsCalls::Fstat(fd, &st) != 0) OpenFailed(text, errno);
  device = st.st_dev;
  inode = st.st_ino;
}

}  // namespace

FolderOfFile FolderOfFile::Open(const char* path, bool create) {
  return Open(path, create, nullptr, nullptr);
}

FolderOfFile FolderOfFile::Open(const char* path, bool create, const char* root) {
  return Open(path, create, root, nullptr);
}

FolderOfFile FolderOfFile::Open(const char* path, bool create, const char* root,
                                FolderCache* cache) {
  if (path == nullptr || *path == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullPath, "no file path");
  }
  const std::string_view givenRoot(root != nullptr ? root : "");
  std::string_view plainFolder;
  std::string_view plainName;
  const bool cacheable = cache != nullptr && PlainFilePath(path, plainFolder, plainName);
  if (cacheable) {
    if (std::shared_ptr<FolderCache::Entry> entry = cache->Find(plainFolder, givenRoot)) {
      if (entry->StillHolds()) {
        FolderOfFile result;
        result.m_fd = entry->fd;
        result.m_name.assign(plainName.data(), plainName.size());
        result.m_kept = std::move(entry);
        return result;
      }
      cache->Drop(entry);
    }
  }

  Parts parts = Split(path);
  if (parts.names.empty() || parts.folder) {
    throw Utilities::InvalidArgumentException(Codes::kNullPath,
                                              std::string("not a file path: \"") + path + "\"");
  }
  FolderOfFile result;
  result.m_name = parts.names.back();
  const std::size_t folders = parts.names.size() - 1;
  result.m_folder = Join(parts, folders);
  if (result.m_folder.empty()) result.m_folder = ".";

  // Where the walk starts: the work-area root above the metadata folder, else the folder that
  // holds the metadata folder; a path in no metadata folder is opened as it is.
  std::size_t start = folders;
  int found = -1;
  for (std::size_t i = 0; i < folders; ++i) {
    if (parts.names[i] == DirName()) {
      found = FindRoot(parts, i);
      start = found >= 0 ? static_cast<std::size_t>(found) : i;
      // The root the caller writes below, when it encloses the file: checked from there too.
      if (root != nullptr && *root != '\0') {
        const Parts given = Split(root);
        if (given.absolute == parts.absolute && given.names.size() < start &&
            std::equal(given.names.begin(), given.names.end(), parts.names.begin())) {
          start = given.names.size();
        }
      }
      break;
    }
  }
  // Kept for the next calls: the folders of record files inside a work area, whose chain can
  // be checked again (outside any work area the start would depend on every folder above).
  std::shared_ptr<FolderCache::Entry> entry;
  if (cacheable && found >= 0 && start < folders) entry = std::make_shared<FolderCache::Entry>();

  std::string text = Join(parts, start);
  if (text.empty()) text = ".";
  int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create && MakeFolders(text) == 0) {
    fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) OpenFailed(text, errno);
  if (found >= 0) {
    result.m_workAreaRecord =
        Child(Child(Join(parts, static_cast<std::size_t>(found)), DirName()),
              std::string(Metadata::MetadataUtils::WORKAREA_DEFNAME) + kConfigSuffix);
    if (entry != nullptr) entry->rootRecord = result.m_workAreaRecord;
  }
  for (std::size_t i = start; i < folders; ++i) {
    text = Join(parts, i + 1);
    int next = -1;
    try {
      next = OpenBelow(fd, parts.names[i], text, create);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    fd = next;
    if (entry != nullptr) {
      FolderCache::Entry::Level level{text, 0, 0};
      try {
        Identify(fd, text, level.device, level.inode);
        entry->levels.push_back(std::move(level));
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  }
  if (entry != nullptr) {
    entry->fd = fd;
    entry->folder = result.m_folder;
    entry->root.assign(givenRoot.data(), givenRoot.size());
    result.m_kept = entry;
    cache->Keep(std::move(entry));
  }
  result.m_fd = fd;
  return result;
}

const std::string& FolderOfFile::WorkAreaRecord() const {
  if (m_kept != nullptr) return static_cast<const FolderCache::Entry*>(m_kept.get())->rootRecord;
  return m_workAreaRecord;
}

const std::string& FolderOfFile::Folder() const {
  if (m_kept != nullptr) return static_cast<const FolderCache::Entry*>(m_kept.get())->folder;
  return m_folder;
}

bool FolderOfFile::FirstWriteOfProcess(int pid) const {
  if (m_kept == nullptr) return true;
  auto* entry = static_cast<FolderCache::Entry*>(m_kept.get());
  return entry->sweptBy.exchange(pid, std::memory_order_relaxed) != pid;
}

FolderOfFile::FolderOfFile(FolderOfFile&& other) noexcept
    : m_fd(other.m_fd),
      m_folder(std::move(other.m_folder)),
      m_name(std::move(other.m_name)),
      m_workAreaRecord(std::move(other.m_workAreaRecord)),
      m_kept(std::move(other.m_kept)) {
  other.m_fd = -1;
}

FolderOfFile::~FolderOfFile() {
  if (m_fd >= 0 && m_kept == nullptr) ::close(m_fd);
}

}  // namespace FileSystem
}  // namespace Velmontari
