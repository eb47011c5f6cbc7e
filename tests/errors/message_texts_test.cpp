/*
 * Checks the link from message codes to their texts, and from there to what exceptions report. The
 * first test walks the catalogue and looks up each code; the second builds exceptions with and
 * without values and compares what() with the full expected line. DescribeException is asked about
 * the same exceptions, to show which of them the catalogue can describe.
 */
#include "velmontari/errors/message_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/local_view_codes.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::InvalidArgumentException;
using Utilities::VmException;

TEST(MessageTextsTest, EveryCodeOfTheCatalogueHasItsText) {
  for (const char* code : MessageCodes::ALL) {
    SCOPED_TRACE(code);
    const char* text = MessageCodes::TextOf(code);
    // Must stop the test on null, as building a std::string from a null pointer is undefined.
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 10u);
  }
  // Coded messages keep the format they are sent with.
  EXPECT_STREQ(MessageCodes::TextOf(MessageCodes::STORE_OPEN_FAILED_INFO),
               MessageCodes::STORE_OPEN_FAILED_INFO_TEXT);
  // A code outside the catalogue and a null code both give null rather than an exception, so
  // callers have to check the result.
  EXPECT_EQ(MessageCodes::TextOf("QRXMDT0000000E"), nullptr);
  EXPECT_EQ(MessageCodes::TextOf(nullptr), nullptr);
}

// what() of every exception the library raises is its code followed by its text, values
// filled in; codes no catalogue knows keep the type name.
TEST(MessageTextsTest, WhatGivesTheCodeAndTheTextWithValues) {
  struct Case {
    const char* name;
    // A reference keeps the derived object whole; a VmException held by value would lose the path
    // and the type. The exceptions must therefore outlive the table.
    const VmException& exception;
    std::string what;
  };
  const MetadataException storeFailed(MessageCodes::STORE_OPEN_FAILED);
  const NoMetadataException missing(MessageCodes::READ_NO_FILE, "/w/.vmeta/a b.c.vmi");
  // The path may be null in both of the next two cases: the first text has no place for it, while
  // the second prints it as "(null)".
  const NoMetadataException missingNoPath(MessageCodes::FOLDER_NO_ITEM_METADATA, nullptr);
  const NoMetadataException storeMissing(MessageCodes::STORE_DELETE_NO_RECORD, nullptr);
  const InvalidArgumentException emptyPath(MessageCodes::READ_EMPTY_PATH);
  const VmException fileSystem(FileSystem::Codes::kDeleteFailed, std::string("cannot delete x"));
  const InvalidArgumentException unknown("QRXUTL0000999E");
  const Case cases[] = {
      {"metadata", storeFailed, "QRXMDT6900908E The record store could not be opened."},
      {"path", missing, "QRXMDT6900096E There is no record file \"/w/.vmeta/a b.c.vmi\"."},
      {"no path needed", missingNoPath,
       "QRXMDT6900346E The entry has no local state, so it has no item record."},
      {"null path", storeMissing,
       "QRXMDT6901025E The record store has no record \"(null)\" to delete."},
      {"utilities class", emptyPath, "QRXMDT6900069E The path of the record to read is empty."},
      {"file system", fileSystem, "QRXFSL0000507E The file cannot be deleted: cannot delete x"},
      {"unknown", unknown, "QRXUTL0000999E Velmontari::Utilities::InvalidArgumentException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exception.what(), c.what);
    std::string text;
    // DescribeException must refuse the last two rows. For the file system code what() still gives
    // a text, so that text does not come from this catalogue; the unknown code falls back to the
    // type name.
    EXPECT_EQ(MessageCodes::DescribeException(c.exception, text),
              std::string(c.name) != "unknown" && std::string(c.name) != "file system");
  }
  // A copy and a clone describe themselves the same way.
  NoMetadataException copy(missing);
  EXPECT_STREQ(copy.what(), missing.what());
  std::unique_ptr<VmException> clone(missing.Clone());
  EXPECT_STREQ(clone->what(), missing.what());
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
