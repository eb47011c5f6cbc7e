// MetadataBase is the storage part of every record implementation: the property bag that holds
// all of a record's properties, and a plain back-pointer to the session that created the
// record (null for a record made without a session, and once the record is detached). The
// record never owns its session.
//
// The bag part itself is always built against no properties session; GetPropertiesSession
// answers through the back-pointer instead. So a record that leaves its session (Detach) keeps
// no pointer into it at all, and stays usable and destroyable after the session is gone.
//
// A record also carries what its session knows of it: the session that entered it in its list
// and whether it is still that session's own (not detached). Copies and records made without a
// session were entered nowhere; assignment leaves this as it was.
#ifndef VELMONTARI_RECORDS_METADATA_BASE_H
#define VELMONTARI_RECORDS_METADATA_BASE_H

#include <cstdint>
#include <string_view>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/filesystem/provider_types.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Metadata {

class MetadataRecord;
class MetadataSession;

class VM_METADATA_API MetadataBase : public FileSystem::PropertyBag {
 public:
  // The copy has the same properties (in storage of its own) and the same session pointer;
  // the session does not know the copy.
  MetadataBase(const MetadataBase& other);
  MetadataBase& operator=(const MetadataBase& other);
  ~MetadataBase() override;

  const char* BaseGetVersion() const;
  void BaseSetVersion(const char* version);

  // PropertyBag::Equals of the two bags with the same arguments.
  static int Equals(const MetadataBase& a, const MetadataBase& b, int flags1, int flags2);
  // The one record comparer behind DirMetadata::Equals, ItemMetadata::Equals and
  // WorkAreaMetadata::Equals: Equals of the bags behind the two records with the two integers,
  // whatever the records' kinds; 0 when either object is no record.
  static int EqualsRecords(const Utilities::VmObject& a, const Utilities::VmObject& b, int flags1,
                           int flags2);

 protected:
  MetadataBase();  // no session
  // A new record of session, holding "version" = "8.5".
  explicit MetadataBase(const MetadataSession* session);
  // A record of session holding nothing yet, for a read that replaces the whole bag at once.
  struct Unfilled {};
  MetadataBase(const MetadataSession* session, Unfilled);

  // The creating session; UninitializedException "QRXMDT6900463E" when there is none.
  const MetadataSession& GetMetadataSession() const;
  // The session's text form of face, this record's reading interface (see AsString).
  char* SessionText(const MetadataRecord& face) const;
  // Raises UnsupportedException refusal unless text is null or empty.
  static void RefuseText(const char* text, const char* refusal);
  // Reads the properties of the element node into record.
  static void ReadElement(Utilities::VmDocument& document, int node, MetadataBase& record);

  // The bag's own operations, open to the record classes and their session only.
  Utilities::ConstIterator<char*>* GetKeys() const override;
  // The properties session of the record's session; null without a session.
  const FileSystem::PropertiesSession* GetPropertiesSession() const override;
  const char* GetValue(const char* key) const override;
  bool HasKey(const char* key) const override;
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  void Remove(const char* key) override;
  void RemoveAll() override;
  void SetValue(const char* key, const char* value) override;

  // Typed readings and writings of one key, shared by the record kinds. The readings look the
  // key up in the bag directly (as GetValue does).
  const char* GetText(std::string_view key) const { return ValueOf(key); }
  void SetText(const char* key, const char* value) { SetValue(key, value); }
  bool GetOneZeroFlag(std::string_view key) const;  // exactly "1" is true
  void SetOneZeroFlag(const char* key, bool value);
  int GetInt(std::string_view key) const;
  void SetInt(const char* key, int value);
  long GetLong(std::string_view key) const;
  void SetLong(const char* key, long value);
  std::int64_t GetInt64(std::string_view key) const;
  void SetInt64(const char* key, std::int64_t value);
  bool GetBool(std::string_view key) const;  // the utilities' boolean spelling
  void SetBool(const char* key, bool value);
  Providers::PermsType GetPermsAfterDownloadOf(std::string_view key) const;
  void SetPermsAfterDownloadOf(const char* key, Providers::PermsType perms);
  Providers::PermsType GetPermsAfterUploadOf(std::string_view key) const;
  void SetPermsAfterUploadOf(const char* key, Providers::PermsType perms);
  Providers::DeletionType GetDeletionTypeOf(std::string_view key) const;
  void SetDeletionTypeOf(const char* key, Providers::DeletionType type);

 private:
  friend class MetadataSession;
  // Called by the session when it hands the record over to the caller.
  void ClearMetadataSession() { m_metadataSession = nullptr; }
  // Gives a record made Unfilled what a new record holds.
  void SetNewVersion();

  static const char* const VERSION_KEY;  // RecordKeys::VERSION

  const MetadataSession* m_metadataSession;
  // The session that entered the record in its list, by the session's number: number * 2 + 1
  // while the record is that session's own, number * 2 once it was detached (the session still
  // answers its type), 0 for a record entered nowhere.
  std::uint64_t m_entry = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
