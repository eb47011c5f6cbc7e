/*
 * Pins down how an item record turns typed properties into text under string keys and back. The
 * fixture gives each test a fresh session and one record seen through two references: setters go
 * through the write reference, and results are read as typed values or as the whole key-value map.
 * The two directions are also tested apart, with raw texts planted through SetCustomValue so that
 * the getters meet values no setter produces. Further tests cover defaults, keys shared by custom
 * and typed access, in-place hex decoding and the type name.
 */
#include "velmontari/records/item_metadata_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/records/record_test_support.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Providers::DeletionType;
using Providers::PermsType;
using Testing::NewSession;
using Testing::Properties;

// Members are initialised in declaration order, so the session must stay first: both references
// are obtained from it and refer to a record that it owns.
class ItemMetadataTest : public ::testing::Test {
 protected:
  std::unique_ptr<MetadataOutput> m_session = NewSession();
  ItemMetadataWrite& m_write = m_session->NewItemMetadataWrite();
  ItemMetadata& m_read = m_session->GetItemMetadata(m_write);
};

// One setter call and the text it must leave under its key.
struct StoreCase {
  const char* name;
  std::function<void(ItemMetadataWrite&)> set;
  const char* key;
  const char* stored;
};

TEST_F(ItemMetadataTest, EverySetterStoresItsTextUnderItsKey) {
  // 5 * 2^30 is 5368709120, which does not fit in 32 bits, so a narrowing on the way to the text
  // would change the stored digits.
  const int64_t fiveGiB = int64_t{5} << 30;
  // The permission tables differ by direction: a download stores writable but turns keep into 0,
  // while an upload stores keep but turns writable into 0. The default download permission and the
  // out-of-range values, 9 for the deletion type and -4 for the upload, are stored as 0 too.
  const std::vector<StoreCase> cases = {
      {"checksum", [](ItemMetadataWrite& w) { w.SetChecksum("d41d8cd98f00b204e9800998ecf8427e"); },
       "checksum", "d41d8cd98f00b204e9800998ecf8427e"},
      {"comment", [](ItemMetadataWrite& w) { w.SetComment(" two words "); }, "comment",
       " two words "},
      {"deletion project",
       [](ItemMetadataWrite& w) { w.SetDeletionType(Providers::DELETION_FROM_PROJECT); },
       "deletion-type", "from-project"},
      {"deletion repository",
       [](ItemMetadataWrite& w) { w.SetDeletionType(Providers::DELETION_FROM_REPOSITORY); },
       "deletion-type", "from-repository"},
      {"deletion default",
       [](ItemMetadataWrite& w) { w.SetDeletionType(Providers::DELETION_DEFAULT); },
       "deletion-type", "0"},
      {"deletion out of range",
       [](ItemMetadataWrite& w) { w.SetDeletionType(static_cast<DeletionType>(9)); },
       "deletion-type", "0"},
      {"extracted", [](ItemMetadataWrite& w) { w.SetExtracted(true); }, "is-extracted", "1"},
      {"not extracted", [](ItemMetadataWrite& w) { w.SetExtracted(false); }, "is-extracted", "0"},
      {"fetch size 5 GiB", [=](ItemMetadataWrite& w) { w.SetFetchSize(fiveGiB); }, "fetch-size",
       "5368709120"},
      {"fetch size -1", [](ItemMetadataWrite& w) { w.SetFetchSize(-1); }, "fetch-size", "-1"},
      {"fetch size max", [](ItemMetadataWrite& w) { w.SetFetchSize(INT64_MAX); }, "fetch-size",
       "9223372036854775807"},
      {"fetch size min", [](ItemMetadataWrite& w) { w.SetFetchSize(INT64_MIN); }, "fetch-size",
       "-9223372036854775808"},
      {"file version", [](ItemMetadataWrite& w) { w.SetFileVersion(-2147483647 - 1); },
       "file-version", "-2147483648"},
      {"header subst", [](ItemMetadataWrite& w) { w.SetHeaderSubst(true); }, "is-headersubst", "1"},
      {"no header subst", [](ItemMetadataWrite& w) { w.SetHeaderSubst(false); }, "is-headersubst",
       "0"},
      {"issues", [](ItemMetadataWrite& w) { w.SetIssues("BUG-1,BUG-2"); }, "issues", "BUG-1,BUG-2"},
      {"item spec empty", [](ItemMetadataWrite& w) { w.SetItemSpec(""); }, "item-spec", ""},
      {"item spec", [](ItemMetadataWrite& w) { w.SetItemSpec("2f612e63"); }, "item-spec",
       "2f612e63"},
      {"mod time zero", [](ItemMetadataWrite& w) { w.SetModTime(0); }, "mtime", "0"},
      {"mod time", [](ItemMetadataWrite& w) { w.SetModTime(2147483647L); }, "mtime", "2147483647"},
      {"moved path", [](ItemMetadataWrite& w) { w.SetMovedPath("old dir/a b.c"); }, "moved-from",
       "old dir/a b.c"},
      {"item status", [](ItemMetadataWrite& w) { w.SetItemStatus("4d"); }, "item-status", "4d"},
      {"item uid", [](ItemMetadataWrite& w) { w.SetItemUid(2147483647); }, "item-uid",
       "2147483647"},
      {"download read-only",
       [](ItemMetadataWrite& w) { w.SetPermsAfterDownload(Providers::PERMS_READ_ONLY); },
       "perms-after-download", "read-only"},
      {"download writable",
       [](ItemMetadataWrite& w) { w.SetPermsAfterDownload(Providers::PERMS_WRITABLE); },
       "perms-after-download", "writable"},
      {"download keep",
       [](ItemMetadataWrite& w) { w.SetPermsAfterDownload(Providers::PERMS_KEEP); },
       "perms-after-download", "0"},
      {"download default",
       [](ItemMetadataWrite& w) { w.SetPermsAfterDownload(Providers::PERMS_DEFAULT); },
       "perms-after-download", "0"},
      {"upload keep", [](ItemMetadataWrite& w) { w.SetPermsAfterUpload(Providers::PERMS_KEEP); },
       "perms-after-upload", "keep"},
      {"upload read-only",
       [](ItemMetadataWrite& w) { w.SetPermsAfterUpload(Providers::PERMS_READ_ONLY); },
       "perms-after-upload", "read-only"},
      {"upload writable",
       [](ItemMetadataWrite& w) { w.SetPermsAfterUpload(Providers::PERMS_WRITABLE); },
       "perms-after-upload", "0"},
      {"upload out of range",
       [](ItemMetadataWrite& w) { w.SetPermsAfterUpload(static_cast<PermsType>(-4)); },
       "perms-after-upload", "0"},
      {"revision list", [](ItemMetadataWrite& w) { w.SetRevisionList("1.1;1.2"); }, "revision-list",
       "1.1;1.2"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the record removes the version key as well, so the map compared below must hold
    // exactly the pair written by this case; a setter that touched a second key would fail.
    m_write.RemoveAllCustom();
    c.set(m_write);
    EXPECT_EQ(Properties(m_read), (std::map<std::string, std::string>{{c.key, c.stored}}));
  }
}

TEST_F(ItemMetadataTest, NumbersComeBackUnchanged) {
  // The sizes straddle the 32-bit boundary: 2^31 is one past the largest 32-bit int, and 2^32 + 7
  // would come back as 7 if the upper half were lost.
  for (int64_t size : {int64_t{0}, int64_t{-1}, int64_t{1} << 31, (int64_t{1} << 32) + 7,
                       int64_t{5} << 30, INT64_MAX, INT64_MIN}) {
    m_write.SetFetchSize(size);
    EXPECT_EQ(m_read.GetFetchSize(), size);
  }
  // The smallest int is spelled -2147483647 - 1 because the literal 2147483648 does not fit in a
  // 32-bit int and would take a wider type before being negated.
  for (int value : {0, 1, -1, 2147483647, -2147483647 - 1}) {
    m_write.SetFileVersion(value);
    m_write.SetItemUid(value);
    m_write.SetModTime(value);
    EXPECT_EQ(m_read.GetFileVersion(), value);
    EXPECT_EQ(m_read.GetItemUid(), value);
    EXPECT_EQ(m_read.GetModTime(), value);
  }
}

TEST_F(ItemMetadataTest, StoredTextsReadAsTheTablesSay) {
  // One raw text and what the typed getters must make of it; flag is the expected result for both
  // boolean properties.
  struct ReadCase {
    const char* text;  // null: key absent
    DeletionType deletion;
    PermsType download;
    PermsType upload;
    bool flag;
  };
  // Matching is exact: READ-ONLY, true and a 1 followed by a blank all fall back to the defaults,
  // and of these texts only 1 sets the flags. Upload does not know writable and download does not
  // know keep, so those words give the default even though they name a permission in the other
  // direction.
  const std::vector<ReadCase> cases = {
      {nullptr, Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT,
       false},
      {"", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT, false},
      {"0", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT, false},
      {"1", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT, true},
      {"from-project", Providers::DELETION_FROM_PROJECT, Providers::PERMS_DEFAULT,
       Providers::PERMS_DEFAULT, false},
      {"from-repository", Providers::DELETION_FROM_REPOSITORY, Providers::PERMS_DEFAULT,
       Providers::PERMS_DEFAULT, false},
      {"read-only", Providers::DELETION_DEFAULT, Providers::PERMS_READ_ONLY,
       Providers::PERMS_READ_ONLY, false},
      {"writable", Providers::DELETION_DEFAULT, Providers::PERMS_WRITABLE, Providers::PERMS_DEFAULT,
       false},
      {"keep", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_KEEP, false},
      {"READ-ONLY", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT,
       false},
      {"true", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT,
       false},
      {"1 ", Providers::DELETION_DEFAULT, Providers::PERMS_DEFAULT, Providers::PERMS_DEFAULT,
       false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    // Emptying first makes the null case a truly absent key wherever it stands in the table; the
    // other cases overwrite all five keys anyway.
    m_write.RemoveAllCustom();
    if (c.text != nullptr) {
      // The same text goes under all five keys, even where it makes no sense, so a row also checks
      // that one table's words are refused by another: from-project under a permission key reads
      // as the default.
      for (const char* key : {"deletion-type", "perms-after-download", "perms-after-upload",
                              "is-extracted", "is-headersubst"}) {
        m_write.SetCustomValue(key, c.text);
      }
    }
    EXPECT_EQ(m_read.GetDeletionType(), c.deletion);
    EXPECT_EQ(m_read.GetPermsAfterDownload(), c.download);
    EXPECT_EQ(m_read.GetPermsAfterUpload(), c.upload);
    EXPECT_EQ(m_read.GetExtracted(), c.flag);
    EXPECT_EQ(m_read.GetHeaderSubst(), c.flag);
  }
}

TEST_F(ItemMetadataTest, MalformedNumbersReadAsZero) {
  // The whole text must be a number or the result is 0: 12x does not give 12, and a leading or
  // trailing blank, a hex or exponent form and a lone sign are refused too. A caller therefore
  // cannot tell a malformed number from a stored 0.
  for (const char* text : {"", "12x", " 5", "5 ", "0x10", "1e3", "-", "+"}) {
    SCOPED_TRACE(text);
    for (const char* key : {"file-version", "item-uid", "mtime"}) m_write.SetCustomValue(key, text);
    EXPECT_EQ(m_read.GetFileVersion(), 0);
    EXPECT_EQ(m_read.GetItemUid(), 0);
    EXPECT_EQ(m_read.GetModTime(), 0);
  }
  // Out of the 32-bit range of the integer properties.
  for (const char* text : {"2147483648", "-2147483649", "99999999999"}) {
    SCOPED_TRACE(text);
    // Out-of-range text gives 0 and is neither wrapped nor clamped: 2147483648 would wrap to the
    // smallest int, and 99999999999 would clamp to the largest.
    m_write.SetCustomValue("file-version", text);
    m_write.SetCustomValue("item-uid", text);
    EXPECT_EQ(m_read.GetFileVersion(), 0);
    EXPECT_EQ(m_read.GetItemUid(), 0);
  }
  // The fetch size has 64-bit limits, so 9223372036854775808, one above INT64_MAX, must give 0.
  // The texts 5GiB and 1.5 give 0 as well, not their leading digits 5 and 1.
  for (const char* text : {"", "5GiB", "9223372036854775808", "-9223372036854775809", "1.5"}) {
    SCOPED_TRACE(text);
    m_write.SetCustomValue("fetch-size", text);
    EXPECT_EQ(m_read.GetFetchSize(), 0);
  }
}

TEST_F(ItemMetadataTest, NewAndEmptiedRecordsGiveDefaults) {
  EXPECT_EQ(Properties(m_read), (std::map<std::string, std::string>{{"version", "8.5"}}));
  // The first pass sees the new record, which holds the version alone. It ends by filling and
  // emptying the record, so the second pass sees one that has lost the version too. The typed
  // defaults must be the same in both.
  for (int emptied = 0; emptied < 2; ++emptied) {
    SCOPED_TRACE(emptied ? "after RemoveAllCustom" : "new");
    EXPECT_EQ(m_read.GetFileVersion(), 0);
    EXPECT_EQ(m_read.GetItemUid(), 0);
    EXPECT_EQ(m_read.GetModTime(), 0);
    EXPECT_EQ(m_read.GetFetchSize(), 0);
    EXPECT_FALSE(m_read.GetExtracted());
    EXPECT_FALSE(m_read.GetHeaderSubst());
    EXPECT_EQ(m_read.GetDeletionType(), Providers::DELETION_DEFAULT);
    EXPECT_EQ(m_read.GetPermsAfterDownload(), Providers::PERMS_DEFAULT);
    EXPECT_EQ(m_read.GetPermsAfterUpload(), Providers::PERMS_DEFAULT);
    // A missing text reads as null and not as an empty string, so it can be told apart from a key
    // stored with an empty value.
    for (const char* text :
         {m_read.GetChecksum(), m_read.GetComment(), m_read.GetIssues(), m_read.GetItemSpec(),
          m_read.GetMovedPath(), m_read.GetItemStatus(), m_read.GetRevisionList()}) {
      EXPECT_EQ(text, nullptr);
    }
    m_write.SetItemSpec("x");
    m_write.SetFetchSize(7);
    m_write.SetExtracted(true);
    m_write.RemoveAllCustom();
  }
  // RemoveAllCustom also drops the version, although no setter in this test wrote it.
  EXPECT_EQ(m_read.GetVersion(), nullptr);
  EXPECT_TRUE(Properties(m_read).empty());
}

TEST_F(ItemMetadataTest, CustomKeysAreTheStandardKeysToo) {
  // Typed and custom access share one store: a value written through either is seen through the
  // other, and the last write to a key wins.
  m_write.SetCustomValue("item-spec", "custom spec");
  EXPECT_STREQ(m_read.GetItemSpec(), "custom spec");
  m_write.SetItemSpec("typed spec");
  EXPECT_STREQ(m_read.GetCustomValue("item-spec"), "typed spec");
  EXPECT_STREQ(m_read.GetCustomValue("version"), m_read.GetVersion());
  m_write.SetVersion("9.0");
  EXPECT_STREQ(m_read.GetVersion(), "9.0");
  // This key has no typed property; it must survive the removal of a different key.
  m_write.SetCustomValue("x-local", "kept");
  m_write.RemoveCustom("item-spec");
  // Removing an absent key has no effect and raises no error.
  m_write.RemoveCustom("never-there");
  EXPECT_EQ(m_read.GetItemSpec(), nullptr);
  EXPECT_EQ(Properties(m_read),
            (std::map<std::string, std::string>{{"version", "9.0"}, {"x-local", "kept"}}));
}

// Decoding the item-spec and item-status values where they lie leaves the record that setting the
// decoded texts leaves; a text that is not hex, an empty one and an absent one stay as they are,
// and the other keys are untouched.
TEST_F(ItemMetadataTest, SpecAndStatusDecodeInPlaceAsSettingTheDecodedTexts) {
  struct Case {
    const char* spec;    // null: absent
    const char* status;  // null: absent
    const char* decodedSpec;
    const char* decodedStatus;
  };
  // Hex digits pair up into bytes, in either case: 2F 61 2f 62 gives /a/b, and 4f 4b gives OK. A
  // bad digit or an odd length leaves the whole text alone, so 61zz and 616 are kept. So is 0061,
  // although its digits are hex: a decoded 00 byte would end a C string at its start. The last row
  // shows that the status is decoded even when the spec is not.
  const Case cases[] = {
      {"2f612f62", "4f4b", "/a/b", "OK"},
      {"2F612f62", nullptr, "/a/b", nullptr},
      {nullptr, "4f4b", nullptr, "OK"},
      {"61zz", "0061", "61zz", "0061"},
      {"616", "", "616", ""},
      {"not hex", "4f4b4f4b4f4b4f4b4f4b4f4b4f4b4f4b", "not hex", "OKOKOKOKOKOKOKOK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spec ? c.spec : "<absent>") + " " +
                 (c.status ? c.status : "<absent>"));
    // Both records are filled by the same calls in the same order, with a comment before and a
    // time after the two values, so damage to another key by the in-place decoding shows up in the
    // comparison. Null skips the setter and leaves the key absent.
    auto fill = [&](ItemMetadataWrite& write, const char* spec, const char* status) {
      write.RemoveAllCustom();
      write.SetComment("c=d");
      if (spec != nullptr) write.SetItemSpec(spec);
      if (status != nullptr) write.SetItemStatus(status);
      write.SetModTime(42);
    };
    fill(m_write, c.spec, c.status);
    // The method is reached through the implementation class; static_cast does not check that the
    // object behind the write reference really is an ItemMetadataImpl.
    static_cast<ItemMetadataImpl&>(m_write).HexDecodeSpecAndStatus();
    // The expected record is a further one of the same session, which owns it, so nothing is
    // deleted here.
    ItemMetadataWrite& expected = m_session->NewItemMetadataWrite();
    fill(expected, c.decodedSpec, c.decodedStatus);
    EXPECT_EQ(Properties(m_read), Properties(m_session->GetItemMetadata(expected)));
  }
}

TEST_F(ItemMetadataTest, TypeNameIsTheSameThroughEveryFace) {
  const ItemMetadataImpl& impl = static_cast<const ItemMetadataImpl&>(m_read);
  const Utilities::VmObject& object = m_read;
  const MetadataRecord& record = m_read;
  // The name must follow the object's actual type whichever reference the call goes through.
  // MetadataRecord has a TYPENAME of its own, checked below, which must not show up here.
  for (const char* name : {object.GetTypeName(), record.GetTypeName(), impl.GetTypeName()}) {
    EXPECT_STREQ(name, "Velmontari::Metadata::ItemMetadata");
  }
  EXPECT_STREQ(ItemMetadata::TYPENAME, "Velmontari::Metadata::ItemMetadata");
  EXPECT_STREQ(MetadataRecord::TYPENAME, "Velmontari::Metadata::MetadataRecord");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
