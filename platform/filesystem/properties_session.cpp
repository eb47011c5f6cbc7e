#include "velmontari/platform/filesystem/properties_session.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/folder_cache.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/property_text.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace FileSystem {

VM_DEFINE_EXCEPTION(NoFileException, "Velmontari::FileSystem::NoFileException");

const int PropertiesSession::WRITE_ATOMIC;
const int PropertiesSession::WRITE_MAKE_FOLDERS;
const long PropertiesSession::MAX_FILE_SIZE;

namespace {

using Values = PropertyValues;

// The bags a session makes itself (NewCustomProperties, FromString, Read and its own custom
// properties); PropertyBag's constructors are protected.
class SessionBag : public PropertyBag {
 public:
  explicit SessionBag(const PropertiesSession* session) : PropertyBag(session) {}
};

// Does byte c need an escape in a property file?
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '\\' || c == '='; }

void AppendEscaped(std::string& out, std::string_view text) {
  // Runs of bytes that need no escape are copied whole: most texts have no escape at all.
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!NeedsEscape(c)) continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '=':
        out += "\\=";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\x";
        Utilities::StrUtils::AppendHexPair(out, c, false);
    }
  }
  out.append(run, end);
}

// The length of text as AppendEscaped writes it.
std::size_t EscapedLength(std::string_view text) {
  std::size_t length = text.size();
  for (unsigned char c : text) {
    if (!NeedsEscape(c)) continue;
    const bool twoBytes = c == '\\' || c == '=' || c == '\n' || c == '\r' || c == '\t';
    length += twoBytes ? 1 : 3;
  }
  return length;
}

// The length of the text Format gives.
std::size_t FormattedLength(const Values& values) {
  std::size_t length = 0;
  for (const auto& entry : values) {
    length += EscapedLength(entry.first) + EscapedLength(entry.second) + 2;
  }
  return length;
}

std::string Format(const Values& values) {
  std::size_t size = 0;
  for (const auto& entry : values) size += entry.first.size() + entry.second.size() + 2;
  std::string out;
  out.reserve(size + size / 8);
  for (const auto& entry : values) {
    AppendEscaped(out, entry.first);
    out += '=';
    AppendEscaped(out, entry.second);
    out += '\n';
  }
  return out;
}

// Writes text as AppendEscaped does at out, which has the room; the end of what it wrote.
char* WriteEscaped(char* out, std::string_view text) {
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!NeedsEscape(c)) continue;
    std::memcpy(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
    run = p + 1;
    *out++ = '\\';
    switch (c) {
      case '\\':
      case '=':
        *out++ = static_cast<char>(c);
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\r':
        *out++ = 'r';
        break;
      case '\t':
        *out++ = 't';
        break;
      default:
        *out++ = 'x';
        Utilities::StrUtils::WriteHexPair(out, c, false);
        out += 2;
    }
  }
  std::memcpy(out, run, static_cast<std::size_t>(end - run));
  return out + (end - run);
}

// Whether text holds a byte that needs an escape: one branch-free pass, which the compiler
// vectorises.
bool AnyEscape(std::string_view text) {
  unsigned any = 0;
  for (const char b : text) {
    const unsigned char c = static_cast<unsigned char>(b);
    any |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c == 0x7f) |
           static_cast<unsigned>(c == '\\') | static_cast<unsigned>(c == '=');
  }
  return any != 0;
}

// The text Format gives, as a new text of the suite, written in place at its exact length.
char* FormatText(const Values& values) {
  std::size_t length = 0;
  bool plain = true;  // most records need no escape at all
  for (const auto& entry : values) {
    length += entry.first.size() + entry.second.size() + 2;
    plain = plain && !AnyEscape(entry.first) && !AnyEscape(entry.second);
  }
  if (!plain) length = FormattedLength(values);
  char* text = static_cast<char*>(OsGetMemoryFunc(length + 1, __FILE__, __LINE__));
  char* out = text;
  for (const auto& entry : values) {
    if (plain) {
      std::memcpy(out, entry.first.data(), entry.first.size());
      out += entry.first.size();
      *out++ = '=';
      std::memcpy(out, entry.second.data(), entry.second.size());
      out += entry.second.size();
    } else {
      out = WriteEscaped(out, entry.first);
      *out++ = '=';
      out = WriteEscaped(out, entry.second);
    }
    *out++ = '\n';
  }
  *out = '\0';
  return text;
}

