// What a work area's status and track compare about one entry on disk: its kind, never
// following a symbolic link, and the stat fields that tell a change apart, with times in
// nanoseconds. Plain functions over paths or an open folder; errors are errno values.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_ENTRY_FACTS_H
#define VELMONTARI_PLATFORM_FILESYSTEM_ENTRY_FACTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

enum class EntryKind : std::uint8_t { NONE, FILE, FOLDER, LINK, OTHER };

struct EntryFacts {
  EntryKind kind = EntryKind::NONE;  // NONE: nothing is there
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;  // nanoseconds since 1970, negative before
  std::int64_t ctimeNs = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::uint32_t mode = 0;  // the st_mode bits
  std::uint32_t links = 0;

  bool Executable() const { return (mode & 0100) != 0; }  // the owner's execute bit
  // Whether two looks found the same facts (kind, size, times, inode): nothing was written
  // between them.
  VM_PLATFORM_API bool SameAs(const EntryFacts& other) const;
};

// The facts of the entry at path (a link is reported as itself). 0; ENOENT and ENOTDIR give 0
// with kind NONE; any other failure its errno, facts as NONE.
VM_PLATFORM_API int LookAt(const char* path, EntryFacts& facts);
// The same for name inside the open folder folderFd.
VM_PLATFORM_API int LookAt(int folderFd, const char* name, EntryFacts& facts);
// The target text of the symbolic link at path, whatever its length; 0 or errno.
VM_PLATFORM_API int ReadLinkText(const char* path, std::string& target);
VM_PLATFORM_API int ReadLinkText(int folderFd, const char* name, std::string& target);
// The lowercase hex MD5 and size of the regular file at path, opened without following a link
// and without blocking on a FIFO; facts are those of the opened file before its first byte is
// read. 0, or errno: ELOOP for a link, EINVAL for anything but a regular file.
VM_PLATFORM_API int ChecksumOfFile(const char* path, char checksum[33], std::int64_t& size,
                                   EntryFacts& facts);
// The lowercase hex MD5 of bytes, the same text a file of those bytes gets from
// metadata_checkfile.
VM_PLATFORM_API void ChecksumOfBytes(const void* bytes, std::size_t count, char checksum[33]);
// The clock the kernel stamps file times with, in nanoseconds since 1970: a file written after
// this call returns has a modification time no earlier than its answer.
VM_PLATFORM_API std::int64_t FileClockNs();

}  // namespace FileSystem
}  // namespace Velmontari

#endif
