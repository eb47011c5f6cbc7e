/*
 * Turns attribute names into codes and back through two maps filled from one constant row list,
 * and manages the count that keeps the shared table alive. The maps are complete when the
 * constructor returns and do not change afterwards, so lookups can read them without a lock. A
 * handle made from a raw pointer takes over a reference already counted, while a copied handle
 * counts its own; Release gives back one reference in either case.
 */
#include "velmontari/blob/attribute_table.h"

#include <cstring>
#include <string_view>

#include "velmontari/platform/collections/rw_thr_invalid_pointer.h"

namespace Velmontari {
namespace Metadata {

namespace {

struct Row {
  const char* name;
  int code;
};

// In the table's row order.
constexpr Row kRows[] = {
    {"CHECKSUM", RecordStore::CHECKSUM},
    {"FETCH_SIZE", RecordStore::FETCH_SIZE},
    {"FILE_VERSION", RecordStore::FILE_VERSION},
    {"IS_EXTRACTED", RecordStore::IS_EXTRACTED},
    {"IS_HEADERSUBST", RecordStore::IS_HEADERSUBST},
    {"IS_MODIFIED", RecordStore::IS_MODIFIED},
    {"ITEM_STATUS", RecordStore::ITEM_STATUS},
    {"ITEM_SPEC", RecordStore::ITEM_SPEC},
    {"MOD_TIME", RecordStore::MOD_TIME},
    {"MOVED_FROM", RecordStore::MOVED_FROM},
    {"REVISION_LIST", RecordStore::REVISION_LIST},
    {"UID", RecordStore::UID},
    {"DIFFTYPE", RecordStore::DIFFTYPE},
    {"IS_DIR", RecordStore::IS_DIR},
    {"REL_PATH", RecordStore::REL_PATH},
};

}  // namespace

// A new table counts the one handle it is made for.
MetadataAttributeTable::MetadataAttributeTable() : RWTCountingBody<RWMutexLock>(1) {
  for (const Row& row : kRows) {
    m_codes.emplace(row.name, row.code);
    m_names.emplace(row.code, std::make_pair(std::string(row.name), std::strlen(row.name)));
  }
}

int MetadataAttributeTable::CodeOf(const char* name) const {
  if (name == nullptr) return -1;
  auto found = m_codes.find(std::string_view(name));
  return found == m_codes.end() ? -1 : found->second;
}

// The returned text belongs to the table, so it is valid only while some handle keeps the table
// alive. For an unknown code, length is left untouched.
const char* MetadataAttributeTable::NameOf(int code, std::size_t* length) const {
  auto found = m_names.find(code);
  if (found == m_names.end()) return nullptr;
  if (length != nullptr) *length = found->second.second;
  return found->second.first.c_str();
}

MetadataAttributeTableHandle::MetadataAttributeTableHandle(MetadataAttributeTable* table) noexcept
    : m_table(table) {}

MetadataAttributeTableHandle::MetadataAttributeTableHandle(
    const MetadataAttributeTableHandle& other) noexcept
    : m_table(other.m_table) {
  if (m_table != nullptr) m_table->addReference();
}

MetadataAttributeTableHandle& MetadataAttributeTableHandle::operator=(
    const MetadataAttributeTableHandle& other) noexcept {
  MetadataAttributeTable* table = other.m_table;  // other may be this handle
  // Counting first keeps self-assignment sound: a lone handle goes 1, 2, 1 instead of reaching 0
  // and deleting the table it is about to store.
  if (table != nullptr) table->addReference();
  Release();
  m_table = table;
  return *this;
}

MetadataAttributeTableHandle::~MetadataAttributeTableHandle() { Release(); }

const MetadataAttributeTable& MetadataAttributeTableHandle::operator*() const {
  if (m_table == nullptr) throw RWTHRInvalidPointer();
  return *m_table;
}

void MetadataAttributeTableHandle::Release() noexcept {
  MetadataAttributeTable* table = m_table;
  // Nulled before the count drops, so the destructor after an explicit Release removes nothing
  // more.
  m_table = nullptr;
  if (table != nullptr && table->removeReference() == 0) delete table;
}

}  // namespace Metadata
}  // namespace Velmontari
