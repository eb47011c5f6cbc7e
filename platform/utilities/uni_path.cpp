/*
 * Parses, edits, compares and writes file and folder paths under the rules of their platform.
 * Parse splits a text into prefix, folder names and file name, and TextLength with WriteText joins
 * them again. Copies of a path share one Parts object: Read looks at it, and Edit makes it private
 * first, so changing code must take its reference from Edit. Functions that add names finish with
 * CompleteShare, which moves names into an incomplete UNC prefix. Encloses decides StartsWith and
 * ToRelativePath, Compare also decides equality, and PopulateDocument and FromDocument carry a
 * path through its document form.
 */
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

// Shared by all paths and null until SetRootFinder stores one. It is atomic so that HasRootOffset
// can load it on one thread while another installs a finder.
std::atomic<UniPath::RootFinder> g_rootFinder{nullptr};

// Local forms of UniPlatform's answers, inlined on the per-node paths (parse, text, compare).
inline bool IsWindowsLike(UniPlatform::Platform platform) {
  return platform == UniPlatform::UP_WINDOWS || platform == UniPlatform::UP_OS2;
}
inline char SeparatorOf(UniPlatform::Platform platform) {
  return IsWindowsLike(platform) ? '\\' : '/';
}

// A backslash separates only on Windows and OS/2. Elsewhere it is an ordinary character of a name,
// so "a\b" is one name on Unix and two on Windows.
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
  // memcmp compares unsigned bytes, so UTF-8 bytes above 0x7F sort after ASCII. When the common
  // bytes agree the shorter name comes first: "ab" before "abc".
  const std::size_t common = std::min(a.size(), b.size());
  int result = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (result != 0) return result < 0 ? -1 : 1;
  return (a.size() > b.size()) - (a.size() < b.size());
}

}  // namespace

// Parse and CompleteShare write the prefix with the platform's own separator, and it ends with one
// only when it is the bare double separator. RootNeedsSeparator and the name count in
// CompleteShare depend on this form.
struct UniPathParts {
  std::string prefix;  // drive ("C:"), UNC or "//" prefix, empty otherwise
  std::vector<std::string> folders;
};

