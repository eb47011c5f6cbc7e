// MetadataSession is the one object through which records are created, found again by either
// of their interfaces, turned into text and back, and read from and written to the metadata
// store. It owns every record it creates until it is destroyed or the record is detached, and
// its properties session (against which every record's bag works). It knows its records by what
// each record carries (see MetadataBase): the session's number, given to it when it was entered,
// and whether it was detached since; a record is one of the session's own only when it is of
// exactly one of the three record kinds and carries that number. On an OS/390 host it also owns a
// connection to the record store, opened in the constructor and closed in the destructor; on
// every other host the record store is never called.
//
// Callers obtain a session from MetadataFactory and see it as MetadataInput or MetadataOutput;
// a session is never copied. One thread at a time uses a session and its records.
#ifndef VELMONTARI_SESSION_METADATA_SESSION_H
#define VELMONTARI_SESSION_METADATA_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/records/metadata_base.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {

class DirMetadataImpl;
class ItemMetadataImpl;
class WorkAreaMetadataImpl;
class MetadataFactory;

class VM_METADATA_API MetadataSession : public MetadataInput, public MetadataOutput {
 public:
  MetadataSession(const MetadataSession&) = delete;
  MetadataSession& operator=(const MetadataSession&) = delete;
  // Closes the record store (OS/390), then deletes every record still owned, in creation
  // order, and last the properties session their bags worked against.
  ~MetadataSession() override;

  // VmObject: the session reports the reading interface's type name.
  const char* GetTypeName() const override;
  // One element per live record, in creation order.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // MetadataInput.
  void FromString(const char* text, MetadataRecord& record) override;
  DirMetadata& NewDirMetadata() override;
  ItemMetadata& NewItemMetadata() override;
  WorkAreaMetadata& NewWorkAreaMetadata() override;
  void Read(const char* path, MetadataRecord& record, bool asGiven) override;
  char* ToString(const MetadataRecord& record) const override;

  // MetadataOutput.
  void Delete(const char* path, const char* typeName) const override;
  void Delete(const char* path, bool isFile) const override;
  void Detach(const MetadataWrite& write) override;
  DirMetadata& GetDirMetadata(DirMetadataWrite& write) override;
  ItemMetadata& GetItemMetadata(ItemMetadataWrite& write) override;
  WorkAreaMetadata& GetWorkAreaMetadata(WorkAreaMetadataWrite& write) override;
  MetadataInput& GetMetadataInput() override;
  const char* GetMetadataType(const MetadataWrite& write) const override;
  void Move(const char* fromPath, const char* toPath, bool isFile) override;
  DirMetadataWrite& NewDirMetadataWrite() override;
  ItemMetadataWrite& NewItemMetadataWrite() override;
  WorkAreaMetadataWrite& NewWorkAreaMetadataWrite() override;
  void Write(const MetadataWrite& record, const char* path, const char* relativePath,
             bool asGiven) override;
  void Write(const MetadataWrite& record, const char* path, bool asGiven) const override;

  // The live records in creation order (detached ones are gone from the list), for the
  // session's comparer and document form.
  std::size_t GetRecordCount() const { return m_records.size(); }
  const MetadataRecord& GetRecordAt(std::size_t index) const { return *m_records.at(index); }
  // Room for count more records in the list, for a caller about to make many.
  void ReserveRecords(std::size_t count);

  // A new item (directory) record of this session read from path, as NewItemMetadataWrite (or
  // NewDirMetadataWrite) and then Read(path, record, asGiven) leave it: with asGiven, path is
  // the record file itself. When the read fails, its exception passes and the record stays in
  // the session as a new record. A given movedFrom is set, once the read succeeded, to whether
  // the record holds a moved-from value that is not empty (the read looks for it anyway). A
  // given engine is the scan engine of the construction that reads (PropertiesSession::Read).
  ItemMetadataImpl& ReadNewItem(const char* path, bool asGiven = false, bool* movedFrom = nullptr,
                                FileSystem::ScanEngine* engine = nullptr);
  DirMetadataImpl& ReadNewDir(const char* path, bool asGiven = false, bool* movedFrom = nullptr,
                              FileSystem::ScanEngine* engine = nullptr);

  // True on OS/390 hosts, where a session holds a connection to the record store and keeps the
  // item records of "//" paths there. The host setting is read at each call.
  static bool OnRecordStoreHost();

 protected:
  // Opens the record store on OS/390 hosts: on failure sends "QRXMDT6900909I" and raises
  // MetadataException "QRXMDT6900908E".
  MetadataSession();

