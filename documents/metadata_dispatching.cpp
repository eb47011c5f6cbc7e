#include "velmontari/documents/metadata_dispatching.h"

#include <memory>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_input.h"

namespace Velmontari {
namespace Metadata {

using Providers::MetadataFolderProvider;
using Providers::MetadataListProvider;
using Providers::MetadataProvider;
using Utilities::VmComparer;
using Utilities::VmReader;
using Utilities::VmStringReader;

MetadataDispatching* MetadataDispatching::s_metadataDispatching = nullptr;

MetadataDispatching::MetadataDispatching() {
  Init(Utilities::VmDisp::Get());
  Init(Utilities::VmDisp::GetDouble());
}

MetadataDispatching::~MetadataDispatching() = default;

void MetadataDispatching::Init() {
  // The constructor makes the registrations; if one throws, no object results and the
  // current one stays.
  std::unique_ptr<MetadataDispatching> created(new MetadataDispatching());
  delete s_metadataDispatching;
  s_metadataDispatching = created.release();
}

MetadataDispatching& MetadataDispatching::Get() {
  if (s_metadataDispatching == nullptr) {
    throw Utilities::UninitializedException(MessageCodes::DISPATCHING_NOT_INITIALISED);
  }
  return *s_metadataDispatching;
}

void MetadataDispatching::Exit() {
  delete s_metadataDispatching;
  s_metadataDispatching = nullptr;
}

void MetadataDispatching::Init(Utilities::VmObjectDispatcher& dispatcher) {
  // The work-area record and MetadataRecord have no reader here: a work-area element is read
  // only by callers that call WorkAreaMetadata::FromDocument themselves.
  struct Reader {
    const char* typeName;
    VmReader reader;
  };
  const Reader readers[] = {
      {DirMetadata::TYPENAME, &DirMetadata::FromDocument},
      {ItemMetadata::TYPENAME, &ItemMetadata::FromDocument},
      {MetadataException::TYPENAME, &MetadataException::FromDocument},
      {MetadataFolderProvider::TYPENAME, &MetadataFolderProvider::FromDocument},
      {MetadataInput::TYPENAME, &MetadataInput::FromDocument},
      {MetadataListProvider::TYPENAME, &MetadataListProvider::FromDocument},
      {MetadataProvider::TYPENAME, &MetadataProvider::FromDocument},
      {NoMetadataException::TYPENAME, &NoMetadataException::FromDocument},
  };
  for (const Reader& entry : readers) dispatcher.RegisterReader(entry.typeName, entry.reader);

  struct StringReader {
    const char* typeName;
    VmStringReader reader;
  };
  const StringReader stringReaders[] = {
      {DirMetadata::TYPENAME, &DirMetadata::FromString},
      {ItemMetadata::TYPENAME, &ItemMetadata::FromString},
  };
  for (const StringReader& entry : stringReaders) {
    dispatcher.RegisterStringReader(entry.typeName, entry.reader);
  }
}

void MetadataDispatching::Init(Utilities::VmObjectDoubleDispatcher& dispatcher) {
  // Each comparer is registered for two objects of one type only: a directory record against
  // an item record, or a record against a provider, has no comparer and is never equal.
  struct Comparer {
    const char* typeName;
    VmComparer comparer;
  };
  const Comparer comparers[] = {
      {DirMetadata::TYPENAME, &DirMetadata::Equals},
      {ItemMetadata::TYPENAME, &DirMetadata::Equals},  // the one record comparer
      {MetadataInput::TYPENAME, &MetadataInput::Equals},
      {MetadataFolderProvider::TYPENAME, &MetadataFolderProvider::Equals},
      {MetadataListProvider::TYPENAME, &MetadataListProvider::Equals},
      {MetadataProvider::TYPENAME, &MetadataProvider::Equals},
  };
  for (const Comparer& entry : comparers) {
    dispatcher.RegisterComparer(entry.typeName, entry.typeName, entry.comparer);
  }
}

}  // namespace Metadata
}  // namespace Velmontari