namespace {

using Parts = UniPathParts;

// A path's parts to read: empty ones when it has none.
inline const Parts& Read(const std::shared_ptr<Parts>& parts) {
  // One constant object stands for the parts of all paths without any, so callers need no null
  // test. Compare also gains by it: two such paths yield the same address and count as shared.
  static const Parts none;
  return parts != nullptr ? *parts : none;
}

// A path's parts to change: its own, copied first while other paths share them (new parts have
// room for extra more folders).
Parts& Edit(std::shared_ptr<Parts>& parts, std::size_t extra = 0) {
  // Edit may put a new object into m_parts, so a reference obtained through Read before the call
  // can point to the old parts. Use the returned reference afterwards, or call Read again.
  if (parts == nullptr) {
    parts = std::make_shared<Parts>();
    parts->folders.reserve(extra);
  } else if (parts.use_count() > 1) {
    std::shared_ptr<Parts> own = std::make_shared<Parts>();
    own->prefix = parts->prefix;
    // Reserving the old count plus extra before the copy lets the caller append that many folders
    // without a second allocation.
    own->folders.reserve(parts->folders.size() + extra);
    own->folders.assign(parts->folders.begin(), parts->folders.end());
    // Only this path's pointer moves to the copy; the other holders keep the old parts unchanged.
    parts = std::move(own);
  } else {
    // The other paths that shared them have let them go; what they read of them happened
    // before they did.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *parts;
}

}  // namespace

// Offsets that HasRootOffset has already stored in paths stay as they are; a new finder is asked
// only for paths still without one.
void UniPath::SetRootFinder(RootFinder finder) { g_rootFinder.store(finder); }

UniPath::UniPath() : m_platform(UniPlatform::GetHost()) {}

UniPath::UniPath(const char* text, bool isFile) : m_platform(UniPlatform::GetHost()) {
  Parse(text, isFile);
}

// UP_UNKNOWN falls back to the host, which FromDocument relies on when an element gives no usable
// platform.
UniPath::UniPath(const char* text, bool isFile, UniPlatform::Platform platform)
    : m_platform(platform == UniPlatform::UP_UNKNOWN ? UniPlatform::GetHost() : platform) {
  Parse(text, isFile);
}

UniPath::UniPath(const UniPath* folder, const char* name, bool isFile)
    : m_platform(folder != nullptr ? folder->m_platform : UniPlatform::GetHost()) {
  if (folder != nullptr) {
    *this = *folder;
    // The assignment brought along the folder's absolute flag, root offset and trailing setting. A
    // file part must become a folder now, before the new names go in, or it would be overwritten
    // below.
    MakeFileAFolder();
  }
  if (name == nullptr) return;
  // The name may itself hold several levels ("sub/a.c"): each is added below the folder.
  UniPath relative(name, isFile, m_platform);
  // Only the folder names and file part of the parsed name are taken; its prefix and absolute flag
  // are not. For folder "/w" and name "sub/a.c", names is [sub] and the file is a.c, giving
  // "/w/sub/a.c".
  const std::vector<std::string>& names = Read(relative.m_parts).folders;
  if (!names.empty()) {
    std::vector<std::string>& folders = Edit(m_parts, names.size()).folders;
    folders.insert(folders.end(), names.begin(), names.end());
  }
  m_file = relative.m_file;
  m_hasFile = relative.m_hasFile;
  CompleteShare();
}

// The default copy shares m_parts, so no folder names are duplicated until one of the paths calls
// Edit.
UniPath::UniPath(const UniPath& other) = default;
// The default move takes the parts pointer but leaves the flags and root offset behind, so a
// moved-from path should only be destroyed, assigned or Reset.
UniPath::UniPath(UniPath&& other) noexcept = default;
UniPath& UniPath::operator=(const UniPath& other) = default;
UniPath& UniPath::operator=(UniPath&& other) noexcept = default;
UniPath::~UniPath() = default;

// Rebuilds everything from the text except the platform and the trailing separator setting, which
// survive a Reset from text. Null or empty text leaves an empty relative folder path, whatever
// isFile says.
void UniPath::Parse(const char* text, bool isFile) {
  m_parts.reset();
  m_absolute = false;
  m_file.clear();
  m_hasFile = false;
  m_rootOffset = -1;
  if (text == nullptr || *text == '\0') return;

  const char sep = SeparatorOf(m_platform);
  const char* p = text;
  std::string prefix;
  if (IsWindowsLike(m_platform)) {
    if (IsSeparator(p[0], m_platform) && IsSeparator(p[1], m_platform)) {
      // UNC: \\server\share is the prefix.
      prefix.assign(2, sep);
      p += 2;
      // Takes up to two names, the server and the share. "\\srv\share\dir\a.c" gives the prefix
      // "\\srv\share" and leaves "\dir\a.c" for the folder loop. If a name is missing the prefix
      // stays short, and CompleteShare can fill it later.
      for (int part = 0; part < 2; ++part) {
        while (IsSeparator(*p, m_platform)) ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p, m_platform)) ++p;
        if (p == start) break;
        if (part == 1) prefix += sep;
        prefix.append(start, p);
      }
      m_absolute = true;
    } else if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
      // A drive alone does not make the path absolute; the separator test after the prefix does.
      // "C:\a" is absolute, while "C:a" keeps the prefix "C:" and stays relative.
      prefix.assign(p, 2);
      p += 2;
    }
  } else if (m_platform == UniPlatform::UP_OS390 && p[0] == '/' && p[1] == '/') {
    // Record-store names: "//" is a root of its own.
    prefix = "//";
    m_absolute = true;
    p += 2;
  }
  if (IsSeparator(*p, m_platform)) m_absolute = true;

  // Room for the folders at once: one per separator, enough unless a folder path ends without one.
  std::size_t separators = 0;
  for (const char* q = p; *q; ++q) separators += IsSeparator(*q, m_platform) ? 1 : 0;
  // The parts are made in place; a file name alone has none.
  const bool hasParts = !prefix.empty() || separators > 0 || !isFile;
  // Takes the place of the parts when there are none. It stays empty, because a text without
  // prefix or separator that names a file has a single name, and that becomes m_file.
  std::vector<std::string> noFolders;
  if (hasParts) {
    m_parts = std::make_shared<Parts>();
    m_parts->prefix = std::move(prefix);
    m_parts->folders.reserve(separators);
  }
  std::vector<std::string>& folders = hasParts ? m_parts->folders : noFolders;
  const char* lastStart = nullptr;
  const char* lastEnd = nullptr;
  while (*p) {
    while (IsSeparator(*p, m_platform)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p && !IsSeparator(*p, m_platform)) ++p;
    // Each name is stored only once the next one is found, so the last name is still undecided
    // when the loop ends. In "a/b/c.txt", finding b stores a, finding c.txt stores b, and c.txt is
    // left over.
    if (lastStart != nullptr) folders.emplace_back(lastStart, lastEnd);
    lastStart = start;
    lastEnd = p;
  }
  // The last name is the file part unless the text ends with a separator or names a folder.
  if (lastStart != nullptr && isFile && lastEnd[0] == '\0') {
    // lastEnd points at the terminator only when nothing follows the name. For "a/b/" it points at
    // the separator, so b becomes a folder even when isFile is true.
    m_file.assign(lastStart, lastEnd);
    m_hasFile = true;
  } else if (lastStart != nullptr) {
    folders.emplace_back(lastStart, lastEnd);
  }
  // Restores the rule that m_parts is null without prefix and folders. The text "/" gets here: its
  // separator caused parts to be made, but only m_absolute is needed to describe it.
  if (hasParts && m_parts->prefix.empty() && folders.empty()) m_parts.reset();
}

