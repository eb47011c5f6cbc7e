#include "velmontari/platform/utilities/uni_path.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/utf8_internal.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

const char* const UniPath::TYPENAME = "Velmontari::Utilities::UniPath";

namespace {

// Failure codes of paths.
const char kNotEnclosed[] = "QRXUTL0000601E";
const char kBadName[] = "QRXUTL0000602E";
const char kAbsoluteAppend[] = "QRXUTL0000603E";
const char kBadDocument[] = "QRXUTL0000604E";
const char kBadRootOffset[] = "QRXUTL0000605E";
const char kNotAPath[] = "QRXUTL0000606E";

// Document attributes.
const char kPlatformAttr[] = "platform";
const char kKindAttr[] = "kind";
const char kRootAttr[] = "root";
const char kTrailingAttr[] = "trailing";

std::atomic<UniPath::RootFinder> g_rootFinder{nullptr};

// Local forms of UniPlatform's answers, inlined on the per-node paths (parse, text, compare).
inline bool IsWindowsLike(UniPlatform::Platform platform) {
  return platform == UniPlatform::UP_WINDOWS || platform == UniPlatform::UP_OS2;
}
inline char SeparatorOf(UniPlatform::Platform platform) {
  return IsWindowsLike(platform) ? '\\' : '/';
}

inline bool IsSeparator(char c, UniPlatform::Platform platform) {
  return c == '/' || (c == '\\' && IsWindowsLike(platform));
}

bool HasSeparator(const char* name, UniPlatform::Platform platform) {
  for (; *name; ++name) {
    if (IsSeparator(*name, platform)) return true;
  }
  return false;
}

// Three-way comparison of two names; allocates nothing.
int CompareNames(const std::string& a, const std::string& b, bool caseless) {
  if (caseless) return Utf8::CaselessCompare(a.data(), a.size(), b.data(), b.size(), false);
  const std::size_t common = std::min(a.size(), b.size());
  int result = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (result != 0) return result < 0 ? -1 : 1;
  return (a.size() > b.size()) - (a.size() < b.size());
}

// The folders of a path to read: an empty list when it has none.
inline const std::vector<std::string>& FolderNames(
    const std::shared_ptr<std::vector<std::string>>& folders) {
  static const std::vector<std::string> none;
  return folders != nullptr ? *folders : none;
}

}  // namespace

void UniPath::SetRootFinder(RootFinder finder) { g_rootFinder.store(finder); }

UniPath::UniPath() : m_platform(UniPlatform::GetHost()) {}

UniPath::UniPath(const char* text, bool isFile) : m_platform(UniPlatform::GetHost()) {
  Parse(text, isFile);
}

UniPath::UniPath(const char* text, bool isFile, UniPlatform::Platform platform)
    : m_platform(platform == UniPlatform::UP_UNKNOWN ? UniPlatform::GetHost() : platform) {
  Parse(text, isFile);
}

UniPath::UniPath(const UniPath* folder, const char* name, bool isFile)
    : m_platform(folder != nullptr ? folder->m_platform : UniPlatform::GetHost()) {
  if (folder != nullptr) {
    *this = *folder;
    MakeFileAFolder();
  }
  if (name == nullptr) return;
  // The name may itself hold several levels ("sub/a.c"): each is added below the folder.
  UniPath relative(name, isFile, m_platform);
  const FolderList& parts = FolderNames(relative.m_folders);
  if (!parts.empty()) {
    FolderList& folders = EditFolders(parts.size());
    folders.insert(folders.end(), parts.begin(), parts.end());
  }
  m_file = relative.m_file;
  m_hasFile = relative.m_hasFile;
  CompleteShare();
}

UniPath::UniPath(const UniPath& other) = default;
UniPath::UniPath(UniPath&& other) noexcept = default;
UniPath& UniPath::operator=(const UniPath& other) = default;
UniPath& UniPath::operator=(UniPath&& other) noexcept = default;
UniPath::~UniPath() = default;

