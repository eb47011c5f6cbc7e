// PropertiesSession reads and writes property bags as property files and as property strings.
// Format: UTF-8 text, one "key=value" per line, each line ended by a line feed, keys in byte
// order. In keys and values '\' is written "\\", '=' "\=", line feed "\n", carriage return
// "\r", tab "\t", and every other byte below 0x20, and 0x7f, "\xhh" (two hex digits); all
// other bytes are written as they are, so that every byte string round-trips. A property
// string is exactly the text of a property file.
// Read is one open, read and close and one pass over the bytes; it keeps no state between
// calls, so several sessions (or one read-ahead cache owned by a view) may read at once. Read
// replaces the bag's content and changes nothing when the file is refused. Write with
// WRITE_ATOMIC replaces the file through a temporary file in the same folder and a rename, so a
// property file is never seen half written; VM_FSYNC=1 flushes the new file to disk first.
// The session also owns one bag of custom properties, filled by Add.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTIES_SESSION_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTIES_SESSION_H

#include <cstddef>
#include <memory>
#include <string>

#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

class FolderCache;
class ScanEngine;

// The file asked for does not exist.
VM_DECLARE_EXCEPTION(NoFileException);  // "Velmontari::FileSystem::NoFileException"

class VM_PLATFORM_API PropertiesSession {
 public:
  static const int WRITE_ATOMIC = 16;
  // With Write: the missing folders of a record file are made (as by
  // MetadataUtils::EnsureFolderExists, whose failures it raises) instead of failing the write.
  static const int WRITE_MAKE_FOLDERS = 32;

  // The largest property file Read accepts.
  static const long MAX_FILE_SIZE = 16L * 1024 * 1024;

  PropertiesSession();
  PropertiesSession(const PropertiesSession&) = delete;
  PropertiesSession& operator=(const PropertiesSession&) = delete;
  virtual ~PropertiesSession();

  // Replaces bag's content with the properties of text (null or "" gives an empty bag);
  // malformed text raises VmException (codes in filesystem_codes.h) and leaves the bag
  // unchanged.
  virtual void FromString(const char* text, PropertyBag& bag) const;
  virtual PropertyBag* FromString(const char* text) const;  // new bag, owned by the caller
  virtual PropertyBag* NewCustomProperties() const;         // new empty bag of this session
  // NoFileException "QRXFSL0000201E" when path does not exist; another VmException, bag
  // unchanged, when path is a folder, a symbolic link or no regular file, cannot be read, is
  // larger than MAX_FILE_SIZE, holds a NUL byte, is cut in the middle of a line or is
  // otherwise malformed. Every exception's text names the file and what is wrong with it.
  virtual void Read(const char* path, PropertyBag& bag) const;
  virtual PropertyBag* Read(const char* path) const;  // new bag, owned by the caller
  // The same, taking what engine (may be null) read ahead for path, or reading the file
  // through the folders it keeps open; the outcome is that of the read without an engine.
  void Read(const char* path, PropertyBag& bag, ScanEngine* engine) const;
  virtual char* ToString(const PropertyBag& bag) const;  // new string
  // Writes bag as the property file path. flags WRITE_ATOMIC: through a new temporary file in
  // the same folder (with the permission bits of the file it replaces, else mode 0644 less the
  // umask), renamed over path; on failure the old file is as it was and the temporary is
  // removed. The first atomic write of a process into a folder removes the temporaries that
  // killed writers (processes that no longer run) left there. Without WRITE_ATOMIC the file is
  // rewritten in place. A record file (a path in a metadata folder) is written only through
  // real folders (see FolderOfFile). What CheckWrite refuses is refused first, with nothing
  // changed; another failure raises VmException "QRXFSL0000209E" or "QRXFSL0000210E", and the
  // rules of FolderOfFile's codes.
  virtual void Write(const PropertyBag& bag, const char* path, int flags) const;
  // The same for a record file of the work area whose root the caller names (see
  // FolderOfFile::Open): its folders are checked from that root down. The folders of record
  // files are kept open by the session for its next writes (see FolderCache).
  void Write(const PropertyBag& bag, const char* path, int flags, const char* root) const;
  // The same; after a write that succeeded, workAreaRecord (when not null) holds the path of the
  // work-area record that the write found in place on its way (see
  // FolderOfFile::WorkAreaRecord), or is empty.
  void Write(const PropertyBag& bag, const char* path, int flags, const char* root,
             std::string* workAreaRecord) const;
  // Copies every property of bag into this session's custom properties (a key already there
  // takes the new value).
  virtual void Add(const PropertyBag& bag);

  // The custom properties that Add filled.
  const PropertyBag& GetCustomProperties() const { return *m_customProperties; }

  // Raises what Write would refuse before touching the disk: properties that would make a file
  // larger than MAX_FILE_SIZE (which Read refuses), "QRXFSL0000204E", and a path or name
  // longer than the system takes, "QRXFSL0000209E".
  void CheckWrite(const PropertyBag& bag, const char* path) const;

  // The folders of record files this session keeps open for its writes; removals of record
  // files go through it as well (LocalFile::Delete).
  FolderCache* GetFolderCache() const { return m_folders.get(); }

  // Parses length bytes of property text into bag, as FromString does. A text of 4 GiB or more
  // is more than a bag holds: std::bad_alloc, the bag unchanged.
  void FromBytes(const char* data, std::size_t length, PropertyBag& bag) const;

 private:
  std::unique_ptr<PropertyBag> m_customProperties;
  std::unique_ptr<FolderCache> m_folders;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