// Does nothing unless the prefix begins with two separators on Windows or OS/2. Without it a path
// built step by step would differ from its own text parsed again: "\\srv" plus the folder "share"
// must end as the prefix "\\srv\share" with no folders.
void UniPath::CompleteShare() {
  const std::string& prefix = Read(m_parts).prefix;
  if (!IsWindowsLike(m_platform) || prefix.size() < 2 || !IsSeparator(prefix[0], m_platform) ||
      !IsSeparator(prefix[1], m_platform)) {
    return;
  }
  const char sep = SeparatorOf(m_platform);
  for (;;) {
    // The names the prefix holds after its leading "\\": none, the server, or server and share.
    const std::string& now = Read(m_parts).prefix;
    // A prefix of two characters has no names yet; otherwise a separator from index 2 on shows
    // that the share follows the server. "\\srv" counts 1 and "\\srv\share" counts 2.
    int names = now.size() == 2 ? 0 : (now.find(sep, 2) == std::string::npos ? 1 : 2);
    // Each round moves one name into the prefix, so the loop ends after at most two moves, or
    // earlier when the names run out.
    if (names == 2 || (Read(m_parts).folders.empty() && !m_hasFile)) return;
    Parts& parts = Edit(m_parts);
    std::string name;
    if (!parts.folders.empty()) {
      name = std::move(parts.folders.front());
      parts.folders.erase(parts.folders.begin());
      // The offset counts leading folders and the first of them has just left the list, so it
      // drops by one to mark the same place. An offset of 0 stays 0.
      if (m_rootOffset > 0) --m_rootOffset;
    } else {
      // Folders come before the file in the text, so the file part is used only when no folder is
      // left.
      name = std::move(m_file);
      m_file.clear();
      m_hasFile = false;
    }
    if (names == 1) parts.prefix += sep;
    parts.prefix += name;
  }
}

void UniPath::MakeFileAFolder() {
  if (!m_hasFile) return;
  Edit(m_parts, 1).folders.push_back(std::move(m_file));
  m_file.clear();
  m_hasFile = false;
}

void UniPath::CheckName(const char* name) const {
  // What counts as a separator depends on this path's platform, so a name with a backslash passes
  // on Unix and is refused on Windows.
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
  const Parts& parts = Read(m_parts);
  // The prefix counts as well: a bare drive such as "C:" is relative and has no names, yet it is
  // not empty.
  return parts.folders.empty() && !m_hasFile && !m_absolute && parts.prefix.empty();
}

int UniPath::GetFolderCount() const { return static_cast<int>(Read(m_parts).folders.size()); }

const char* UniPath::GetFolder(int index) const {
  if (index < 0 || index >= GetFolderCount()) return nullptr;
  // A valid index proves that there are folders, hence m_parts is not null here. The pointer
  // refers to the stored string, so a later change of the folders may end its life.
  return m_parts->folders[static_cast<std::size_t>(index)].c_str();
}

void UniPath::AppendFolder(const char* name) {
  CheckName(name);
  Edit(m_parts, 1).folders.emplace_back(name);
  CompleteShare();
}