UniPath::FolderList& UniPath::EditFolders(std::size_t extra) {
  if (m_folders == nullptr) {
    m_folders = std::make_shared<FolderList>();
    m_folders->reserve(extra);
  } else if (m_folders.use_count() > 1) {
    std::shared_ptr<FolderList> own = std::make_shared<FolderList>();
    own->reserve(m_folders->size() + extra);
    own->assign(m_folders->begin(), m_folders->end());
    m_folders = std::move(own);
  } else {
    // The other paths that shared the list have let it go; what they read of it happened
    // before they did.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *m_folders;
}

void UniPath::Parse(const char* text, bool isFile) {
  m_prefix.clear();
  m_absolute = false;
  m_folders.reset();
  m_file.clear();
  m_hasFile = false;
  m_rootOffset = -1;
  if (text == nullptr || *text == '\0') return;

  const char sep = SeparatorOf(m_platform);
  const char* p = text;
  if (IsWindowsLike(m_platform)) {
    if (IsSeparator(p[0], m_platform) && IsSeparator(p[1], m_platform)) {
      // UNC: \\server\share is the prefix.
      m_prefix.assign(2, sep);
      p += 2;
      for (int part = 0; part < 2; ++part) {
        while (IsSeparator(*p, m_platform)) ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p, m_platform)) ++p;
        if (p == start) break;
        if (part == 1) m_prefix += sep;
        m_prefix.append(start, p);
      }
      m_absolute = true;
    } else if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
      m_prefix.assign(p, 2);
      p += 2;
    }
  } else if (m_platform == UniPlatform::UP_OS390 && p[0] == '/' && p[1] == '/') {
    // Record-store names: "//" is a root of its own.
    m_prefix = "//";
    m_absolute = true;
    p += 2;
  }
  if (IsSeparator(*p, m_platform)) m_absolute = true;

  // Room for the folders at once: one per separator, enough unless a folder path ends without one.
  std::size_t separators = 0;
  for (const char* q = p; *q; ++q) separators += IsSeparator(*q, m_platform) ? 1 : 0;
  FolderList folders;
  if (separators > 0) folders.reserve(separators);
  const char* lastStart = nullptr;
  const char* lastEnd = nullptr;
  while (*p) {
    while (IsSeparator(*p, m_platform)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p && !IsSeparator(*p, m_platform)) ++p;
    if (lastStart != nullptr) folders.emplace_back(lastStart, lastEnd);
    lastStart = start;
    lastEnd = p;
  }
  if (lastStart == nullptr) return;
  // The last name is the file part unless the text ends with a separator or names a folder.
  bool trailing = lastEnd[0] != '\0';
  if (isFile && !trailing) {
    m_file.assign(lastStart, lastEnd);
    m_hasFile = true;
  } else {
    folders.emplace_back(lastStart, lastEnd);
  }
  if (!folders.empty()) m_folders = std::make_shared<FolderList>(std::move(folders));
}

void UniPath::CompleteShare() {
  if (!IsWindowsLike(m_platform) || m_prefix.size() < 2 || !IsSeparator(m_prefix[0], m_platform) ||
      !IsSeparator(m_prefix[1], m_platform)) {
    return;
  }
  const char sep = SeparatorOf(m_platform);
  for (;;) {
    // The names the prefix holds after its leading "\\": none, the server, or server and share.
    int names = m_prefix.size() == 2 ? 0 : (m_prefix.find(sep, 2) == std::string::npos ? 1 : 2);
    if (names == 2) return;
    std::string name;
    if (!FolderNames(m_folders).empty()) {
      FolderList& folders = EditFolders();
      name = std::move(folders.front());
      folders.erase(folders.begin());
      if (m_rootOffset > 0) --m_rootOffset;
    } else if (m_hasFile) {
      name = std::move(m_file);
      m_file.clear();
      m_hasFile = false;
    } else {
      return;
    }
    if (names == 1) m_prefix += sep;
    m_prefix += name;
  }
}

void UniPath::MakeFileAFolder() {
  if (!m_hasFile) return;
  EditFolders(1).push_back(std::move(m_file));
  m_file.clear();
  m_hasFile = false;
}

void UniPath::CheckName(const char* name) const {
  if (name == nullptr || *name == '\0' || HasSeparator(name, m_platform)) {
    throw InvalidArgumentException(kBadName);
  }
}

void UniPath::Reset(const char* text, bool isFile) { Parse(text, isFile); }

void UniPath::Reset(const UniPath& other) {
  if (this != &other) *this = other;
}

UniPlatform::Platform UniPath::GetPlatform() const { return m_platform; }
bool UniPath::IsFile() const { return m_hasFile; }
bool UniPath::IsFolder() const { return !m_hasFile; }
bool UniPath::IsAbsolute() const { return m_absolute; }

