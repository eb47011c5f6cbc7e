/*
 * Builds sessions and providers and hands them out as interface pointers that the caller deletes.
 * Both session functions make the same MetadataSession and differ only in the face returned. The
 * folder provider over given maps is also configured and announced before it is handed out. The
 * blob conversion borrows a session to create one item record, fills it and detaches it so that it
 * outlives the session.
 */
#include "velmontari/session/metadata_factory.h"

#include <memory>

#include "velmontari/blob/metablob.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/providers/metadata_folder_provider_impl.h"
#include "velmontari/providers/metadata_provider_impl.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

// A throwing constructor releases the session's memory before the exception leaves new.
MetadataInput* MetadataFactory::NewMetadataInput() { return new MetadataSession(); }

MetadataOutput* MetadataFactory::NewMetadataOutput() { return new MetadataSession(); }

Providers::MetadataProvider* MetadataFactory::NewMetadataProvider(const Utilities::UniPath& path) {
  // The answer is dropped because the call is made for its search; an exception from it comes
  // before there is a provider to free.
  path.HasRootOffset(true);
  return new Providers::MetadataProviderImpl(path);
}

Providers::MetadataProvider* MetadataFactory::NewMetadataProvider(FileSystem::LocalStat* stat,
                                                                  ItemMetadata* record) {
  return new Providers::MetadataProviderImpl(stat, record);
}

Providers::MetadataProvider* MetadataFactory::NewMetadataProvider(Utilities::UniPath* path,
                                                                  ItemMetadata* record) {
  return new Providers::MetadataProviderImpl(path, record);
}

Providers::MetadataFolderProvider* MetadataFactory::NewMetadataFolderProvider(
    const Utilities::UniPath& root) {
  root.HasRootOffset(true);
  // Null pattern lists mean no filter, the same as passing two nulls to
  // NewMetadataFolderProviderWithFilter.
  return new Providers::MetadataFolderProviderImpl(root, nullptr, nullptr);
}

Providers::MetadataFolderProvider* MetadataFactory::NewMetadataFolderProviderWithFilter(
    const Utilities::UniPath& root, const char* include, const char* exclude) {
  root.HasRootOffset(true);
  return new Providers::MetadataFolderProviderImpl(root, include, exclude);
}

Providers::MetadataFolderProvider* MetadataFactory::NewMetadataFolderProvider(
    FileSystem::LocalFolder* folder, std::map<int, DirMetadata*>* dirs,
    std::map<int, ItemMetadata*>* items) {
  // The provider owns every part from here on: a failure below deletes it with them.
  std::unique_ptr<Providers::MetadataFolderProviderImpl> provider(
      new Providers::MetadataFolderProviderImpl(folder, dirs, items, nullptr));
  // Set before ProcessMoves, so that handling the moves also works from the given maps and reads
  // no record from disk.
  provider->SetAllowDynamicReads(false);
  provider->ProcessMoves(false);
  // The provider is announced while the unique_ptr still holds it, so an exception from the
  // dispatcher deletes it instead of leaking it.
  Utilities::VmDisp::Get().ProviderCreated(*provider);
  return provider.release();
}

ItemMetadata* MetadataFactory::FromMetadataBlobToItemMetadata(const MetadataBlob& blob) {
  // The session, and with it a record not yet detached, goes however this ends.
  ScopedObject<MetadataOutput> session(NewMetadataOutput());
  ItemMetadataWrite& write = session->NewItemMetadataWrite();
  // The reading face must be fetched before Detach. In session 3 a live record's entry is 3 * 2 +
  // 1 = 7; Detach makes it 6, and GetItemMetadata raises "QRXINC6900112E" for an even entry.
  ItemMetadata& read = session->GetItemMetadata(write);
  write.SetChecksum(blob.GetChecksum()->data());
  // Only 1 counts as true: a blob value of 0 or 2 gives false.
  write.SetExtracted(blob.IsExtracted() == 1);
  write.SetFetchSize(blob.GetFetchSize());
  write.SetFileVersion(blob.GetFileVersion());
  write.SetHeaderSubst(blob.IsHeaderSubstitutionOn() == 1);
  write.SetItemSpec(blob.GetSpec()->data());
  write.SetModTime(blob.GetModTime());
  write.SetMovedPath(blob.GetMovedFrom()->data());
  write.SetItemStatus(blob.GetStatus()->data());
  write.SetItemUid(blob.GetUid());
  // Takes the record off the session's list, so the session's destructor does not delete it and
  // the returned pointer stays valid.
  session->Detach(write);
  return &read;
}

}  // namespace Metadata
}  // namespace Velmontari
