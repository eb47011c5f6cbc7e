// MetadataBlob: the flat, older record of one file's or directory's metadata. It carries the
// facts of an item record (item spec, uid, file version, checksum, fetch size, modification
// time, moved-from path, item status, revision list, extracted and header-substitution flags),
// the outcome of comparing the record with the local file (change type, is-modified, result
// code, disk size) and a few extras (relative path, file encoding, is-dir).
//
// A blob is read from and written to the record store, compared with its local file, and turned
// into the textual metadata string and back. None of these operations throws: each leaves its
// outcome in the result code and returns it. A blob is a collectable (class id 2, string id
// "MetadataBlob"), hashed, compared and ordered by its item spec. It takes no lock; one thread
// at a time may use it.
#ifndef VELMONTARI_BLOB_METABLOB_H
#define VELMONTARI_BLOB_METABLOB_H

#include <cstdint>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/utilities/cx_string.h"

struct OsStatRecord;

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataBlob : public RWCollectable {
 public:
  // The class id of blobs in the collectable factory.
  static const RWClassID myAtom;  // 2

  // Result codes of reading, writing and parsing, beside the record store's own numbers.
  enum Result {
    RESULT_DONE = 0,
    RESULT_NO_METADATA = 2,          // no record for the path; the file or directory exists
    RESULT_NO_METADATA_NO_FILE = 3,  // no record and no file
    RESULT_READ_FAILED = 7,          // the record cannot be read or the path examined
    RESULT_UPDATE_FAILED = 8,        // an attribute update failed
    RESULT_CHECKSUM_FAILED = 10      // the file's checksum cannot be taken
  };
  // Change type bits.
  enum Change {
    CHANGE_UNCHANGED = 1,
    CHANGE_MODIFIED = 2,
    CHANGE_MISSING = 4,
    CHANGE_NO_METADATA = 8,  // or undetermined
    CHANGE_MOVED = 0x10
  };
  // WriteToFile flags.
  enum WriteFlag {
    WRITE_LOCAL_PROPERTIES = 0x100,  // take checksum, size and time from the local file first
    WRITE_KEEP_PROPERTIES = 0x200,   // keep the stored ones (when a checksum is stored)
    WRITE_FAKE_PROPERTIES = 0x800    // placeholders where none can be kept
  };
  // FromString flags and options.
  enum { STRING_TEXTS_AS_GIVEN = 0x400 };  // item spec and status are not hex-decoded
  enum { STRING_QUIET = 0x2 };             // no message on failure

  // Every field at its initial value.
  MetadataBlob();
  // Copies every field, the texts and the used flag.
  MetadataBlob(const MetadataBlob& other);
  // Initial values, then FromString(resultCode, text, flags, options); a failed parse leaves
  // the blob cleared.
  MetadataBlob(int resultCode, char* text, int flags, int options);
  // Copy and swap: a failing copy leaves this blob unchanged.
  MetadataBlob& operator=(const MetadataBlob& other);
  ~MetadataBlob() override;

  // Numeric fields; no setter validates. SetIsModified, SetResultCode and SetChangeType also
  // keep the other two state fields consistent.
  int GetResultCode() const { return m_resultCode; }
  // Result code = value; 2 also means no metadata (is-modified 2, change type 8).
  void SetResultCode(int value);
  int GetUid() const { return m_uid; }
  void SetUid(int value) { m_uid = value; }
  int GetFileVersion() const { return m_fileVersion; }
  void SetFileVersion(int value) { m_fileVersion = value; }
  // 0 unchanged, 1 modified, 2 no metadata, -1 missing or undetermined.
  int IsModified() const { return m_isModified; }
  // Is-modified = value and result code 0; 0, 1, 2 and -1 set change type 1, 2, 8 (and result
  // code 2) and 4; any other value keeps the change type.
  void SetIsModified(int value);
  int IsExtracted() const { return m_extracted; }
  void SetIsExtracted(int value) { m_extracted = value; }
  int GetChangeType() const { return m_changeType; }
  // Change type = value and result code 0; then the first of bit 4 (is-modified -1), bit 1
  // (0), bit 2 (1), bit 8 (2, and result code 2) decides; none keeps is-modified.
  void SetChangeType(int value);
  std::int64_t GetFetchSize() const { return m_fetchSize; }
  void SetFetchSize(std::int64_t value) { m_fetchSize = value; }
  std::int64_t GetDiskSize() const { return m_diskSize; }
  void SetDiskSize(std::int64_t value) { m_diskSize = value; }
  int IsHeaderSubstitutionOn() const { return m_headerSubst; }
  void SetIsHeaderSubstitutionOn(int value) { m_headerSubst = value; }
  int IsDir() const { return m_isDir; }
  void SetIsDir(int value) { m_isDir = value; }
  long GetModTime() const { return m_modTime; }
  void SetModTime(long value) { m_modTime = value; }

  // Text fields: the getters lend the member (never null); the setters copy, and ignore null.
  const Utilities::CXString* GetSpec() const { return &m_spec; }
  void SetSpec(const char* value);
  const Utilities::CXString* GetMovedFrom() const { return &m_movedFrom; }
  void SetMovedFrom(const char* value);
  const Utilities::CXString* GetChecksum() const { return &m_checksum; }
  void SetChecksum(const char* value);
  const Utilities::CXString* GetStatus() const { return &m_status; }
  void SetStatus(const char* value);
  const Utilities::CXString* GetRelPath() const { return &m_relPath; }
  void SetRelPath(const char* value);
  const Utilities::CXString* GetRevisionList() const { return &m_revisionList; }
  void SetRevisionList(const char* value);
  // Carried, copied and swapped, but written to no format.
  const Utilities::CXString* GetFileEncoding() const { return &m_fileEncoding; }
  void SetFileEncoding(const char* value);

  // The metadata string of the blob: DirectoryMetadataToString() for a directory, else
  // ItemMetadataToString(). A new text released with OsFreeMemoryFunc, or null when there is
  // no string.
  char* ToString() const;
  // The entries of a directory: result code 0 or 2, else null.
  char* DirectoryMetadataToString() const;
  // The entries of an item: result code 0, else null.
  char* ItemMetadataToString() const;
  // Reads a metadata string, splitting text in place (a writable buffer); 1 on success or when
  // there is nothing to parse, 0 on failure, with its message unless options has STRING_QUIET.
  // The fields applied before a failure stay set.
  int FromString(int resultCode, char* text, int flags, int options);

  // The record of path in the record store, through an open connection (store) or one of its
  // own; reading also compares the record with the local file. Each returns the result code
  // it leaves in the blob. flags is passed along and not consulted.
  int ReadFromFile(void* store, const char* path, int flags);
  int ReadFromFile(const char* path, int flags);
  // Writes the blob as the record of path (flags: WriteFlag bits).
  int WriteToFile(void* store, const char* path, int flags);
  int WriteToFile(const char* path, int flags);

  // Collectable operations: by the hash of the item spec.
  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;
  RWClassID isA() const override;
  RWCollectable* self() override { return this; }
  const RWCollectable* self() const override { return this; }
  // Unsigned order of the two hashes: 0 equal, 1 this one greater, -1 smaller (a null other
  // sorts first).
  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override;
  // True when the other object's hash equals this blob's (never for null).
  bool isEqual(const RWCollectable* other) const override;

  static RWClassID classIsA() { return 2; }

 private:
  // Numeric fields and the used flag to their initial values; texts untouched.
  void Init();
  // Empties the texts, then Init().
  void Clear();
  void Swap(MetadataBlob& other) noexcept;
  // Clears a blob that was read, written or parsed before, and marks it used.
  void StartUse();

  // Runs a connection form of ReadFromFile or WriteToFile on a connection of its own.
  int WithOwnStore(int (MetadataBlob::*operation)(void*, const char*, int), const char* path,
                   int flags);
  // Applies the current record's attributes and compares with the local file; 1 or 0.
  int ReadRecord(void* store, const char* path, int flags);
  // Updates the current record's attributes; 1 or 0.
  int WriteRecord(void* store, const char* path, int flags);
  // 1, 2, 4 or 8 (Change), or -1 when the path cannot be examined. stat: the file's stat
  // already taken, or null to take it here.
  int DiffFile(const char* path, const OsStatRecord* stat = nullptr);
  // Checksum, fetch size and modification time from the file: 0, or 10.
  int CalcLocalProperties(const char* path, int flags);
  // Placeholders: "dummy", 0 and now; 0.
  int FakeLocalProperties(const char* path, int flags);
  int m_resultCode;
  int m_uid;
  int m_fileVersion;
  int m_isModified;
  int m_extracted;
  int m_changeType;
  std::int64_t m_fetchSize;
  std::int64_t m_diskSize;
  int m_headerSubst;
  int m_isDir;
  long m_modTime;
  Utilities::CXString m_spec;
  Utilities::CXString m_movedFrom;
  Utilities::CXString m_checksum;
  Utilities::CXString m_status;
  Utilities::CXString m_relPath;
  Utilities::CXString m_revisionList;
  Utilities::CXString m_fileEncoding;
  unsigned char m_used;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
