#include "velmontari/session/metadata_factory.h"

#include "velmontari/providers/metadata_provider_impl.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

// A throwing constructor releases the session's memory before the exception leaves new.
MetadataInput* MetadataFactory::NewMetadataInput() { return new MetadataSession(); }

MetadataOutput* MetadataFactory::NewMetadataOutput() { return new MetadataSession(); }

Providers::MetadataProvider* MetadataFactory::NewMetadataProvider(const Utilities::UniPath& path) {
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

}  // namespace Metadata
}  // namespace Velmontari
