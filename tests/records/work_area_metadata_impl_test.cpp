/*
 * Checks how a work-area record stores typed properties as text under string keys and reads them
 * back. The fixture holds one session and one record, seen through a write and a read reference.
 * Text properties are driven by a table of member pointers, permissions by a table of stored texts
 * and results, and the sync-log flag by comparison with StrUtils, whose spelling it must share.
 * Values planted through SetCustomValue show what the getters make of texts that did not come from
 * a typed setter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/records/record_test_support.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Providers::PermsType;
using Testing::NewSession;
using Testing::Properties;
using Utilities::OwnedText;
using Utilities::StrUtils;

// The session is declared first because both references are initialised from it and refer to a
// record that it owns.
class WorkAreaMetadataTest : public ::testing::Test {
 protected:
  std::unique_ptr<MetadataOutput> m_session = NewSession();
  WorkAreaMetadataWrite& m_write = m_session->NewWorkAreaMetadataWrite();
  WorkAreaMetadata& m_read = m_session->GetWorkAreaMetadata(m_write);
};

// A text property: its key, its setter and its getter.
struct TextProperty {
  const char* key;
  void (WorkAreaMetadataWrite::*set)(const char*);
  const char* (WorkAreaMetadata::*get)() const;
};

TEST_F(WorkAreaMetadataTest, TextPropertiesAreStoredUnchangedUnderTheirKeys) {
  const std::vector<TextProperty> properties = {
      {"comment", &WorkAreaMetadataWrite::SetComment, &WorkAreaMetadata::GetComment},
      {"issues", &WorkAreaMetadataWrite::SetIssues, &WorkAreaMetadata::GetIssues},
      {"known-paths", &WorkAreaMetadataWrite::SetKnownPaths, &WorkAreaMetadata::GetKnownPaths},
      {"local-excl", &WorkAreaMetadataWrite::SetLocalExcl, &WorkAreaMetadata::GetLocalExcl},
      {"local-incl", &WorkAreaMetadataWrite::SetLocalIncl, &WorkAreaMetadata::GetLocalIncl},
      {"part", &WorkAreaMetadataWrite::SetPart, &WorkAreaMetadata::GetPart},
      {"project", &WorkAreaMetadataWrite::SetProject, &WorkAreaMetadata::GetProject},
      {"remote-excl", &WorkAreaMetadataWrite::SetRemoteExcl, &WorkAreaMetadata::GetRemoteExcl},
      {"remote-incl", &WorkAreaMetadataWrite::SetRemoteIncl, &WorkAreaMetadata::GetRemoteIncl},
      {"sync-log-folder", &WorkAreaMetadataWrite::SetSyncLogFolder,
       &WorkAreaMetadata::GetSyncLogFolder},
  };
  for (const TextProperty& p : properties) {
    SCOPED_TRACE(p.key);
    // From the second row on, the record still holds the previous row's key here, so null also
    // shows that this getter does not read that key.
    EXPECT_EQ((m_read.*p.get)(), nullptr);
    // An empty text, outer blanks, a line break and an equals sign must all be kept exactly, with
    // nothing trimmed, split or escaped.
    for (const char* value : {"", " *.o ; build/ ", "line\nbreak=x"}) {
      // This drops the version as well, which is why the expected map has a single pair.
      m_write.RemoveAllCustom();
      (m_write.*p.set)(value);
      EXPECT_STREQ((m_read.*p.get)(), value);
      EXPECT_EQ(Properties(m_read), (std::map<std::string, std::string>{{p.key, value}}));
    }
    m_write.SetCustomValue(p.key, "custom");
    EXPECT_STREQ((m_read.*p.get)(), "custom");
  }
}

TEST_F(WorkAreaMetadataTest, PermissionsFollowTheItemTables) {
  struct Case {
    PermsType given;
    const char* download;
    PermsType downloadBack;
    const char* upload;
    PermsType uploadBack;
  };
  // A permission need not come back as given. Keep is stored as 0 for a download and then reads as
  // the default, and writable fares the same for an upload.
  const std::vector<Case> cases = {
      {Providers::PERMS_DEFAULT, "0", Providers::PERMS_DEFAULT, "0", Providers::PERMS_DEFAULT},
      {Providers::PERMS_KEEP, "0", Providers::PERMS_DEFAULT, "keep", Providers::PERMS_KEEP},
      {Providers::PERMS_READ_ONLY, "read-only", Providers::PERMS_READ_ONLY, "read-only",
       Providers::PERMS_READ_ONLY},
      {Providers::PERMS_WRITABLE, "writable", Providers::PERMS_WRITABLE, "0",
       Providers::PERMS_DEFAULT},
  };
  // The keys are still absent at this point, which must read the same as a stored 0.
  EXPECT_EQ(m_read.GetPermsAfterDownload(), Providers::PERMS_DEFAULT);
  EXPECT_EQ(m_read.GetPermsAfterUpload(), Providers::PERMS_DEFAULT);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.given));
    m_write.SetPermsAfterDownload(c.given);
    m_write.SetPermsAfterUpload(c.given);
    EXPECT_STREQ(m_read.GetCustomValue("perms-after-download"), c.download);
    EXPECT_STREQ(m_read.GetCustomValue("perms-after-upload"), c.upload);
    EXPECT_EQ(m_read.GetPermsAfterDownload(), c.downloadBack);
    EXPECT_EQ(m_read.GetPermsAfterUpload(), c.uploadBack);
  }
}

TEST_F(WorkAreaMetadataTest, SyncLogFlagUsesTheUtilitiesSpelling) {
  EXPECT_FALSE(m_read.GetSyncLogEnabled());
  for (bool value : {true, false}) {
    m_write.SetSyncLogEnabled(value);
    // Taking the expected text from StrUtils keeps this test free of the spelling itself;
    // OwnedText releases the returned string.
    OwnedText spelling(StrUtils::ToString(value));
    EXPECT_STREQ(m_read.GetCustomValue("sync-log-enabled"), spelling.get());
    EXPECT_EQ(m_read.GetSyncLogEnabled(), value);
  }
  for (const char* text : {"", "0", "false", "yes", "1", "TRUE", "true"}) {
    SCOPED_TRACE(text);
    m_write.SetCustomValue("sync-log-enabled", text);
    // The getter must agree with FromStringToBool, whatever that makes of texts such as yes or 1,
    // with one exception: an empty text has to read as false regardless of its answer.
    EXPECT_EQ(m_read.GetSyncLogEnabled(), StrUtils::FromStringToBool(text) && *text != '\0');
  }
}

TEST_F(WorkAreaMetadataTest, DefaultNameIsTheFileSystemConstant) {
  EXPECT_EQ(WorkAreaMetadata::GetDefaultName(), MetadataUtils::WORKAREA_DEFNAME);
  EXPECT_STREQ(m_read.GetTypeName(), "Velmontari::Metadata::WorkAreaMetadata");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
