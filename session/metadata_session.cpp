#include "velmontari/session/metadata_session.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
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

}  // namespace

bool MetadataSession::OnRecordStoreHost() {
  return UniPlatform::GetHost() == UniPlatform::UP_OS390;
}

const char* const MetadataInput::TYPENAME = "Velmontari::Metadata::MetadataInput";

MetadataInput::~MetadataInput() = default;
MetadataOutput::~MetadataOutput() = default;

MetadataSession::MetadataSession()
    : m_recordStore(nullptr),
      m_propertiesSession(new FileSystem::PropertiesSession()),
      m_recordImpls(new KeyedTable<MetadataRecord, MetadataBase>()),
      m_writes(new std::unordered_map<const MetadataWrite*, WriteEntry>()) {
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
  // The tables never own records; they go first.
  m_writes.reset();
  m_recordImpls.reset();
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

void MetadataSession::Enter(MetadataBase* impl, MetadataRecord* read, MetadataWrite* write,
                            const char* typeName) {
  std::unique_ptr<MetadataRecord> owned(read);
  m_records.push_back(read);
  try {
    m_recordImpls->Put(read, impl);
    (*m_writes)[write] = WriteEntry{impl, read, typeName};
  } catch (...) {
    m_records.pop_back();
    m_recordImpls->Erase(read);
    m_writes->erase(write);
    throw;
  }
  owned.release();
}

DirMetadataImpl& MetadataSession::NewDirMetadataImpl() {
  auto* impl = new DirMetadataImpl(this);
  Enter(impl, static_cast<DirMetadata*>(impl), static_cast<DirMetadataWrite*>(impl),
        DirMetadata::TYPENAME);
  return *impl;
}

ItemMetadataImpl& MetadataSession::NewItemMetadataImpl() {
  auto* impl = new ItemMetadataImpl(this);
  Enter(impl, static_cast<ItemMetadata*>(impl), static_cast<ItemMetadataWrite*>(impl),
        ItemMetadata::TYPENAME);
  return *impl;
}

WorkAreaMetadataImpl& MetadataSession::NewWorkAreaMetadataImpl() {
  auto* impl = new WorkAreaMetadataImpl(this);
  Enter(impl, static_cast<WorkAreaMetadata*>(impl), static_cast<WorkAreaMetadataWrite*>(impl),
        WorkAreaMetadata::TYPENAME);
  return *impl;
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
  m_recordImpls->Reserve(m_recordImpls->Size() + count);
  m_writes->reserve(m_writes->size() + count);
}

// ---------------------------------------------------------------------------------------------
// Finding
// ---------------------------------------------------------------------------------------------

MetadataBase& MetadataSession::GetImpl(const MetadataRecord& record) const {
  return *m_recordImpls->Get(&record);
}

const MetadataSession::WriteEntry& MetadataSession::EntryOf(const MetadataWrite& write) const {
  auto found = m_writes->find(&write);
  if (found == m_writes->end() || found->second.read == nullptr) ThrowUnknownTableKey();
  return found->second;
}

MetadataBase& MetadataSession::GetImpl(const MetadataWrite& write) const {
  return *EntryOf(write).impl;
}

// The record behind a writing part of one kind is a record of the same kind.
DirMetadata& MetadataSession::GetDirMetadata(DirMetadataWrite& write) {
  return static_cast<DirMetadata&>(*EntryOf(write).read);
}

ItemMetadata& MetadataSession::GetItemMetadata(ItemMetadataWrite& write) {
  return static_cast<ItemMetadata&>(*EntryOf(write).read);
}

WorkAreaMetadata& MetadataSession::GetWorkAreaMetadata(WorkAreaMetadataWrite& write) {
  return static_cast<WorkAreaMetadata&>(*EntryOf(write).read);
}

const char* MetadataSession::GetMetadataType(const MetadataWrite& write) const {
  auto found = m_writes->find(&write);
  if (found == m_writes->end()) {
    throw Utilities::InvalidArgumentException(MessageCodes::UNKNOWN_WRITE_TYPE);
  }
  return found->second.typeName;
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
  auto found = m_writes->find(&write);
  if (found == m_writes->end() || found->second.read == nullptr) ThrowUnknownTableKey();
  WriteEntry& entry = found->second;
  MetadataRecord* read = entry.read;
  MetadataBase* impl = entry.impl;
  m_records.erase(std::find(m_records.begin(), m_records.end(), read));
  m_recordImpls->Erase(read);
  // The type stays: GetMetadataType still answers for the detached write part.
  entry.impl = nullptr;
  entry.read = nullptr;
  impl->ClearMetadataSession();
}

}  // namespace Metadata
}  // namespace Velmontari