// Decodes the escaped text [begin, end) into out; false when an escape is malformed or gives a
// NUL byte.
bool Unescape(const char* begin, const char* end, std::string& out) {
  out.clear();
  const char* run = begin;
  for (const char* p = begin; p < end; ++p) {
    if (*p != '\\') continue;
    out.append(run, p);
    if (++p == end) return false;
    switch (*p) {
      case '\\':
      case '=':
        out += *p;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (end - p < 3) return false;
        int byte = Utilities::StrUtils::HexPairValue(p + 1);
        if (byte <= 0) return false;
        out += static_cast<char>(byte);
        p += 2;
        break;
      }
      default:
        return false;
    }
    run = p + 1;
  }
  out.append(run, end);
  return true;
}

// The first '=' of [p, end) that is not escaped, or null.
const char* FindSeparator(const char* p, const char* end) {
  bool escaped = false;
  for (; p < end; ++p) {
    if (escaped) {
      escaped = false;
    } else if (*p == '\\') {
      escaped = true;
    } else if (*p == '=') {
      return p;
    }
  }
  return nullptr;
}

// Parses property text into values; returns null on success, else the code of the fault.
const char* Parse(const char* data, std::size_t length, Values& values) {
  PropertyTextMarks marks;
  marks.Mark(data, length);
  if (marks.AnyNul()) return Codes::kBinary;
  if (marks.AnyRawControl()) return Codes::kMalformed;
  // Each line "key=value\n" is kept as "key\0value\0", escapes only shorten it.
  values.Reserve(marks.Lines(), length);
  // A text without escapes, as writers leave nearly every record, is cut where it lies; the
  // line-by-line reading below finds what is wrong with a text that cannot be cut.
  if (!marks.AnyEscape() &&
      values.AppendLines(data, length, marks.Lines(), marks.LineFeeds(), marks.Equals())) {
    return values.SortAndCheckUnique() ? nullptr : Codes::kDuplicateKey;
  }
  const char* p = data;
  const char* const end = data + length;
  std::string key;
  std::string value;
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lineEnd == nullptr) return Codes::kTruncated;
    const std::size_t lineLength = static_cast<std::size_t>(lineEnd - p);
    // The key ends at the first '=' that is not escaped; most lines have no escape at all.
    const bool anyEscape = std::memchr(p, '\\', lineLength) != nullptr;
    const char* equals = anyEscape ? FindSeparator(p, lineEnd)
                                   : static_cast<const char*>(std::memchr(p, '=', lineLength));
    if (equals == nullptr || equals == p) return Codes::kMalformed;
    std::string_view keyText(p, static_cast<std::size_t>(equals - p));
    std::string_view valueText(equals + 1, static_cast<std::size_t>(lineEnd - equals - 1));
    if (anyEscape) {
      if (!Unescape(p, equals, key) || !Unescape(equals + 1, lineEnd, value)) {
        return Codes::kMalformed;
      }
      keyText = key;
      valueText = value;
    }
    values.Append(keyText, valueText);
    p = lineEnd + 1;
  }
  if (!values.SortAndCheckUnique()) return Codes::kDuplicateKey;
  return nullptr;
}

// What a refused property text or file is wrong with, by the code Parse or Read gave.
const char* ReasonOf(const char* code) {
  if (code == Codes::kMalformed) return "a line is not in the property-file format";
  if (code == Codes::kTruncated) return "the last line has no line end";
  if (code == Codes::kBinary) return "it holds a NUL byte";
  if (code == Codes::kDuplicateKey) return "a key is given twice";
  if (code == Codes::kIsFolder) return "it is a folder";
  if (code == Codes::kTooLarge) return "it is larger than a property file may be (16 MiB)";
  return "it cannot be used";
}

