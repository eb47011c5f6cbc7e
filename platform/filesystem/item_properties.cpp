/*
 * Holds an item's optional texts and enumeration settings and converts them to document elements
 * and back. Only texts that are set and enumerations away from their default are written, and the
 * reader leaves a property as constructed when its element is missing. An object may be tied to a
 * session, which its destructor notifies; copying carries the values but not that tie.
 */
#include "velmontari/platform/filesystem/item_properties.h"

#include <cstdlib>
#include <memory>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/provider_properties_session.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Providers {

const char* const ItemProperties::TYPENAME = "Velmontari::Providers::ItemProperties";
// The tags are the stored format. Renaming one would make existing documents lose that property
// silently, since a missing element is no error.
const char* const ItemProperties::COMMENT_TAG = "comment";
const char* const ItemProperties::DELETION_TYPE_TAG = "deletion-type";
const char* const ItemProperties::ISSUES_TAG = "issues";
const char* const ItemProperties::PART_TAG = "part";
const char* const ItemProperties::PERMS_AFTER_DOWNLOAD_TAG = "perms-after-download";
const char* const ItemProperties::PERMS_AFTER_UPLOAD_TAG = "perms-after-upload";

namespace {

// The number of an enumeration element, 0..highest; raises the item-properties error else.
int EnumValue(const char* text, int highest) {
  // Accepts exactly one digit: with highest 2, "2" gives 2, while "3" and "02" raise the error.
  // The order of the tests matters: null is ruled out before reading, and text[1] is read only
  // once the first character is known to be a digit.
  if (text == nullptr || *text < '0' || *text > '9' || text[1] != '\0' || *text - '0' > highest) {
    throw Utilities::VmException(FileSystem::Codes::kBadItemProperties);
  }
  return *text - '0';
}

// Uses the first child with the tag and ignores further ones. The found flag separates a missing
// element from one without text.
const char* ChildText(Utilities::VmDocument& document, int node, const char* tag, bool& found) {
  std::unique_ptr<Utilities::ConstIterator<int>> children(document.FindChildren(node, tag));
  found = children->HasNext();
  if (!found) return nullptr;
  const char* text = document.GetValue(children->Next());
  // A present element never yields null, so an empty comment is read back as a set text. An empty
  // enumeration element fails in EnumValue instead.
  return text != nullptr ? text : "";
}

}  // namespace

ItemProperties::ItemProperties() = default;

// The copy starts without a session, so its destructor makes no Forget call.
ItemProperties::ItemProperties(const ItemProperties& other)
    : VmObject(other),
      m_session(nullptr),
      m_comment(other.m_comment),
      m_deletionType(other.m_deletionType),
      m_issues(other.m_issues),
      m_part(other.m_part),
      m_permsAfterDownload(other.m_permsAfterDownload),
      m_permsAfterUpload(other.m_permsAfterUpload) {}

// Leaves m_session alone: the target keeps its own session tie, whatever the source has.
ItemProperties& ItemProperties::operator=(const ItemProperties& other) {
  if (this != &other) {
    m_comment = other.m_comment;
    m_deletionType = other.m_deletionType;
    m_issues = other.m_issues;
    m_part = other.m_part;
    m_permsAfterDownload = other.m_permsAfterDownload;
    m_permsAfterUpload = other.m_permsAfterUpload;
  }
  return *this;
}

ItemProperties::~ItemProperties() {
  // The session must still exist here, or m_session must have been reset to null before the
  // session went away.
  if (m_session != nullptr) m_session->Forget(this);
}

const char* ItemProperties::GetComment() const { return m_comment.Get(); }
DeletionType ItemProperties::GetDeletionType() const { return m_deletionType; }
const char* ItemProperties::GetIssues() const { return m_issues.Get(); }
const char* ItemProperties::GetPart() const { return m_part.Get(); }
PermsType ItemProperties::GetPermsAfterDownload() const { return m_permsAfterDownload; }
PermsType ItemProperties::GetPermsAfterUpload() const { return m_permsAfterUpload; }
void ItemProperties::SetComment(const char* comment) { m_comment.Set(comment); }
// Stores the value as given; the range is checked only when a document is read.
void ItemProperties::SetDeletionType(DeletionType type) { m_deletionType = type; }
void ItemProperties::SetIssues(const char* issues) { m_issues.Set(issues); }
void ItemProperties::SetPart(const char* part) { m_part.Set(part); }
void ItemProperties::SetPermsAfterDownload(PermsType perms) { m_permsAfterDownload = perms; }
void ItemProperties::SetPermsAfterUpload(PermsType perms) { m_permsAfterUpload = perms; }

