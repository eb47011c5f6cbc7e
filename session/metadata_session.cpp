#include "velmontari/session/metadata_session.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/keyed_table.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/work_area_metadata_impl.h"

namespace Velmontari {
namespace Metadata {

using Utilities::UniPlatform;

namespace {

// Room the record store gets for its error text when it cannot be opened.
constexpr int kStoreErrorSize = 1000;

// Sessions are numbered from 1 in the order they are made, in every thread.
std::atomic<std::uint64_t> g_lastSessionNumber{0};

std::uint64_t NextSessionNumber() {
  return g_lastSessionNumber.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The reading face and the record file class of each record kind.
template <class Impl>
struct KindOf;
template <>
struct KindOf<ItemMetadataImpl> {
  using Read = ItemMetadata;
  static constexpr int kClass = MetadataUtils::CLASS_ITEM;
};
template <>
struct KindOf<DirMetadataImpl> {
  using Read = DirMetadata;
  static constexpr int kClass = MetadataUtils::CLASS_DIR;
};
template <>
struct KindOf<WorkAreaMetadataImpl> {
  using Read = WorkAreaMetadata;
  // No work-area record is read through ReadNew, for now.
  [[maybe_unused]] static constexpr int kClass = MetadataUtils::CLASS_CONFIG;
};

// The parts of the record whose face is face, known to be of kind Impl.
template <class Impl, class Faces, class Face>
Faces FacesAs(const Face& face) {
  using Read = typename KindOf<Impl>::Read;
  auto& impl = const_cast<Impl&>(static_cast<const Impl&>(face));
  Faces faces;
  faces.impl = &impl;
  faces.read = static_cast<Read*>(&impl);
  faces.typeName = Read::TYPENAME;
  return faces;
}

}  // namespace

bool MetadataSession::OnRecordStoreHost() {
  return UniPlatform::GetHost() == UniPlatform::UP_OS390;
}

const char* const MetadataInput::TYPENAME = "Velmontari::Metadata::MetadataInput";

MetadataInput::~MetadataInput() = default;
MetadataOutput::~MetadataOutput() = default;

MetadataSession::MetadataSession()
    : m_number(NextSessionNumber()),
      m_recordStore(nullptr),
      m_propertiesSession(new FileSystem::PropertiesSession()) {
  if (!OnRecordStoreHost()) return;
  char error[kStoreErrorSize];
  std::memset(error, 0, sizeof error);
  int result = VelInitMetaData(&m_recordStore, error, kStoreErrorSize);
  if (result != 0) {
    m_recordStore = nullptr;
    error[kStoreErrorSize - 1] = '\0';
    MsgX(0, MessageCodes::STORE_OPEN_FAILED_INFO, MessageCodes::STORE_OPEN_FAILED_INFO_TEXT, 0,
         result, static_cast<const char*>(error));
    throw MetadataException(MessageCodes::STORE_OPEN_FAILED);
  }
  VelSetMsgStrPushFunc(m_recordStore, MsgStrPush);
  VelSetOsGetSymbolFunc(m_recordStore, OsGetSymbol);
}

MetadataSession::~MetadataSession() {
  // Only an OS/390 session ever holds a connection. It is closed whenever it is held, even if
  // the host setting changed during the session's life, so that no connection is left open.
  if (m_recordStore != nullptr) VelTermMetaData(m_recordStore);
  for (MetadataRecord* record : m_records) delete record;
  m_records.clear();
  m_records.shrink_to_fit();
  // Last: the records' bags worked against it.
  m_propertiesSession.reset();
}

const char* MetadataSession::GetTypeName() const { return MetadataInput::TYPENAME; }

void MetadataSession::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  for (const MetadataRecord* record : m_records) record->AddToDocument(document, node);
}

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

template <class Impl, class... Unfilled>
Impl& MetadataSession::NewImpl(Unfilled... unfilled) {
  std::unique_ptr<Impl> impl(new Impl(this, unfilled...));
  m_records.push_back(static_cast<typename KindOf<Impl>::Read*>(impl.get()));
  impl->m_entry = m_number * 2 + 1;
  return *impl.release();
}

DirMetadataImpl& MetadataSession::NewDirMetadataImpl() { return NewImpl<DirMetadataImpl>(); }
ItemMetadataImpl& MetadataSession::NewItemMetadataImpl() { return NewImpl<ItemMetadataImpl>(); }
WorkAreaMetadataImpl& MetadataSession::NewWorkAreaMetadataImpl() {
  return NewImpl<WorkAreaMetadataImpl>();
}

DirMetadata& MetadataSession::NewDirMetadata() { return NewDirMetadataImpl(); }
ItemMetadata& MetadataSession::NewItemMetadata() { return NewItemMetadataImpl(); }
WorkAreaMetadata& MetadataSession::NewWorkAreaMetadata() { return NewWorkAreaMetadataImpl(); }
DirMetadataWrite& MetadataSession::NewDirMetadataWrite() { return NewDirMetadataImpl(); }
ItemMetadataWrite& MetadataSession::NewItemMetadataWrite() { return NewItemMetadataImpl(); }
WorkAreaMetadataWrite& MetadataSession::NewWorkAreaMetadataWrite() {
  return NewWorkAreaMetadataImpl();
}

void MetadataSession::ReserveRecords(std::size_t count) {
  m_records.reserve(m_records.size() + count);
}

template <class Impl>
Impl& MetadataSession::ReadNew(const char* path, bool asGiven, bool* movedFrom,
                               FileSystem::ScanEngine* engine) {
  // The read replaces the whole bag, so the record starts without the version a new record
  // holds, and gets it only when the read leaves the bag empty because it failed.
  Impl& impl = NewImpl<Impl>(MetadataBase::Unfilled{});
  try {
    // The record is the session's own, of a known kind: nothing needs asking.
    const bool moved = ReadRecord(path, static_cast<typename KindOf<Impl>::Read&>(impl), &impl,
                                  KindOf<Impl>::kClass, asGiven, engine);
    if (movedFrom != nullptr) *movedFrom = moved;
  } catch (...) {
    if (impl.GetCount() == 0) impl.SetNewVersion();
    throw;
  }
  return impl;
}

ItemMetadataImpl& MetadataSession::ReadNewItem(const char* path, bool asGiven, bool* movedFrom,
                                               FileSystem::ScanEngine* engine) {
  return ReadNew<ItemMetadataImpl>(path, asGiven, movedFrom, engine);
}

DirMetadataImpl& MetadataSession::ReadNewDir(const char* path, bool asGiven, bool* movedFrom,
                                             FileSystem::ScanEngine* engine) {
  return ReadNew<DirMetadataImpl>(path, asGiven, movedFrom, engine);
}

// ---------------------------------------------------------------------------------------------
// Finding
// ---------------------------------------------------------------------------------------------

template <class Face>
MetadataSession::Faces MetadataSession::EnteredFaces(const Face& face) const {
  // The exact type tells the kind; only then is the record's entry looked at.
  const std::type_info& type = typeid(face);
  Faces faces;
  if (type == typeid(ItemMetadataImpl)) {
    faces = FacesAs<ItemMetadataImpl, Faces>(face);
  } else if (type == typeid(DirMetadataImpl)) {
    faces = FacesAs<DirMetadataImpl, Faces>(face);
  } else if (type == typeid(WorkAreaMetadataImpl)) {
    faces = FacesAs<WorkAreaMetadataImpl, Faces>(face);
  } else {
    return Faces();
  }
  return faces.impl->m_entry / 2 == m_number ? faces : Faces();
}

template <class Face>
MetadataSession::Faces MetadataSession::OwnFaces(const Face& face) const {
  Faces faces = EnteredFaces(face);
  if (faces.impl == nullptr || faces.impl->m_entry % 2 == 0) ThrowUnknownTableKey();
  return faces;
}

MetadataBase& MetadataSession::GetImpl(const MetadataRecord& record) const {
  return *OwnFaces(record).impl;
}

MetadataBase& MetadataSession::GetImpl(const MetadataWrite& write) const {
  return *OwnFaces(write).impl;
}

// The record behind a writing part of one kind is a record of the same kind.
DirMetadata& MetadataSession::GetDirMetadata(DirMetadataWrite& write) {
  return static_cast<DirMetadata&>(*OwnFaces<MetadataWrite>(write).read);
}

ItemMetadata& MetadataSession::GetItemMetadata(ItemMetadataWrite& write) {
  return static_cast<ItemMetadata&>(*OwnFaces<MetadataWrite>(write).read);
}

WorkAreaMetadata& MetadataSession::GetWorkAreaMetadata(WorkAreaMetadataWrite& write) {
  return static_cast<WorkAreaMetadata&>(*OwnFaces<MetadataWrite>(write).read);
}

const char* MetadataSession::GetMetadataType(const MetadataWrite& write) const {
  const Faces faces = EnteredFaces(write);
  if (faces.impl == nullptr) {
    throw Utilities::InvalidArgumentException(MessageCodes::UNKNOWN_WRITE_TYPE);
  }
  return faces.typeName;
}

MetadataInput& MetadataSession::GetMetadataInput() { return *this; }

// ---------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------

void MetadataSession::FromString(const char* text, MetadataRecord& record) {
  m_propertiesSession->FromString(text, GetImpl(record));
}

char* MetadataSession::ToString(const MetadataRecord& record) const {
  return m_propertiesSession->ToString(GetImpl(record));
}

// ---------------------------------------------------------------------------------------------
// Release
// ---------------------------------------------------------------------------------------------

void MetadataSession::Detach(const MetadataWrite& write) {
  const Faces faces = OwnFaces(write);
  m_records.erase(std::find(m_records.begin(), m_records.end(), faces.read));
  // The type stays: GetMetadataType still answers for the detached write part.
  faces.impl->m_entry = m_number * 2;
  faces.impl->ClearMetadataSession();
}

}  // namespace Metadata
}  // namespace Velmontari