enum class Action { kRead, kWrite };

// Raises code with a text that says what failed, on which file and why.
[[noreturn]] void Fail(const char* code, Action action, const char* path, const char* reason) {
  std::string detail = std::string(action == Action::kWrite ? "cannot write" : "cannot read") +
                       " the property file \"" + (path != nullptr ? path : "") + "\": " + reason;
  QFSTrace("properties: %s: %s", 0, code, detail.c_str(), 0);
  throw Utilities::VmException(code, detail);
}

// The same with the system's text for error or, without one, what the code means.
[[noreturn]] void Fail(const char* code, const char* path, int error) {
  const bool writing = code == Codes::kWriteFailed || code == Codes::kRenameFailed;
  Fail(code, writing ? Action::kWrite : Action::kRead, path,
       error != 0 ? std::strerror(error) : ReasonOf(code));
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FsyncWanted() {
  Utilities::OwnedText value(OsGetSymbol("VM_FSYNC"));
  return value != nullptr && std::strcmp(value.get(), "1") == 0;
}

std::atomic<unsigned> g_tempCounter{0};

constexpr char kTemporaryPrefix[] = ".~";

// Opens a new temporary file for the file name in the open folder, for the writer pid; fills
// temporary with its name: ".~NAME.PID.N". -1 with errno on failure.
int OpenTemporary(int folder, const std::string& name, pid_t pid, std::string& temporary) {
  // The name is cut to stay below the name-length limit.
  const std::size_t base = std::min<std::size_t>(name.size(), 160);
  const std::string pidText = std::to_string(pid);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string counter =
        std::to_string(g_tempCounter.fetch_add(1, std::memory_order_relaxed));
    temporary.clear();
    temporary.reserve(sizeof kTemporaryPrefix + base + pidText.size() + counter.size() + 2);
    temporary.append(kTemporaryPrefix).append(name, 0, base);
    temporary.append(1, '.').append(pidText).append(1, '.').append(counter);
    int fd = OsCalls::OpenAt(folder, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The process id in a temporary file's name ".~NAME.PID.N", or 0 when name is not one.
pid_t WriterOfTemporary(const char* name) {
  if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) return 0;
  const char* counter = std::strrchr(name, '.');
  if (counter == nullptr || counter[1] == '\0' ||
      std::strspn(counter + 1, "0123456789") != std::strlen(counter + 1)) {
    return 0;
  }
  const char* pid = counter;
  while (pid > name && pid[-1] >= '0' && pid[-1] <= '9') --pid;
  if (pid == counter || pid - name < 3 || pid[-1] != '.') return 0;
  long value = std::strtol(pid, nullptr, 10);
  return value > 0 && value <= INT32_MAX ? static_cast<pid_t>(value) : 0;
}

// The folders whose stale temporaries this process has removed, by path (not by inode: a new
// folder may get the inode of one removed before); a child made by fork starts its own list.
std::mutex g_sweptMutex;
std::set<std::string> g_swept;
pid_t g_sweptBy = 0;

// Removes the temporary files that writers which no longer exist left in the open folder (a
// writer killed between creating its temporary and renaming it). Each folder is swept once a
// process, at its first write there: a crash leaves nothing behind past the next writer. A
// temporary whose process still runs is in use and stays.
void RemoveStaleTemporaries(int folder, const std::string& path, pid_t self) {
  {
    std::lock_guard<std::mutex> lock(g_sweptMutex);
    if (g_sweptBy != self) {
      g_swept.clear();
      g_sweptBy = self;
    }
    if (!g_swept.insert(path).second) return;
  }
  int fd = OsCalls::OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t writer = WriterOfTemporary(entry->d_name);
    if (writer == 0 || writer == self) continue;
    if (::kill(writer, 0) != 0 && errno == ESRCH) ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

// The folder of the property file path, opened through real folders only when the file is a
// record file. Without makeFolders a missing folder is a failed write, not a missing file.
FolderOfFile OpenFolderToWrite(const char* path, const char* root, bool makeFolders,
                               FolderCache* cache) {
  if (makeFolders) return FolderOfFile::Open(path, true, root, cache);
  try {
    return FolderOfFile::Open(path, false, root, cache);
  } catch (const NoFileException& e) {
    Fail(Codes::kWriteFailed, Action::kWrite, path, e.GetDetail().c_str());
  }
}

// Gives the new file the permission bits of the file it replaces, if there is one.
void KeepModeOf(int folder, const std::string& name, int fd) {
  struct stat old;
  if (OsCalls::FstatAt(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    ::fchmod(fd, old.st_mode & 07777);
  }
}

void CheckPath(const char* path) {
  if (path == nullptr || *path == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullPath, "no property file path");
  }
}

// Refuses, before anything is made on disk, a write that could not succeed or that Read would
// refuse afterwards: content larger than a property file may be, a path or a name longer than
// the system takes.
void CheckWritable(std::size_t size, const char* path) {
  if (size > static_cast<std::size_t>(PropertiesSession::MAX_FILE_SIZE)) {
    Fail(Codes::kTooLarge, Action::kWrite, path,
         "the properties would be larger than a property file may be (16 MiB)");
  }
  if (std::strlen(path) >= PATH_MAX) Fail(Codes::kWriteFailed, path, ENAMETOOLONG);
  for (const char* p = path; *p != '\0';) {
    const std::size_t length = std::strcspn(p, "/");
    if (length > NAME_MAX) Fail(Codes::kWriteFailed, path, ENAMETOOLONG);
    p += length;
    if (*p == '/') ++p;
  }
}

}  // namespace

const char* ParsePropertyText(const char* data, std::size_t length, PropertyValues& values) {
  return Parse(data, length, values);
}

PropertiesSession::PropertiesSession()
    : m_customProperties(new SessionBag(this)), m_folders(new FolderCache) {}

PropertiesSession::~PropertiesSession() = default;

void PropertiesSession::FromBytes(const char* data, std::size_t length, PropertyBag& bag) const {
  Values values;
  if (const char* code = Parse(data, length, values)) {
    throw Utilities::VmException(code,
                                 std::string("cannot read the property text: ") + ReasonOf(code));
  }
  bag.ReplaceValues(values);
}

void PropertiesSession::FromString(const char* text, PropertyBag& bag) const {
  if (text == nullptr) text = "";
  FromBytes(text, std::strlen(text), bag);
}

PropertyBag* PropertiesSession::FromString(const char* text) const {
  std::unique_ptr<PropertyBag> bag(NewCustomProperties());
  FromString(text, *bag);
  return bag.release();
}

PropertyBag* PropertiesSession::NewCustomProperties() const { return new SessionBag(this); }

namespace {

// Reads and parses the record file at path that the engine did not read ahead (engine may be null),
// with its 16 KiB buffer on this frame only, not on the frame of every read: kept out of line,
// as a compiler would otherwise be free to put it, buffer and all, into its caller.
[[gnu::noinline]] void ReadFileInto(const char* path, ScanEngine* engine, PropertyValues& values) {
  char buffer[16384];
  RecordFileBytes bytes;
  bytes.buffer = buffer;
  bytes.capacity = sizeof buffer;
  if (engine == nullptr || !engine->ReadHere(path, bytes)) {
    int error = 0;
    switch (ReadRecordFile(AT_FDCWD, path, bytes, error)) {
      case RecordFileStatus::kRead:
        break;
      case RecordFileStatus::kMissing:
        throw NoFileException(Codes::kNoFile, std::string("no property file \"") + path + "\"");
      case RecordFileStatus::kFolder:
        Fail(Codes::kIsFolder, path, error);
      case RecordFileStatus::kTooLarge:
        Fail(Codes::kTooLarge, path, 0);
      case RecordFileStatus::kNotRegular:
        // A record file is never a symbolic link: one is refused rather than followed out of
        // the work area.
        Fail(Codes::kReadFailed, Action::kRead, path,
             error == ELOOP ? "it is a symbolic link" : "it is not a regular file");
      case RecordFileStatus::kFailed:
        Fail(Codes::kReadFailed, path, error);
    }
  }
  if (const char* code = Parse(bytes.data, bytes.length, values)) Fail(code, path, 0);
}

}  // namespace

void PropertiesSession::Read(const char* path, PropertyBag& bag) const { Read(path, bag, nullptr); }

void PropertiesSession::Read(const char* path, PropertyBag& bag, ScanEngine* engine) const {
  CheckPath(path);
  Values values;
  // Properties read ahead for this path are what reading the file gives; a path the read-ahead
  // did not read is read here, by its name in the kept metadata folder, or, when that fails,
  // by its path, with the same checks, and its failure reported.
  if (engine == nullptr || !engine->Take(path, values)) ReadFileInto(path, engine, values);
  bag.ReplaceValues(values);
}

PropertyBag* PropertiesSession::Read(const char* path) const {
  std::unique_ptr<PropertyBag> bag(NewCustomProperties());
  Read(path, *bag);
  return bag.release();
}

char* PropertiesSession::ToString(const PropertyBag& bag) const { return FormatText(bag.Values()); }

void PropertiesSession::CheckWrite(const PropertyBag& bag, const char* path) const {
  CheckPath(path);
  CheckWritable(FormattedLength(bag.Values()), path);
}

void PropertiesSession::Write(const PropertyBag& bag, const char* path, int flags) const {
  Write(bag, path, flags, nullptr);
}

void PropertiesSession::Write(const PropertyBag& bag, const char* path, int flags,
                              const char* root) const {
  Write(bag, path, flags, root, nullptr);
}

void PropertiesSession::Write(const PropertyBag& bag, const char* path, int flags, const char* root,
                              std::string* workAreaRecord) const {
  CheckPath(path);
  const std::string content = Format(bag.Values());
  CheckWritable(content.size(), path);
  const bool sync = FsyncWanted();
  FolderOfFile folder =
      OpenFolderToWrite(path, root, (flags & WRITE_MAKE_FOLDERS) != 0, m_folders.get());
  const std::string& name = folder.Name();
  if ((flags & WRITE_ATOMIC) == 0) {
    int fd = OsCalls::OpenAt(folder.Fd(), name.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) Fail(Codes::kWriteFailed, path, errno);
    ScopedDescriptor closer(fd);
    if (!WriteAll(fd, content) || (sync && ::fsync(fd) != 0)) {
      Fail(Codes::kWriteFailed, path, errno);
    }
    if (::close(closer.Release()) != 0) Fail(Codes::kWriteFailed, path, errno);
    if (workAreaRecord != nullptr) *workAreaRecord = folder.WorkAreaRecord();
    return;
  }
  const pid_t self = ::getpid();
  if (folder.FirstWriteOfProcess(self)) RemoveStaleTemporaries(folder.Fd(), folder.Folder(), self);
  std::string temporary;
  int fd = OpenTemporary(folder.Fd(), name, self, temporary);
  if (fd < 0) Fail(Codes::kWriteFailed, path, errno);
  ScopedDescriptor closer(fd);
  KeepModeOf(folder.Fd(), name, fd);
  bool written = WriteAll(fd, content) && (!sync || ::fsync(fd) == 0);
  int error = errno;
  if (::close(closer.Release()) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    Fail(Codes::kWriteFailed, path, error);
  }
  if (::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
    error = errno;
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    Fail(Codes::kRenameFailed, path, error);
  }
  if (sync) ::fsync(folder.Fd());
  if (workAreaRecord != nullptr) *workAreaRecord = folder.WorkAreaRecord();
}

void PropertiesSession::Add(const PropertyBag& bag) {
  for (const auto& entry : bag.Values()) {
    m_customProperties->SetValue(entry.first.data(), entry.second.data());
  }
}

}  // namespace FileSystem
}  // namespace Velmontari