  // New records constructed with this session and entered in its list and tables.
  DirMetadataImpl& NewDirMetadataImpl();
  ItemMetadataImpl& NewItemMetadataImpl();
  WorkAreaMetadataImpl& NewWorkAreaMetadataImpl();

  const FileSystem::PropertiesSession* GetPropertiesSessionPtr() const {
    return m_propertiesSession.get();
  }
  // The implementation (bag) behind a reading or writing interface; "QRXINC6900112E" when
  // the record is not one of the session's own.
  MetadataBase& GetImpl(const MetadataRecord& record) const;
  MetadataBase& GetImpl(const MetadataWrite& write) const;

  // The record-store branch of Read and of the three-argument Write, for "//" paths on
  // OS/390 hosts; item records only.
  void ReadOS390(const char* path, MetadataRecord& record);
  void WriteOS390(const MetadataWrite& record, const char* path) const;

 private:
  friend class MetadataBase;     // a record's bag answers with the session's properties session
  friend class MetadataFactory;  // the only creator of sessions
  friend class MetadataInput;    // the document reader makes empty sessions

  // A new record of kind Impl, entered in the list (with "version" = "8.5", or unfilled).
  template <class Impl, class... Unfilled>
  Impl& NewImpl(Unfilled... unfilled);
  // A new record of kind Impl read from path (see ReadNewItem).
  template <class Impl>
  Impl& ReadNew(const char* path, bool asGiven, bool* movedFrom, FileSystem::ScanEngine* engine);
  // Read of record, whose record file class is recordClass; own is the record's implementation
  // when the caller knows it (null: it is looked up once the record file is known, as Read does).
  // True when the record read holds a moved-from value that is not empty.
  bool ReadRecord(const char* path, MetadataRecord& record, MetadataBase* own, int recordClass,
                  bool asGiven, FileSystem::ScanEngine* engine = nullptr);

  // The parts of one record and its kind's type name; all null for none.
  struct Faces {
    MetadataBase* impl = nullptr;
    MetadataRecord* read = nullptr;
    const char* typeName = nullptr;
  };
  // The parts of a record this session entered, detached or not; none for any other.
  template <class Face>
  Faces EnteredFaces(const Face& face) const;
  // The parts of a record that is still this session's own; raises "QRXINC6900112E" for any
  // other (another session's, a detached one, a copy, a foreign implementation).
  template <class Face>
  Faces OwnFaces(const Face& face) const;

  // The file step of the three-argument Write: refuses what the record file could not take
  // before making the metadata folder, then writes the file (through real folders from
  // m_writeRoot down, when a four-argument Write set it).
  void WriteRecordFile(const MetadataBase& bag, const char* path, const char* metadataPath,
                       int recordClass) const;

  // The parent records step of the four-argument Write for a plain path (see
  // IsPlainText in the storage code) whose work-area root is its first rootLength characters:
  // every folder between the item and the root, and the root, gets its record when it has none
  // (seen: the work-area record that the item's write found in place, if any).
  void WriteParentRecords(const char* path, std::size_t rootLength, const std::string& seen);

  // A record that Move made in this session (an item or a directory record), seen through its
  // three parts; present and readable tell what KeepRecordAt found.
  struct MovedRecord {
    MetadataBase* bag = nullptr;
    MetadataRecord* read = nullptr;
    MetadataWrite* write = nullptr;
    bool present = false;
    bool readable = false;
  };
  MovedRecord NewMovedRecord(bool isFile);
  // What the record file at metadataPath holds before a move writes over it.
  MovedRecord KeepRecordAt(const char* metadataPath, bool isFile);
  // Puts back what KeepRecordAt kept (or removes the moved record where there was none); its
  // own failures are dropped.
  void UndoMovedRecord(const char* metadataPath, const MovedRecord& replaced);

  // The work-area root of the four-argument Write under way (empty otherwise): the records it
  // writes are checked from there down, also while the root has no record yet.
  mutable std::string m_writeRoot;
  // The work-area record that the last record-file write found in place on its way (empty:
  // none), kept for the four-argument Write's parent step.
  mutable std::string m_seenWorkAreaRecord;

  // The session's number, unique in the process (never reused, unlike an address).
  const std::uint64_t m_number;
  // The record file path of the last Read of a plain path, kept for its room.
  std::string m_readPath;
  void* m_recordStore = nullptr;
  std::unique_ptr<FileSystem::PropertiesSession> m_propertiesSession;
  std::vector<MetadataRecord*> m_records;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