const char* ItemProperties::GetTypeName() const { return TYPENAME; }

void ItemProperties::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  // The returned string is a temporary that lives to the end of the calling statement, so its
  // c_str() stays valid throughout AddElement.
  auto number = [](int value) { return std::to_string(value); };
  // The set flag decides, not the content, so a comment set to an empty text still gets an
  // element.
  if (m_comment.set) document.AddElement(node, COMMENT_TAG, m_comment.value.c_str());
  if (m_deletionType != DELETION_DEFAULT) {
    document.AddElement(node, DELETION_TYPE_TAG, number(m_deletionType).c_str());
  }
  if (m_issues.set) document.AddElement(node, ISSUES_TAG, m_issues.value.c_str());
  if (m_part.set) document.AddElement(node, PART_TAG, m_part.value.c_str());
  if (m_permsAfterDownload != PERMS_DEFAULT) {
    document.AddElement(node, PERMS_AFTER_DOWNLOAD_TAG, number(m_permsAfterDownload).c_str());
  }
  if (m_permsAfterUpload != PERMS_DEFAULT) {
    document.AddElement(node, PERMS_AFTER_UPLOAD_TAG, number(m_permsAfterUpload).c_str());
  }
}

ItemProperties* ItemProperties::FromDocument(Utilities::VmDocument& document, int node) {
  // Frees the partly filled object if EnumValue throws; release() at the end passes ownership to
  // the caller.
  std::unique_ptr<ItemProperties> properties(new ItemProperties());
  bool found = false;
  const char* text = ChildText(document, node, COMMENT_TAG, found);
  if (found) properties->SetComment(text);
  text = ChildText(document, node, DELETION_TYPE_TAG, found);
  if (found) {
    // The second argument is the highest number accepted. An enumerator added above it could be
    // written but not read back until this bound is raised.
    properties->SetDeletionType(
        static_cast<DeletionType>(EnumValue(text, DELETION_FROM_REPOSITORY)));
  }
  text = ChildText(document, node, ISSUES_TAG, found);
  if (found) properties->SetIssues(text);
  text = ChildText(document, node, PART_TAG, found);
  if (found) properties->SetPart(text);
  text = ChildText(document, node, PERMS_AFTER_DOWNLOAD_TAG, found);
  if (found)
    properties->SetPermsAfterDownload(static_cast<PermsType>(EnumValue(text, PERMS_WRITABLE)));
  text = ChildText(document, node, PERMS_AFTER_UPLOAD_TAG, found);
  if (found)
    properties->SetPermsAfterUpload(static_cast<PermsType>(EnumValue(text, PERMS_WRITABLE)));
  return properties.release();
}

// Gives FromDocument the return type that the type registration table takes.
Utilities::VmObject* ItemProperties::FromDocumentAsObject(Utilities::VmDocument& document,
                                                          int node) {
  return FromDocument(document, node);
}

// Returns 1 when all six values match and 0 otherwise. The session tie does not count, and the two
// numbers are ignored.
int ItemProperties::Equals(const ItemProperties& a, const ItemProperties& b, int, int) {
  return a.m_comment == b.m_comment && a.m_deletionType == b.m_deletionType &&
                 a.m_issues == b.m_issues && a.m_part == b.m_part &&
                 a.m_permsAfterDownload == b.m_permsAfterDownload &&
                 a.m_permsAfterUpload == b.m_permsAfterUpload
             ? 1
             : 0;
}

int ItemProperties::Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int x,
                           int y) {
  // Casting pointers gives null for another class instead of throwing, so mixed types compare as
  // 0. With both casts done, the call picks the typed overload and does not recurse.
  const auto* pa = dynamic_cast<const ItemProperties*>(&a);
  const auto* pb = dynamic_cast<const ItemProperties*>(&b);
  return pa != nullptr && pb != nullptr ? Equals(*pa, *pb, x, y) : 0;
}

// Matches the new in FromDocument; null is allowed and does nothing.
void ItemProperties::Destroy(ItemProperties* properties) { delete properties; }

}  // namespace Providers
}  // namespace Velmontari
