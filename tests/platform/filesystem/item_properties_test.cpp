/*
 * Checks the item properties value class: its form in a document, its equality and its ownership
 * by a session. Full() supplies an object with all the tested values set, and RoundTrip() writes
 * an object into a fresh document and reads a second one back. The distinction between an absent
 * text and an empty one runs through the tests.
 */
#include "velmontari/platform/filesystem/item_properties.h"

#include <gtest/gtest.h>

#include <memory>

#include "velmontari/platform/filesystem/provider_properties_session.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Providers {
namespace {

// Builds the filled sample. The comment holds a line break, angle brackets, an ampersand and
// quotes, which have special meaning in XML, and the part is deliberately empty instead of null.
ItemProperties Full() {
  ItemProperties p;
  p.SetComment("line one\nline <two> & \"three\"");
  p.SetDeletionType(DELETION_FROM_REPOSITORY);
  p.SetIssues("ISS-1 ISS-2");
  p.SetPart("");
  p.SetPermsAfterDownload(PERMS_READ_ONLY);
  p.SetPermsAfterUpload(PERMS_WRITABLE);
  return p;
}

// PopulateDocument writes below an element that must already exist, so one is added first. The
// result is a new object owned by the caller and outlives the local document.
std::unique_ptr<ItemProperties> RoundTrip(const ItemProperties& p) {
  Utilities::VmDocumentWrite document;
  int node =
      document.AddElement(Utilities::VmDocument::ROOT, Utilities::XmlUtilTags::PROPERTIES, nullptr);
  p.PopulateDocument(document, node);
  return std::unique_ptr<ItemProperties>(ItemProperties::FromDocument(document, node));
}

TEST(ItemPropertiesTest, DocumentRoundTripKeepsSetAndUnsetValues) {
  const ItemProperties empty;
  const ItemProperties full = Full();
  for (const ItemProperties* p : {&empty, &full}) {
    std::unique_ptr<ItemProperties> back = RoundTrip(*p);
    EXPECT_TRUE(ItemProperties::Equals(*p, *back, 0, 0));
  }
  std::unique_ptr<ItemProperties> back = RoundTrip(empty);
  // Values that were never set come back as null or as the default, not as empty text.
  EXPECT_EQ(back->GetComment(), nullptr);
  EXPECT_EQ(back->GetPart(), nullptr);
  EXPECT_EQ(back->GetPermsAfterUpload(), PERMS_DEFAULT);
  back = RoundTrip(full);
  EXPECT_STREQ(back->GetPart(), "");  // an empty text is not an absent one
  EXPECT_EQ(back->GetDeletionType(), DELETION_FROM_REPOSITORY);
  EXPECT_STREQ(back->GetTypeName(), "Velmontari::Providers::ItemProperties");
}

TEST(ItemPropertiesTest, UnknownEnumerationNumberIsRefused) {
  for (const char* tag :
       {ItemProperties::DELETION_TYPE_TAG, ItemProperties::PERMS_AFTER_DOWNLOAD_TAG,
        ItemProperties::PERMS_AFTER_UPLOAD_TAG}) {
    // Covers a number out of range, a negative one, no digits, digits followed by a letter, and
    // two digits that begin with 1.
    for (const char* text : {"9", "-1", "", "1x", "12"}) {
      SCOPED_TRACE(std::string(tag) + "=" + text);
      Utilities::VmDocumentWrite document;
      int node = document.AddElement(Utilities::VmDocument::ROOT, "p", nullptr);
      // The tested element is the only one in the document, so a refusal can come only from its
      // text.
      document.AddElement(node, tag, text);
      try {
        // The delete is reached only if reading wrongly succeeds, and then keeps the failing case
        // from leaking.
        delete ItemProperties::FromDocument(document, node);
        ADD_FAILURE() << "no exception";
      } catch (const Utilities::VmException& e) {
        EXPECT_STREQ(e.GetCode(), "QRXFSL0000301E");
      }
    }
  }
}

TEST(ItemPropertiesTest, EqualsComparesEveryValue) {
  using Change = void (*)(ItemProperties&);
  // Each function alters exactly one value of the sample, so an Equals that skips that value would
  // report equality. The issues entry differs only in letter case.
  const Change changes[] = {
      [](ItemProperties& p) { p.SetComment(nullptr); },
      [](ItemProperties& p) { p.SetDeletionType(DELETION_FROM_PROJECT); },
      [](ItemProperties& p) { p.SetIssues("iss-1 iss-2"); },
      [](ItemProperties& p) { p.SetPart(nullptr); },  // "" differs from absent
      [](ItemProperties& p) { p.SetPermsAfterDownload(PERMS_KEEP); },
      [](ItemProperties& p) { p.SetPermsAfterUpload(PERMS_DEFAULT); },
  };
  const ItemProperties full = Full();
  // Two separately built samples must be equal first; otherwise the inequalities below would prove
  // nothing.
  EXPECT_TRUE(ItemProperties::Equals(full, Full(), 0, 0));
  int index = 0;
  for (Change change : changes) {
    ItemProperties other = Full();
    change(other);
    EXPECT_FALSE(ItemProperties::Equals(full, other, 0, 0)) << index;
    // References to the base type select the overload that takes general objects, which must reach
    // the same answer.
    const Utilities::VmObject& a = full;
    const Utilities::VmObject& b = other;
    EXPECT_FALSE(ItemProperties::Equals(a, b, 0, 0)) << index;
    ++index;
  }
}

TEST(ItemPropertiesTest, SessionOwnsWhatItMakesAndDeletingEitherWayIsSafe) {
  // Declared outside the block so that it outlives the session.
  std::unique_ptr<ItemProperties> copy;
  {
    ProviderPropertiesSession session;
    ItemProperties* kept = session.NewItemProperties();
    ItemProperties* deleted = session.NewItemProperties();
    ItemProperties* destroyed = session.NewItemProperties();
    kept->SetComment("kept");
    EXPECT_EQ(session.GetOwnedCount(), 3u);
    // Plain delete and Destroy() must both take the object off the session's list: the count goes
    // from 3 to 1, and destroying null changes nothing.
    delete deleted;
    ItemProperties::Destroy(destroyed);
    ItemProperties::Destroy(nullptr);
    EXPECT_EQ(session.GetOwnedCount(), 1u);
    copy.reset(new ItemProperties(*kept));  // a copy is the caller's, not the session's
    EXPECT_EQ(session.GetOwnedCount(), 1u);
  }  // the session deletes kept; the sanitizer build catches a double or missed delete
  EXPECT_STREQ(copy->GetComment(), "kept");
}

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