char* UniPath::DetachFolder() {
  if (Read(m_parts).folders.empty()) return nullptr;
  const std::string& last = m_parts->folders.back();
  // The name is copied out before the pop, because pop_back destroys the string that last refers
  // to.
  char* name = StrAllocN(last.data(), last.size());
  Edit(m_parts).folders.pop_back();
  // With two folders and offset 2, taking one off leaves one folder, which cannot hold a root two
  // levels deep, so the offset is cleared. Offset 1 would stay.
  if (m_rootOffset > GetFolderCount()) m_rootOffset = -1;  // the root is gone
  return name;
}

const char* UniPath::GetFile() const { return m_hasFile ? m_file.c_str() : nullptr; }

void UniPath::SetFile(const char* name) {
  // Clears the name together with the flag: TextLength and WriteText add m_file without looking at
  // m_hasFile, so it must be empty for a folder path.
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

// True for an absolute path whose prefix does not already end in a separator. "C:" and
// "\\srv\share" need one before the first folder, an empty prefix needs the leading "/", and "//"
// needs none.
bool UniPath::RootNeedsSeparator() const {
  const std::string& prefix = Read(m_parts).prefix;
  return m_absolute && (prefix.empty() || !IsSeparator(prefix.back(), m_platform));
}

std::size_t UniPath::TextLength(std::size_t firstFolder, bool withRoot) const {
  const Parts& parts = Read(m_parts);
  std::size_t length = 0;
  if (withRoot) length = parts.prefix.size() + (RootNeedsSeparator() ? 1 : 0);
  const std::vector<std::string>& folders = parts.folders;
  const std::size_t count = folders.size();
  for (std::size_t i = firstFolder; i < count; ++i) length += folders[i].size() + 1;
  // The loop counted a separator after each folder; the last one goes when neither a file nor the
  // trailing setting calls for it. Folders a and b under "/" count 1 + 2 + 2 = 5 for "/a/b/", or 4
  // without the trailing separator.
  if (firstFolder < count && !m_hasFile && !m_trailingSep) --length;
  return length + m_file.size();
}

char* UniPath::WriteText(std::size_t firstFolder, bool withRoot, char* out) const {
  const char sep = SeparatorOf(m_platform);
  const Parts& parts = Read(m_parts);
  if (withRoot) {
    std::memcpy(out, parts.prefix.data(), parts.prefix.size());
    out += parts.prefix.size();
    if (RootNeedsSeparator()) *out++ = sep;
  }
  const std::vector<std::string>& folders = parts.folders;
  const std::size_t count = folders.size();
  for (std::size_t i = firstFolder; i < count; ++i) {
    std::memcpy(out, folders[i].data(), folders[i].size());
    out += folders[i].size();
    // Must write a separator in exactly the cases TextLength counts one. Callers size the buffer
    // from that length, so a change to either function needs the same change in the other.
    if (m_hasFile || m_trailingSep || i + 1 < count) *out++ = sep;
  }
  std::memcpy(out, m_file.data(), m_file.size());
  return out + m_file.size();
}

char* UniPath::NewText(std::size_t firstFolder, bool withRoot) const {
  // One allocation: the exact length first, then the text written in place.
  std::size_t length = TextLength(firstFolder, withRoot);
  // The extra byte is for the terminating NUL, which WriteText does not write.
  char* text = static_cast<char*>(OsGetMemoryFunc(length + 1, __FILE__, __LINE__));
  *WriteText(firstFolder, withRoot, text) = '\0';
  return text;
}

char* UniPath::GetPath() const { return NewText(0, true); }

void UniPath::WritePath(std::string& text) const {
  // The resize sets the exact final length, so WriteText fills the string completely and no
  // terminator has to be added.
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

// Although const, this stores the offset it finds in the mutable m_rootOffset, so later calls and
// RootFolders use it. A failed search stores nothing and is repeated on the next call with find
// true.
bool UniPath::HasRootOffset(bool find) const {
  if (m_rootOffset >= 0 || !find) return m_rootOffset >= 0;
  RootFinder finder = g_rootFinder.load();
  if (finder != nullptr) {
    int found = finder(*this);
    // A finder's answer outside 0 to the folder count is ignored, which keeps the offset within
    // the folders as SetRootOffset does. A relative path then stays without a root.
    if (found >= 0 && found <= GetFolderCount()) m_rootOffset = found;
  }
  if (m_rootOffset < 0 && m_absolute) m_rootOffset = 0;  // the file system's root
  return m_rootOffset >= 0;
}

std::size_t UniPath::RootFolders() const {
  // Without a root offset the whole folder part is the root.
  return m_rootOffset >= 0 ? static_cast<std::size_t>(m_rootOffset) : Read(m_parts).folders.size();
}

UniPath* UniPath::ToRootPath() const {
  std::unique_ptr<UniPath> root(new UniPath(*this));
  if (RootFolders() != Read(m_parts).folders.size()) {
    // The new path still shares its parts with this one, so Edit copies them before the cut and
    // this path keeps its folders. For "/w/p/src/a.c" with offset 2 the result is "/w/p/".
    Edit(root->m_parts).folders.resize(RootFolders());
  }
  root->m_file.clear();
  root->m_hasFile = false;
  return root.release();
}

// With offset 1, "/w/src/a.c" gives "src/a.c". Without an offset all folders belong to the root
// and only the file name is left.
char* UniPath::GetRelPath() const { return NewText(RootFolders(), false); }

// Builds on a new empty path, so prefix, absolute flag and root offset are left behind; only the
// names from first on and the trailing setting are carried over.
UniPath* UniPath::RelativeFrom(std::size_t first) const {
  std::unique_ptr<UniPath> relative(new UniPath(nullptr, false, m_platform));
  relative->m_trailingSep = m_trailingSep;
  // first is past the folders when the base named the file itself: nothing is left.
  const Parts& parts = Read(m_parts);
  if (first > parts.folders.size()) return relative.release();
  if (first == 0 && parts.prefix.empty()) {
    // With no prefix to drop and no folder to skip, the parts fit as they are and are shared
    // instead of copied.
    relative->m_parts = m_parts;
  } else if (first < parts.folders.size()) {
    relative->m_parts = std::make_shared<Parts>();
    relative->m_parts->folders.assign(parts.folders.begin() + static_cast<std::ptrdiff_t>(first),
                                      parts.folders.end());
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
  // Parsed on this path's platform, because Encloses refuses paths of different platforms. A null
  // or empty base becomes the empty relative path, which encloses any relative path without a
  // prefix.
  UniPath folder(base, false, m_platform);
  return ToRelativePath(folder);
}

UniPath* UniPath::GetParent() const {
  if (!m_hasFile && Read(m_parts).folders.empty()) return nullptr;
  std::unique_ptr<UniPath> parent(new UniPath(*this));
  if (parent->m_hasFile) {
    parent->m_file.clear();
    parent->m_hasFile = false;
  } else {
    Edit(parent->m_parts).folders.pop_back();
    // The offset can exceed the folder count only when the removed folder was part of the root;
    // the parent then lies above that root and has no offset.
    if (parent->m_rootOffset > parent->GetFolderCount()) parent->m_rootOffset = -1;
  }
  return parent.release();
}

void UniPath::AppendPath(const UniPath& relative) {
  if (relative.m_absolute || !Read(relative.m_parts).prefix.empty()) {
    throw InvalidArgumentException(kAbsoluteAppend);
  }
  if (&relative == this) {
    // Appending a path to itself would insert a vector's own elements into it. The copy shares the
    // parts, which makes Edit build a separate vector while the names are read from the old one.
    UniPath copy(relative);
    AppendPath(copy);
    return;
  }
  const std::vector<std::string>& added = Read(relative.m_parts).folders;
  if (m_parts == nullptr) {
    m_parts = relative.m_parts;  // neither has a prefix
  } else if (!added.empty()) {
    std::vector<std::string>& folders = Edit(m_parts, added.size()).folders;
    folders.insert(folders.end(), added.begin(), added.end());
  }
  // A relative path without a file part leaves this path's file in place, behind the added
  // folders: "dir/a.c" with "sub/" appended becomes "dir/sub/a.c".
  if (relative.m_hasFile) {
    m_file = relative.m_file;
    m_hasFile = true;
  }
  CompleteShare();
}

// Compares platform, absolute flag and prefix first, then name by name. depth is written only on
// success.
bool UniPath::Encloses(const UniPath& outer, const UniPath& inner, std::size_t& depth) {
  bool caseless = IsWindowsLike(inner.m_platform);
  if (outer.m_platform != inner.m_platform || outer.m_absolute != inner.m_absolute ||
      CompareNames(Read(outer.m_parts).prefix, Read(inner.m_parts).prefix, caseless) != 0) {
    return false;
  }
  // The outer path's names, its file part last, are the leading names of the inner path.
  const std::vector<std::string>& outerFolders = Read(outer.m_parts).folders;
  const std::vector<std::string>& innerFolders = Read(inner.m_parts).folders;
  std::size_t outerCount = outerFolders.size() + (outer.m_hasFile ? 1 : 0);
  std::size_t innerCount = innerFolders.size() + (inner.m_hasFile ? 1 : 0);
  if (outerCount > innerCount) return false;
  // The index runs over the folders and then, one past their end, the file part. So the folder
  // "a/b/" also matches the file path "a/b".
  for (std::size_t i = 0; i < outerCount; ++i) {
    const std::string& a = i < outerFolders.size() ? outerFolders[i] : outer.m_file;
    const std::string& b = i < innerFolders.size() ? innerFolders[i] : inner.m_file;
    if (CompareNames(a, b, caseless) != 0) return false;
  }
  // An outer file path only encloses the very same file.
  if (outer.m_hasFile && (!inner.m_hasFile || outerCount != innerCount)) return false;
  // The count includes the outer file part. For two equal file paths it is one more than the
  // folder count, which RelativeFrom takes as nothing left.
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
  const Parts& aParts = Read(a.m_parts);
  const Parts& bParts = Read(b.m_parts);
  // The same Parts object means equal prefix and folders, so siblings are decided by the absolute
  // flag and file part alone.
  const bool shared = &aParts == &bParts;  // as paths made below one folder do
  int result = shared ? 0 : CompareNames(aParts.prefix, bParts.prefix, caseless);
  if (result != 0) return result;
  if (a.m_absolute != b.m_absolute) return a.m_absolute ? 1 : -1;
  if (!shared) {
    const std::vector<std::string>& aFolders = aParts.folders;
    const std::vector<std::string>& bFolders = bParts.folders;
    const std::size_t count = std::min(aFolders.size(), bFolders.size());
    for (std::size_t i = 0; i < count; ++i) {
      result = CompareNames(aFolders[i], bFolders[i], caseless);
      if (result != 0) return result;
    }
    // Reached when the common folders agree; the path with fewer sorts first. "/a/z.c" has one
    // folder and "/a/b/" has two, so the file precedes the subfolder whatever their names.
    if (aFolders.size() != bFolders.size()) return aFolders.size() < bFolders.size() ? -1 : 1;
  }
  // With the same folders, the folder itself comes before the files in it.
  if (a.m_hasFile != b.m_hasFile) return a.m_hasFile ? 1 : -1;
  return CompareNames(a.m_file, b.m_file, caseless);
}

bool UniPath::Equals(const UniPath& a, const UniPath& b) { return Compare(a, b) == 0; }

const char* UniPath::GetTypeName() const { return TYPENAME; }

void UniPath::PopulateDocument(VmDocumentWrite& document, int node) const {
  // The text always ends a folder path with a separator, so that it reads back as one.
  UniPath copy(*this);
  // Set on a copy so that this path keeps its setting, which is recorded separately in the
  // trailing attribute.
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
  // A platform name is refused only when it is neither known nor the name of UP_UNKNOWN itself. A
  // missing attribute is accepted.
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
  // Refuses an element of kind file, stated or by default, whose text reads as a folder, such as
  // "a/b/". An empty text is let through as the empty path.
  if (isFile != path->IsFile() && !(isFile && path->IsEmpty())) {
    throw InvalidArgumentException(kBadDocument);
  }
  if (const char* root = document.GetAttribute(node, kRootAttr)) {
    int offset = StrUtils::FromStringToInt(root);
    // FromStringToInt gives 0 for text that is no number, so a result of 0 counts only when the
    // text is exactly "0". With two folders, "2" is accepted, while "3", "-1" and "x" are refused.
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
  // A return of 0 would claim that the objects are equal, so a foreign object throws here, whereas
  // the dispatcher's Equals can simply answer 0.
  if (x == nullptr || y == nullptr) throw InvalidArgumentException(kNotAPath);
  return Compare(*x, *y);
}

}  // namespace Utilities
}  // namespace Velmontari
