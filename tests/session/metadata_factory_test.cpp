#include "velmontari/session/metadata_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "velmontari/blob/metablob.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/item_metadata.h"

using Velmontari::Metadata::ItemMetadata;
using Velmontari::Metadata::MetadataBlob;
using Velmontari::Metadata::MetadataFactory;

namespace {

TEST(MetadataFactoryBlobTest, BlobBecomesAStandaloneItemRecord) {
  MetadataBlob blob;
  blob.SetChecksum("0123456789abcdef0123456789abcdef");
  blob.SetIsExtracted(1);
  blob.SetFetchSize((std::int64_t{5} << 30) + 1);
  blob.SetFileVersion(3);
  blob.SetIsHeaderSubstitutionOn(1);
  blob.SetSpec("/proj/a.c");
  blob.SetModTime(1700000000);
  blob.SetMovedFrom("old/a.c");
  blob.SetStatus("ok");
  blob.SetUid(42);
  blob.SetRevisionList("1.1");
  blob.SetRelPath("src/a.c");
  blob.SetChangeType(2);

  std::unique_ptr<ItemMetadata> item(MetadataFactory::FromMetadataBlobToItemMetadata(blob));
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->GetChecksum(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(item->GetExtracted());
  EXPECT_EQ(item->GetFetchSize(), (std::int64_t{5} << 30) + 1);
  EXPECT_EQ(item->GetFileVersion(), 3);
  EXPECT_TRUE(item->GetHeaderSubst());
  EXPECT_STREQ(item->GetItemSpec(), "/proj/a.c");
  EXPECT_EQ(item->GetModTime(), 1700000000L);
  EXPECT_STREQ(item->GetMovedPath(), "old/a.c");
  EXPECT_STREQ(item->GetItemStatus(), "ok");
  EXPECT_EQ(item->GetItemUid(), 42);
  EXPECT_STREQ(item->GetVersion(), "8.5");
  EXPECT_EQ(item->GetRevisionList(), nullptr);
  EXPECT_EQ(item->GetComment(), nullptr);
  // No session: its text form is refused.
  try {
    (void)item->AsString();
    FAIL() << "no exception";
  } catch (const Velmontari::Utilities::VmException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXMDT6900463E");
  }
}

TEST(MetadataFactoryBlobTest, FlagsAreTrueOnlyForOne) {
  for (int value : {2, -1, 0, 1}) {
    MetadataBlob blob;
    blob.SetIsExtracted(value);
    blob.SetIsHeaderSubstitutionOn(value);
    std::unique_ptr<ItemMetadata> item(MetadataFactory::FromMetadataBlobToItemMetadata(blob));
    EXPECT_EQ(item->GetExtracted(), value == 1) << value;
    EXPECT_EQ(item->GetHeaderSubst(), value == 1) << value;
  }
}

}  // namespace