bool UniPath::IsEmpty() const {
  return FolderNames(m_folders).empty() && !m_hasFile && !m_absolute && m_prefix.empty();
}

int UniPath::GetFolderCount() const { return static_cast<int>(FolderNames(m_folders).size()); }

const char* UniPath::GetFolder(int index) const {
  if (index < 0 || index >= GetFolderCount()) return nullptr;
  return (*m_folders)[static_cast<std::size_t>(index)].c_str();
}

void UniPath::AppendFolder(const char* name) {
  CheckName(name);
  EditFolders(1).emplace_back(name);
  CompleteShare();
}

char* UniPath::DetachFolder() {
  if (FolderNames(m_folders).empty()) return nullptr;
  const std::string& last = m_folders->back();
  char* name = StrAllocN(last.data(), last.size());
  EditFolders().pop_back();
  if (m_rootOffset > GetFolderCount()) m_rootOffset = -1;  // the root is gone
  return name;
}

const char* UniPath::GetFile() const { return m_hasFile ? m_file.c_str() : nullptr; }

void UniPath::SetFile(const char* name) {
  if (name == nullptr || *name == '\0') {
    m_file.clear();
    m_hasFile = false;
    return;
  }
  CheckName(name);
  m_file = name;
  m_hasFile = true;
  CompleteShare();
}

void UniPath::SetTrailingFolderSep(bool trailing) { m_trailingSep = trailing; }

bool UniPath::RootNeedsSeparator() const {
  return m_absolute && (m_prefix.empty() || !IsSeparator(m_prefix.back(), m_platform));
}

std::size_t UniPath::TextLength(std::size_t firstFolder, bool withRoot) const {
  std::size_t length = 0;
  if (withRoot) length = m_prefix.size() + (RootNeedsSeparator() ? 1 : 0);
  const FolderList& folders = FolderNames(m_folders);
  const std::size_t count = folders.size();
  for (std::size_t i = firstFolder; i < count; ++i) length += folders[i].size() + 1;
  if (firstFolder < count && !m_hasFile && !m_trailingSep) --length;
  return length + m_file.size();
}

char* UniPath::WriteText(std::size_t firstFolder, bool withRoot, char* out) const {
  const char sep = SeparatorOf(m_platform);
  if (withRoot) {
    std::memcpy(out, m_prefix.data(), m_prefix.size());
    out += m_prefix.size();
    if (RootNeedsSeparator()) *out++ = sep;
  }
  const FolderList& folders = FolderNames(m_folders);
  const std::size_t count = folders.size();
  for (std::size_t i = firstFolder; i < count; ++i) {
    std::memcpy(out, folders[i].data(), folders[i].size());
    out += folders[i].size();
    if (m_hasFile || m_trailingSep || i + 1 < count) *out++ = sep;
  }
  std::memcpy(out, m_file.data(), m_file.size());
  return out + m_file.size();
}

char* UniPath::NewText(std::size_t firstFolder, bool withRoot) const {
  // One allocation: the exact length first, then the text written in place.
  std::size_t length = TextLength(firstFolder, withRoot);
  char* text = static_cast<char*>(OsGetMemoryFunc(length + 1, __FILE__, __LINE__));
  *WriteText(firstFolder, withRoot, text) = '\0';
  return text;
}

char* UniPath::GetPath() const { return NewText(0, true); }

void UniPath::WritePath(std::string& text) const {
  text.resize(TextLength(0, true));
  if (!text.empty()) WriteText(0, true, &text[0]);
}

std::string UniPath::ToString() const {
  std::string text;
  WritePath(text);
  return text;
}

int UniPath::GetRootOffset() const { return m_rootOffset; }

void UniPath::SetRootOffset(int folders) {
  if (folders < -1 || folders > GetFolderCount()) throw InvalidArgumentException(kBadRootOffset);
  m_rootOffset = folders;
}

bool UniPath::HasRootOffset(bool find) const {
  if (m_rootOffset >= 0 || !find) return m_rootOffset >= 0;
  RootFinder finder = g_rootFinder.load();
  if (finder != nullptr) {
    int found = finder(*this);
    if (found >= 0 && found <= GetFolderCount()) m_rootOffset = found;
  }
  if (m_rootOffset < 0 && m_absolute) m_rootOffset = 0;  // the file system's root
  return m_rootOffset >= 0;
}

std::size_t UniPath::RootFolders() const {
  // Without a root offset the whole folder part is the root.
  return m_rootOffset >= 0 ? static_cast<std::size_t>(m_rootOffset) : FolderNames(m_folders).size();
}

