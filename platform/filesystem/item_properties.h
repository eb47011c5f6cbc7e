// ItemProperties are what a provider shows of an element beside its record: comment, deletion
// type, issues, part and the permissions to give the file after download and after upload.
// An object made by a ProviderPropertiesSession belongs to that session; one made by
// FromDocument belongs to the caller. Deleting either kind (delete or Destroy) is safe: a
// session-owned object leaves its session's list when it goes.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_ITEM_PROPERTIES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_ITEM_PROPERTIES_H

#include <string>

#include "velmontari/platform/filesystem/provider_types.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Providers {

class ProviderPropertiesSession;

class VM_PLATFORM_API ItemProperties : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Providers::ItemProperties"
  // Names of the child elements PopulateDocument writes.
  static const char* const COMMENT_TAG;               // "comment"
  static const char* const DELETION_TYPE_TAG;         // "deletion-type"
  static const char* const ISSUES_TAG;                // "issues"
  static const char* const PART_TAG;                  // "part"
  static const char* const PERMS_AFTER_DOWNLOAD_TAG;  // "perms-after-download"
  static const char* const PERMS_AFTER_UPLOAD_TAG;    // "perms-after-upload"

  // Empty properties without a session (texts null, enumerations at their defaults).
  ItemProperties();
  ItemProperties(const ItemProperties& other);             // the copy has no session
  ItemProperties& operator=(const ItemProperties& other);  // copies values, keeps the session
  ~ItemProperties() override;

  // Texts: null when not set; the pointer stays with the object until the value changes.
  const char* GetComment() const;
  DeletionType GetDeletionType() const;
  const char* GetIssues() const;
  const char* GetPart() const;
  PermsType GetPermsAfterDownload() const;
  PermsType GetPermsAfterUpload() const;
  // Setters copy; a null text clears the value.
  void SetComment(const char* comment);
  void SetDeletionType(DeletionType type);
  void SetIssues(const char* issues);
  void SetPart(const char* part);
  void SetPermsAfterDownload(PermsType perms);
  void SetPermsAfterUpload(PermsType perms);

  const char* GetTypeName() const override;
  // One child element per text that is set (its text the value) and one per enumeration that
  // is not at its default (its number in decimal), in the order of the getters.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // A new object (owned by the caller) from what PopulateDocument wrote under node. An
  // enumeration that is not a known number raises VmException "QRXFSL0000301E".
  static ItemProperties* FromDocument(Utilities::VmDocument& document, int node);
  static Utilities::VmObject* FromDocumentAsObject(Utilities::VmDocument& document, int node);
  // Non-zero when all six values are equal (texts byte for byte, null equal only to null);
  // the integers are not used.
  static int Equals(const ItemProperties& a, const ItemProperties& b, int, int);
  // The dispatcher's form: 0 when either object is not ItemProperties.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);
  // Deletes properties, whoever made them (null is a no-op).
  static void Destroy(ItemProperties* properties);

 private:
  friend class ProviderPropertiesSession;

  struct Text {
    bool set = false;
    std::string value;
    const char* Get() const { return set ? value.c_str() : nullptr; }
    void Set(const char* text) {
      set = text != nullptr;
      value = text != nullptr ? text : "";
    }
    bool operator==(const Text& other) const { return set == other.set && value == other.value; }
  };

  ProviderPropertiesSession* m_session = nullptr;  // the owner, or null
  Text m_comment;
  DeletionType m_deletionType = DELETION_DEFAULT;
  Text m_issues;
  Text m_part;
  PermsType m_permsAfterDownload = PERMS_DEFAULT;
  PermsType m_permsAfterUpload = PERMS_DEFAULT;
};

}  // namespace Providers
}  // namespace Velmontari

#endif
