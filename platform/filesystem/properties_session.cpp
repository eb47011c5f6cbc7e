#include "velmontari/platform/filesystem/properties_session.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace FileSystem {

VM_DEFINE_EXCEPTION(NoFileException, "Velmontari::FileSystem::NoFileException");

const int PropertiesSession::WRITE_ATOMIC;
const long PropertiesSession::MAX_FILE_SIZE;

namespace {

using Values = PropertyValues;

// The bags a session makes itself (NewCustomProperties, FromString, Read and its own custom
// properties); PropertyBag's constructors are protected.
class SessionBag : public PropertyBag {
 public:
  explicit SessionBag(const PropertiesSession* session) : PropertyBag(session) {}
};

void AppendEscaped(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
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
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          Utilities::StrUtils::AppendHexPair(out, c, false);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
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

// Counts the lines of text and tells whether it holds a byte that no well-formed property file
// has raw: a control character other than the line feed, or DEL. One branch-free pass, which
// the compiler vectorises: this is the read path of every record.
bool ScanText(const char* data, std::size_t length, std::size_t& lines) {
  unsigned bad = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    count += c == '\n';
    bad |= static_cast<unsigned>(c < 0x20 && c != '\n') | static_cast<unsigned>(c == 0x7f);
  }
  lines = count;
  return bad == 0;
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
  if (length > 0 && std::memchr(data, '\0', length) != nullptr) return Codes::kBinary;
  std::size_t lines = 0;
  if (!ScanText(data, length, lines)) return Codes::kMalformed;
  values.reserve(lines);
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
    // Lines come in key order from the writer, so Insert appends.
    if (!values.Insert(keyText, valueText)) return Codes::kDuplicateKey;
    p = lineEnd + 1;
  }
  return nullptr;
}

[[noreturn]] void Fail(const char* code, const char* path, int error) {
  QFSTrace("properties: %s: %s (%s)", 0, code, path != nullptr ? path : "",
           error != 0 ? std::strerror(error) : "format", 0);
  throw Utilities::VmException(code);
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

// Opens a new temporary file beside path; fills name. -1 with errno on failure.
int OpenTemporary(const std::string& path, std::string& name) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 160) base.resize(160);  // keeps the name below the name-length limit
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + ".~" + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(g_tempCounter.fetch_add(1, std::memory_order_relaxed));
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void CheckPath(const char* path) {
  if (path == nullptr || *path == '\0') throw Utilities::InvalidArgumentException(Codes::kNullPath);
}

}  // namespace

PropertiesSession::PropertiesSession() : m_customProperties(new SessionBag(this)) {}

PropertiesSession::~PropertiesSession() = default;

void PropertiesSession::FromBytes(const char* data, std::size_t length, PropertyBag& bag) const {
  Values values;
  if (const char* code = Parse(data, length, values)) throw Utilities::VmException(code);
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

void PropertiesSession::Read(const char* path, PropertyBag& bag) const {
  CheckPath(path);
  char buffer[16384];
  RecordFileBytes bytes;
  bytes.buffer = buffer;
  bytes.capacity = sizeof buffer;
  // Bytes read ahead for this path are parsed as the file's would be; a path without them is
  // read here, with the same checks the read-ahead made.
  ReadAhead* ahead = ReadAhead::GetCurrent();
  if (ahead != nullptr && ahead->Take(path, bytes.heap)) {
    bytes.data = bytes.heap.data();
    bytes.length = bytes.heap.size();
  } else {
    int error = 0;
    switch (ReadRecordFile(AT_FDCWD, path, bytes, error)) {
      case RecordFileStatus::kRead:
        break;
      case RecordFileStatus::kMissing:
        throw NoFileException(Codes::kNoFile);
      case RecordFileStatus::kFolder:
        Fail(Codes::kIsFolder, path, error);
      case RecordFileStatus::kTooLarge:
        Fail(Codes::kTooLarge, path, 0);
      case RecordFileStatus::kNotRegular:
      case RecordFileStatus::kFailed:
        Fail(Codes::kReadFailed, path, error);
    }
  }
  Values values;
  if (const char* code = Parse(bytes.data, bytes.length, values)) Fail(code, path, 0);
  bag.ReplaceValues(values);
}

PropertyBag* PropertiesSession::Read(const char* path) const {
  std::unique_ptr<PropertyBag> bag(NewCustomProperties());
  Read(path, *bag);
  return bag.release();
}

char* PropertiesSession::ToString(const PropertyBag& bag) const {
  std::string text = Format(bag.Values());
  return StrAllocN(text.data(), text.size());
}

void PropertiesSession::Write(const PropertyBag& bag, const char* path, int flags) const {
  CheckPath(path);
  const std::string content = Format(bag.Values());
  const bool sync = FsyncWanted();
  if ((flags & WRITE_ATOMIC) == 0) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail(Codes::kWriteFailed, path, errno);
    ScopedDescriptor closer(fd);
    if (!WriteAll(fd, content) || (sync && ::fsync(fd) != 0)) {
      Fail(Codes::kWriteFailed, path, errno);
    }
    if (::close(closer.Release()) != 0) Fail(Codes::kWriteFailed, path, errno);
    return;
  }
  std::string temporary;
  int fd = OpenTemporary(path, temporary);
  if (fd < 0) Fail(Codes::kWriteFailed, path, errno);
  ScopedDescriptor closer(fd);
  bool written = WriteAll(fd, content) && (!sync || ::fsync(fd) == 0);
  int error = errno;
  if (::close(closer.Release()) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    Fail(Codes::kWriteFailed, path, error);
  }
  if (::rename(temporary.c_str(), path) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    Fail(Codes::kRenameFailed, path, error);
  }
  if (sync) SyncFolderOf(path);
}

void PropertiesSession::Add(const PropertyBag& bag) {
  for (const auto& entry : bag.Values()) {
    m_customProperties->SetValue(entry.first.c_str(), entry.second.c_str());
  }
}

}  // namespace FileSystem
}  // namespace Velmontari
