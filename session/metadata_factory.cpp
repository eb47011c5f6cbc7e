#include "velmontari/session/metadata_factory.h"

#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

// A throwing constructor releases the session's memory before the exception leaves new.
MetadataInput* MetadataFactory::NewMetadataInput() { return new MetadataSession(); }

MetadataOutput* MetadataFactory::NewMetadataOutput() { return new MetadataSession(); }

}  // namespace Metadata
}  // namespace Velmontari
