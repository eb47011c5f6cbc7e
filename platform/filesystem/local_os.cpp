/*
 * Answers path queries with one lstat or stat call per path and keeps no state between calls. The
 * Stat overloads check the text, examine the entry with lstat and pass the result through
 * MakeStat, so failures surface as exceptions. The yes/no queries turn every failure into false;
 * of these, Exists uses lstat, while the others follow links.
 */
#include "velmontari/platform/filesystem/local_os.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

using Utilities::UniPath;

namespace {

// lstat of text; raises the stat errors.
struct stat StatOrThrow(const char* text) {
  struct stat st;
  if (OsCalls::Lstat(text, &st) == 0) return st;
  // Saved at once, because building the message strings below may change errno.
  int error = errno;
  if (error == ENOENT || error == ENOTDIR) {
    throw NoFileException(Codes::kStatNoFile, std::string("no such file: \"") + text + "\"");
  }
  throw Utilities::VmException(
      Codes::kStatFailed, std::string("cannot examine \"") + text + "\": " + std::strerror(error));
}

// Takes the path by value, so the rewrite below never touches the caller's object. The caller owns
// the returned stat.
LocalStat* MakeStat(UniPath path, const struct stat& st) {
  bool folder = S_ISDIR(st.st_mode);
  if (folder && path.IsFile()) {
    // The text named a folder without a trailing separator: its file part is the last folder.
    std::string name = path.GetFile();
    // The name was copied first, since clearing the file part may invalidate what GetFile
    // returned.
    path.SetFile(nullptr);
    path.AppendFolder(name.c_str());
  }
  return new LocalStat(path, folder, true, static_cast<std::int64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec));
}

void CheckText(const char* text) {
  if (text == nullptr || *text == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no path to examine");
  }
}

}  // namespace

LocalStat* LocalOS::Stat(const char* path) {
  CheckText(path);
  struct stat st = StatOrThrow(path);
  return MakeStat(UniPath(path, !S_ISDIR(st.st_mode)), st);
}

LocalStat* LocalOS::Stat(const UniPath& path) {
  Utilities::OwnedText text(path.GetPath());
  CheckText(text.get());
  struct stat st = StatOrThrow(text.get());
  return MakeStat(path, st);
}

LocalStat* LocalOS::Stat(const UniPath& folder, const char* name) {
  CheckText(name);
  // The name is taken as a file until lstat tells; for folder "w" and name "sub", MakeStat turns
  // the file part "sub" into a last folder if it is a directory.
  UniPath path(&folder, name, true);
  return Stat(path);
}

// A dangling symbolic link counts as existing here, yet IsFolder and IsRegularFile return false
// for it.
bool LocalOS::Exists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return OsCalls::Lstat(path, &st) == 0;
}

bool LocalOS::IsFolder(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && OsCalls::Stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalOS::IsRegularFile(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && OsCalls::Stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool LocalOS::IsSameFile(const char* first, const char* second) {
  if (first == nullptr || second == nullptr || *first == '\0' || *second == '\0') return false;
  struct stat a;
  struct stat b;
  // Inode numbers are unique only within one device, so both fields must match.
  return OsCalls::Stat(first, &a) == 0 && OsCalls::Stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace FileSystem
}  // namespace Velmontari