UniPath* UniPath::ToRootPath() const {
  std::unique_ptr<UniPath> root(new UniPath(*this));
  if (RootFolders() != FolderNames(m_folders).size()) root->EditFolders().resize(RootFolders());
  root->m_file.clear();
  root->m_hasFile = false;
  return root.release();
}

char* UniPath::GetRelPath() const { return NewText(RootFolders(), false); }

UniPath* UniPath::RelativeFrom(std::size_t first) const {
  std::unique_ptr<UniPath> relative(new UniPath(nullptr, false, m_platform));
  relative->m_trailingSep = m_trailingSep;
  // first is past the folders when the base named the file itself: nothing is left.
  const FolderList& folders = FolderNames(m_folders);
  if (first > folders.size()) return relative.release();
  if (first == 0) {
    relative->m_folders = m_folders;
  } else if (first < folders.size()) {
    relative->m_folders = std::make_shared<FolderList>(
        folders.begin() + static_cast<std::ptrdiff_t>(first), folders.end());
  }
  relative->m_file = m_file;
  relative->m_hasFile = m_hasFile;
  return relative.release();
}

UniPath* UniPath::ToRelativePath() const { return RelativeFrom(RootFolders()); }

UniPath* UniPath::ToRelativePath(const UniPath& base) const {
  std::size_t depth = 0;
  if (!Encloses(base, *this, depth)) throw InvalidArgumentException(kNotEnclosed);
  return RelativeFrom(depth);
}

UniPath* UniPath::ToRelativePath(const char* base) const {
  UniPath folder(base, false, m_platform);
  return ToRelativePath(folder);
}

UniPath* UniPath::GetParent() const {
  if (!m_hasFile && FolderNames(m_folders).empty()) return nullptr;
  std::unique_ptr<UniPath> parent(new UniPath(*this));
  if (parent->m_hasFile) {
    parent->m_file.clear();
    parent->m_hasFile = false;
  } else {
    parent->EditFolders().pop_back();
    if (parent->m_rootOffset > parent->GetFolderCount()) parent->m_rootOffset = -1;
  }
  return parent.release();
}

void UniPath::AppendPath(const UniPath& relative) {
  if (relative.m_absolute || !relative.m_prefix.empty()) {
    throw InvalidArgumentException(kAbsoluteAppend);
  }
  if (&relative == this) {
    UniPath copy(relative);
    AppendPath(copy);
    return;
  }
  const FolderList& added = FolderNames(relative.m_folders);
  if (FolderNames(m_folders).empty()) {
    m_folders = relative.m_folders;
  } else if (!added.empty()) {
    FolderList& folders = EditFolders(added.size());
    folders.insert(folders.end(), added.begin(), added.end());
  }
  if (relative.m_hasFile) {
    m_file = relative.m_file;
    m_hasFile = true;
  }
  CompleteShare();
}

bool UniPath::Encloses(const UniPath& outer, const UniPath& inner, std::size_t& depth) {
  bool caseless = IsWindowsLike(inner.m_platform);
  if (outer.m_platform != inner.m_platform || outer.m_absolute != inner.m_absolute ||
      CompareNames(outer.m_prefix, inner.m_prefix, caseless) != 0) {
    return false;
  }
  // The outer path's names, its file part last, are the leading names of the inner path.
  const FolderList& outerFolders = FolderNames(outer.m_folders);
  const FolderList& innerFolders = FolderNames(inner.m_folders);
  std::size_t outerCount = outerFolders.size() + (outer.m_hasFile ? 1 : 0);
  std::size_t innerCount = innerFolders.size() + (inner.m_hasFile ? 1 : 0);
  if (outerCount > innerCount) return false;
  for (std::size_t i = 0; i < outerCount; ++i) {
    const std::string& a = i < outerFolders.size() ? outerFolders[i] : outer.m_file;
    const std::string& b = i < innerFolders.size() ? innerFolders[i] : inner.m_file;
    if (CompareNames(a, b, caseless) != 0) return false;
  }
  // An outer file path only encloses the very same file.
  if (outer.m_hasFile && (!inner.m_hasFile || outerCount != innerCount)) return false;
  depth = outerCount;
  return true;
}

bool UniPath::StartsWith(const UniPath& other) const {
  std::size_t depth = 0;
  return Encloses(other, *this, depth);
}

