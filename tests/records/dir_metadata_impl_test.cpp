/*
 * Checks that a directory record keeps its moved path as plain text under the key moved-from,
 * written through the write reference and read through the read reference of one session record.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/records/record_test_support.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::NewSession;
using Testing::Properties;

TEST(DirMetadataTest, MovedPathIsATextUnderMovedFrom) {
  auto session = NewSession();
  DirMetadataWrite& write = session->NewDirMetadataWrite();
  DirMetadata& read = session->GetDirMetadata(write);
  EXPECT_EQ(read.GetMovedPath(), nullptr);
  EXPECT_STREQ(read.GetTypeName(), "Velmontari::Metadata::DirMetadata");
  // An empty path is stored as an empty value, so the key exists; a null return stands for an
  // absent key.
  write.SetMovedPath("");
  EXPECT_EQ(Properties(read),
            (std::map<std::string, std::string>{{"moved-from", ""}, {"version", "8.5"}}));
  write.SetCustomValue("moved-from", "src/old dir");
  EXPECT_STREQ(read.GetMovedPath(), "src/old dir");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
