#include "velmontari/records/dir_metadata_impl.h"

#include <memory>

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/record_keys.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

const char* const DirMetadata::TYPENAME = "Velmontari::Metadata::DirMetadata";

const char* const DirMetadataImpl::MOVEDPATH_KEY = RecordKeys::MOVED_FROM;

DirMetadata::~DirMetadata() = default;
DirMetadataWrite::~DirMetadataWrite() = default;

DirMetadataImpl::DirMetadataImpl() : MetadataBase() {}
DirMetadataImpl::DirMetadataImpl(const MetadataSession* session) : MetadataBase(session) {}
DirMetadataImpl::DirMetadataImpl(const DirMetadataImpl& other)
    : MetadataBase(other), DirMetadata(other), DirMetadataWrite(other) {}
DirMetadataImpl& DirMetadataImpl::operator=(const DirMetadataImpl& other) {
  MetadataBase::operator=(other);
  return *this;
}
DirMetadataImpl::~DirMetadataImpl() = default;

char* DirMetadataImpl::AsString() const {
  return GetMetadataSession().ToString(static_cast<const DirMetadata&>(*this));
}

const char* DirMetadataImpl::GetTypeName() const { return DirMetadata::TYPENAME; }

void DirMetadataImpl::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  MetadataBase::PopulateDocument(document, node);
}

const char* DirMetadataImpl::GetMovedPath() const { return GetText(MOVEDPATH_KEY); }

void DirMetadataImpl::SetMovedPath(const char* value) { SetText(MOVEDPATH_KEY, value); }

Utilities::VmObject* DirMetadata::FromString(const char* text) {
  if (!Utilities::StrUtils::IsEmpty(text)) {
    throw Utilities::UnsupportedException(MessageCodes::DIR_FROM_STRING);
  }
  DirMetadata* record = new DirMetadataImpl();
  return record;
}

Utilities::VmObject* DirMetadata::FromDocument(Utilities::VmDocument& document, int node) {
  std::unique_ptr<DirMetadataImpl> record(new DirMetadataImpl());
  FileSystem::PropertyBag::FromDocument(document, node, *record);
  DirMetadata* result = record.release();
  return result;
}

int DirMetadata::Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int flags1,
                        int flags2) {
  // One comparer for every record kind: it compares the bags behind the two records.
  const auto* bagA = dynamic_cast<const MetadataBase*>(&a);
  const auto* bagB = dynamic_cast<const MetadataBase*>(&b);
  if (bagA == nullptr || bagB == nullptr) return 0;
  return MetadataBase::Equals(*bagA, *bagB, flags1, flags2);
}

}  // namespace Metadata
}  // namespace Velmontari
