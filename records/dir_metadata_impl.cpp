/*
 * Gives a directory record its one typed property: getter and setter pass the same key to the
 * base's text functions, so no field here holds a copy of the path.
 */
#include "velmontari/records/dir_metadata_impl.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/records/record_keys.h"

namespace Velmontari {
namespace Metadata {

const char* const DirMetadata::TYPENAME = "Velmontari::Metadata::DirMetadata";

// Item records take their moved-from key from the same constant, so changing it affects both kinds
// of record.
const char* const DirMetadataImpl::MOVEDPATH_KEY = RecordKeys::MOVED_FROM;

DirMetadata::~DirMetadata() = default;
DirMetadataWrite::~DirMetadataWrite() = default;

DirMetadataImpl::DirMetadataImpl() = default;
DirMetadataImpl::DirMetadataImpl(const MetadataSession* session) : MetadataRecordImpl(session) {}
DirMetadataImpl::DirMetadataImpl(const MetadataSession* session, Unfilled unfilled)
    : MetadataRecordImpl(session, unfilled) {}
DirMetadataImpl::DirMetadataImpl(const DirMetadataImpl& other) = default;
DirMetadataImpl& DirMetadataImpl::operator=(const DirMetadataImpl& other) = default;
DirMetadataImpl::~DirMetadataImpl() = default;

const char* DirMetadataImpl::GetMovedPath() const { return GetText(MOVEDPATH_KEY); }

// ApplyMovedFromSimple passes null here to clear a value it may not show.
void DirMetadataImpl::SetMovedPath(const char* value) { SetText(MOVEDPATH_KEY, value); }

VM_DEFINE_RECORD_READERS(DirMetadata, DirMetadataImpl, MessageCodes::DIR_FROM_STRING)

}  // namespace Metadata
}  // namespace Velmontari
