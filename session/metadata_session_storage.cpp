// The storage operations of the session: reading, writing, deleting and moving records in the
// metadata store, and their record-store branch on OS/390 hosts. Not offered yet: each raises
// UnsupportedException until the storage of records is built.
#include "errors/message_codes.h"
#include "platform/utilities/vm_exception.h"
#include "session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

namespace {

[[noreturn]] void StorageNotOffered() {
  throw Utilities::UnsupportedException(MessageCodes::STORAGE_NOT_OFFERED);
}

}  // namespace

void MetadataSession::Read(const char*, MetadataRecord&, bool) { StorageNotOffered(); }

void MetadataSession::Write(const MetadataWrite&, const char*, bool) const { StorageNotOffered(); }

void MetadataSession::Write(const MetadataWrite&, const char*, const char*, bool) {
  StorageNotOffered();
}

void MetadataSession::Delete(const char*, bool) const { StorageNotOffered(); }
void MetadataSession::Delete(const char*, const char*) const { StorageNotOffered(); }
void MetadataSession::Move(const char*, const char*, bool) { StorageNotOffered(); }
void MetadataSession::ReadOS390(const char*, MetadataRecord&) { StorageNotOffered(); }
void MetadataSession::WriteOS390(const MetadataWrite&, const char*) const { StorageNotOffered(); }

}  // namespace Metadata
}  // namespace Velmontari