int UniPath::Compare(const UniPath& a, const UniPath& b) {
  if (a.m_platform != b.m_platform) return a.m_platform < b.m_platform ? -1 : 1;
  const bool caseless = IsWindowsLike(a.m_platform);
  int result = CompareNames(a.m_prefix, b.m_prefix, caseless);
  if (result != 0) return result;
  if (a.m_absolute != b.m_absolute) return a.m_absolute ? 1 : -1;
  const FolderList& aFolders = FolderNames(a.m_folders);
  const FolderList& bFolders = FolderNames(b.m_folders);
  if (&aFolders != &bFolders) {  // paths made below one folder share its list
    const std::size_t count = std::min(aFolders.size(), bFolders.size());
    for (std::size_t i = 0; i < count; ++i) {
      result = CompareNames(aFolders[i], bFolders[i], caseless);
      if (result != 0) return result;
    }
    if (aFolders.size() != bFolders.size()) return aFolders.size() < bFolders.size() ? -1 : 1;
  }
  if (a.m_hasFile != b.m_hasFile) return a.m_hasFile ? 1 : -1;
  return CompareNames(a.m_file, b.m_file, caseless);
}

bool UniPath::Equals(const UniPath& a, const UniPath& b) { return Compare(a, b) == 0; }

const char* UniPath::GetTypeName() const { return TYPENAME; }

void UniPath::PopulateDocument(VmDocumentWrite& document, int node) const {
  // The text always ends a folder path with a separator, so that it reads back as one.
  UniPath copy(*this);
  copy.m_trailingSep = true;
  const std::string text = copy.ToString();
  document.SetValue(node, text.c_str());
  document.SetAttribute(node, kPlatformAttr, UniPlatform::GetName(m_platform));
  document.SetAttribute(node, kKindAttr, m_hasFile ? "file" : "folder");
  if (m_rootOffset >= 0) {
    OwnedText root(StrUtils::ToString(m_rootOffset));
    document.SetAttribute(node, kRootAttr, root.get());
  }
  if (!m_trailingSep) document.SetAttribute(node, kTrailingAttr, "false");
}

VmObject* UniPath::FromDocument(VmDocument& document, int node) {
  const char* platformName = document.GetAttribute(node, kPlatformAttr);
  UniPlatform::Platform platform = UniPlatform::FromName(platformName);
  if (platformName != nullptr && platform == UniPlatform::UP_UNKNOWN &&
      !StrUtils::Equals(platformName, UniPlatform::GetName(UniPlatform::UP_UNKNOWN))) {
    throw InvalidArgumentException(kBadDocument);
  }
  const char* kind = document.GetAttribute(node, kKindAttr);
  if (kind != nullptr && !StrUtils::Equals(kind, "file") && !StrUtils::Equals(kind, "folder")) {
    throw InvalidArgumentException(kBadDocument);
  }
  bool isFile = kind == nullptr || StrUtils::Equals(kind, "file");
  std::unique_ptr<UniPath> path(new UniPath(document.GetValue(node), isFile, platform));
  if (isFile != path->IsFile() && !(isFile && path->IsEmpty())) {
    throw InvalidArgumentException(kBadDocument);
  }
  if (const char* root = document.GetAttribute(node, kRootAttr)) {
    int offset = StrUtils::FromStringToInt(root);
    if ((offset == 0 && !StrUtils::Equals(root, "0")) || offset < 0 ||
        offset > path->GetFolderCount()) {
      throw InvalidArgumentException(kBadDocument);
    }
    path->m_rootOffset = offset;
  }
  if (const char* trailing = document.GetAttribute(node, kTrailingAttr)) {
    path->m_trailingSep = !StrUtils::Equals(trailing, "false");
  }
  return path.release();
}

int UniPath::Equals(const VmObject& a, const VmObject& b, int, int) {
  const auto* x = dynamic_cast<const UniPath*>(&a);
  const auto* y = dynamic_cast<const UniPath*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  return Equals(*x, *y) ? 1 : 0;
}

int UniPath::Compare(const VmObject& a, const VmObject& b, int, int) {
  const auto* x = dynamic_cast<const UniPath*>(&a);
  const auto* y = dynamic_cast<const UniPath*>(&b);
  if (x == nullptr || y == nullptr) throw InvalidArgumentException(kNotAPath);
  return Compare(*x, *y);
}

}  // namespace Utilities
}  // namespace Velmontari
