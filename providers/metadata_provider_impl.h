// MetadataProviderImpl is the single-item provider: one file or folder of a work area with its
// local state (present exactly when metadata was found for the element, or a stat was given),
// its record, read once through the provider's own session and cached, and its item
// properties. It owns its stat, its path, its session (and with it every record read through
// it), its properties session, its atom navigator, its options and the records and properties
// handed to its constructor. Built by MetadataFactory and by the document reader; not copied.
#ifndef VELMONTARI_PROVIDERS_METADATA_PROVIDER_IMPL_H
#define VELMONTARI_PROVIDERS_METADATA_PROVIDER_IMPL_H

#include <memory>

#include "velmontari/platform/filesystem/provider_properties_session.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/providers/provider_support.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
class MetadataFactory;
}
namespace Providers {

class VM_METADATA_API MetadataProviderImpl : public MetadataProvider,
                                             public Utilities::UniPathProviderWrite {
 public:
  MetadataProviderImpl(const MetadataProviderImpl&) = delete;
  MetadataProviderImpl& operator=(const MetadataProviderImpl&) = delete;
  // Deletes the stat, the path, then the session (and the records read through it) together
  // with the records handed to the constructor, the properties, the navigator and the options.
  ~MetadataProviderImpl() override;

  const char* GetTypeName() const override;  // MetadataProvider::TYPENAME
  // The stat, the path, the record under a metadata element, the item properties and the atom
  // navigator, each when the provider holds it (the navigator always).
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // Provider and UniPathProvider; every location is ignored.
  int Find(const Utilities::VmObject& object, int flags) const override;
  const Utilities::VmObject& GetElement(int location) const override;
  const Utilities::VmObject& GetLocation(int location) const override;
  // 0 when flag is true, else the options stored for the type name of the element.
  int GetOptions(int location, bool flag) const override;
  int GetOptionsByType(const char* typeName) const override;
  Utilities::Navigator& GetRootNavigator() const override;
  const Utilities::UniPath& GetUniPath(int location) const override;

  // MetadataProvider.
  const Utilities::VmObject& GetElement() const override;
  const Metadata::DirMetadata& GetDirMetadata() const override;
  const Metadata::ItemMetadata& GetItemMetadata() const override;
  // Made on first call and kept, also when filling it from the record fails (the failure is
  // passed on once).
  ItemProperties& GetItemProperties() const override;
  const FileSystem::LocalStat& GetLocalStat() const override;
  const Utilities::VmObject& GetLocation() const override;
  int GetOptions(bool flag) const override;
  Utilities::AtomNavigator& GetRootAtom() const override;
  const Utilities::UniPath& GetUniPath() const override;
  bool IsFolder() const override;

  // UniPathProviderWrite.
  Utilities::Provider& GetProvider() override;
  Utilities::NavigatorWrite& GetRootNavigatorWrite() override;
  // Not offered: UnsupportedException "QRXMDT6901248E".
  void SetOptionsByLocation(int location, int options) override;
  void SetOptionsByType(const char* typeName, int options) override;
  Utilities::UniPathProvider& GetUniPathProvider() override;

 protected:
  // Looks the element up on disk: its metadata file (the directory record for a folder path)
  // is stat'ed and, when it exists, the record is read at once. A metadata path raises
  // InvalidArgumentException "QRXMDT6901190E"; without a metadata file the provider keeps the
  // path and no stat.
  explicit MetadataProviderImpl(const Utilities::UniPath& path);
  // The file name inside folder (only read); a metadata name raises "QRXMDT6900160E". With either
  // constructor over a folder and a name, a null folder or name raises InvalidArgumentException
  // "QRXFSL0000508E".
  MetadataProviderImpl(Utilities::UniPath* folder, const char* name);
  // The entry name inside folder, a file when isFile is true, else a folder; a metadata name
  // raises "QRXMDT6900931E".
  MetadataProviderImpl(Utilities::UniPath* folder, const char* name, bool isFile);
  // Take both over; nothing is read.
  MetadataProviderImpl(FileSystem::LocalStat* stat, Metadata::ItemMetadata* record);
  MetadataProviderImpl(Utilities::UniPath* path, Metadata::ItemMetadata* record);
  // Takes all six over (any may be null; without a navigator one is made); for the document
  // reader.
  MetadataProviderImpl(FileSystem::LocalStat* stat, Utilities::UniPath* path,
                       Metadata::DirMetadata* dirRecord, Metadata::ItemMetadata* itemRecord,
                       ItemProperties* properties, Utilities::AtomNavigatorWrite* navigator);

  // The fields as they are (null allowed), without reading anything.
  const FileSystem::LocalStat* GetRawLocalStat() const { return m_localStat.get(); }
  const Utilities::UniPath* GetRawPath() const { return m_path.get(); }
  const Metadata::DirMetadata* GetRawDirMetadata() const { return m_dirMetadata; }
  const Metadata::ItemMetadata* GetRawItemMetadata() const { return m_itemMetadata; }
  const ItemProperties* GetRawItemProperties() const { return m_itemProperties; }
  const Support::OptionsMap* GetRawOptions() const { return m_options.get(); }

 private:
  friend class MetadataProvider;  // its document reader and comparer
  friend class Metadata::MetadataFactory;

  // Stats the metadata file metadataPath (the element path is fallback when there is none)
  // and reads the record.
  template <class StatCall>
  void LookUp(StatCall stat, const Utilities::UniPath& fallback);

  // The element's record: held, or read once through reader with its moved-from value applied.
  // noStat is the code raised without a stat, otherKind the one raised when the element is not of
  // the record's kind.
  template <class Write, class Record>
  const Record& ReadOnce(const Record*& held, const char* noStat, const char* otherKind,
                         Support::Reader<Write, Record> reader) const;

  std::unique_ptr<FileSystem::LocalStat> m_localStat;
  std::unique_ptr<Utilities::UniPath> m_path;
  mutable std::unique_ptr<Metadata::MetadataOutput> m_session;
  mutable const Metadata::DirMetadata* m_dirMetadata = nullptr;
  mutable const Metadata::ItemMetadata* m_itemMetadata = nullptr;
  mutable std::unique_ptr<ProviderPropertiesSession> m_propertiesSession;
  mutable ItemProperties* m_itemProperties = nullptr;
  std::unique_ptr<Utilities::AtomNavigatorWrite> m_atomNavigator;
  std::unique_ptr<Support::OptionsMap> m_options;
  // Records handed to a constructor, which the provider deletes itself (the session deletes
  // the ones read through it).
  const Metadata::DirMetadata* m_givenDirMetadata = nullptr;
  const Metadata::ItemMetadata* m_givenItemMetadata = nullptr;
};

}  // namespace Providers
}  // namespace Velmontari

#endif
