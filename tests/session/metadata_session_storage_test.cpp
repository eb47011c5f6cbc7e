// Reading, writing, deleting and moving records kept as property files in real temporary work
// areas.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "tests/support/temp_dir.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::PathExists;
using Testing::ReadWholeFile;
using Testing::TempDir;
using Velmontari::Testing::CodeOf;

// One temporary folder; Area() makes a work area of a folder in it (its work-area record).
class RecordFilesTest : public ::testing::Test {
 protected:
  std::string Area(const std::string& name) {
    m_dir.WriteFile(name + "/.vmeta/workarea.vmc", "version=8.5\n");
    return m_dir.Sub(name);
  }
  std::unique_ptr<MetadataOutput> NewSession() {
    return std::unique_ptr<MetadataOutput>(MetadataFactory::NewMetadataOutput());
  }
  std::size_t RecordCount() { return dynamic_cast<MetadataSession&>(*m_out).GetRecordCount(); }

  TempDir m_dir;
  std::unique_ptr<MetadataOutput> m_out = NewSession();
  MetadataInput& m_in = m_out->GetMetadataInput();
};

TEST_F(RecordFilesTest, MovedFromIsEncodedOnDiskAndPlainInMemory) {
  const std::string root = Area("w");
  const std::string moved = "old dir/a b%.c";
  const std::string onDisk = "moved-from=old%20dir%2Fa%20b%25.c\n";
  // Item record of a file, directory record of a folder.
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetMovedPath(moved.c_str());
  item.SetItemSpec("spec");
  m_out->Write(item, (root + "/d/a b.c").c_str(), false);
  DirMetadataWrite& dir = m_out->NewDirMetadataWrite();
  dir.SetMovedPath(moved.c_str());
  m_out->Write(dir, (root + "/d/sub/").c_str(), false);

  EXPECT_STREQ(m_out->GetItemMetadata(item).GetMovedPath(), moved.c_str());
  EXPECT_STREQ(m_out->GetDirMetadata(dir).GetMovedPath(), moved.c_str());
  const std::string itemFile = ReadWholeFile(root + "/d/.vmeta/a b.c.vmi");
  const std::string dirFile = ReadWholeFile(root + "/d/.vmeta/sub.vmd");
  EXPECT_NE(itemFile.find(onDisk), std::string::npos) << itemFile;
  EXPECT_NE(itemFile.find("item-spec=spec\n"), std::string::npos) << itemFile;
  EXPECT_NE(dirFile.find(onDisk), std::string::npos) << dirFile;

  auto other = NewSession();
  ItemMetadata& itemBack = other->GetMetadataInput().NewItemMetadata();
  other->GetMetadataInput().Read((root + "/d/a b.c").c_str(), itemBack, false);
  EXPECT_STREQ(itemBack.GetMovedPath(), moved.c_str());
  EXPECT_STREQ(itemBack.GetItemSpec(), "spec");
  DirMetadata& dirBack = other->GetMetadataInput().NewDirMetadata();
  other->GetMetadataInput().Read((root + "/d/sub").c_str(), dirBack, false);
  EXPECT_STREQ(dirBack.GetMovedPath(), moved.c_str());
}

TEST_F(RecordFilesTest, WorkAreaRecordIsWrittenAndReadWithoutEncoding) {
  const std::string root = m_dir.MakeDir("w");
  WorkAreaMetadataWrite& area = m_out->NewWorkAreaMetadataWrite();
  area.SetProject("p q/r");
  area.SetCustomValue("moved-from", "a b%2Fc");
  m_out->Write(area, (root + "/workarea").c_str(), false);
  const std::string file = ReadWholeFile(root + "/.vmeta/workarea.vmc");
  EXPECT_NE(file.find("moved-from=a b%2Fc\n"), std::string::npos) << file;

  WorkAreaMetadata& back = m_in.NewWorkAreaMetadata();
  m_in.Read((root + "/").c_str(), back, false);
  EXPECT_STREQ(back.GetCustomValue("moved-from"), "a b%2Fc");
  EXPECT_STREQ(back.GetProject(), "p q/r");
}

TEST_F(RecordFilesTest, AsGivenTakesThePathAsTheRecordFile) {
  const std::string plain = m_dir.WriteFile("d/plain.txt", "item-spec=S\nversion=8.5\n");
  ItemMetadata& item = m_in.NewItemMetadata();
  m_in.Read(plain.c_str(), item, true);
  EXPECT_STREQ(item.GetItemSpec(), "S");

  // Without it the same path names a file whose record is elsewhere.
  ItemMetadata& other = m_in.NewItemMetadata();
  try {
    m_in.Read(plain.c_str(), other, false);
    ADD_FAILURE() << "read a record that does not exist";
  } catch (const NoMetadataException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXMDT6900096E");
    EXPECT_EQ(std::string(e.GetPath()), m_dir.Sub("d/.vmeta/plain.txt.vmi"));
  }

  ItemMetadataWrite& write = m_out->NewItemMetadataWrite();
  write.SetItemSpec("T");
  const std::string target = m_dir.Sub("e/record.txt");
  m_out->Write(write, target.c_str(), true);
  EXPECT_NE(ReadWholeFile(target).find("item-spec=T\n"), std::string::npos);
  EXPECT_FALSE(PathExists(m_dir.Sub("e/.vmeta/record.txt.vmi")));
}

TEST_F(RecordFilesTest, ItemWriteMakesEveryMissingParentRecord) {
  const std::string root = m_dir.MakeDir("w");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  m_out->Write(item, (root + "/a/b/c.txt").c_str(), "a/b/c.txt", false);
  EXPECT_TRUE(PathExists(root + "/a/b/.vmeta/c.txt.vmi"));
  for (const char* parent : {"/a/.vmeta/b.vmd", "/.vmeta/a.vmd", "/.vmeta/workarea.vmc"}) {
    SCOPED_TRACE(parent);
    EXPECT_EQ(ReadWholeFile(root + parent), "version=8.5\n");
  }
  EXPECT_EQ(RecordCount(), 4u);  // the item, two directory records, the work-area record

  // Again, for a sibling, with holes above an existing directory record (as a writer killed
  // half way up leaves them): the walk goes on past b's record and mends every hole.
  ASSERT_EQ(std::remove((root + "/.vmeta/workarea.vmc").c_str()), 0);
  ASSERT_EQ(std::remove((root + "/.vmeta/a.vmd").c_str()), 0);
  m_dir.WriteFile("w/a/.vmeta/b.vmd", "kept=yes\n");
  ItemMetadataWrite& sibling = m_out->NewItemMetadataWrite();
  m_out->Write(sibling, (root + "/a/b/d.txt").c_str(), "a/b/d.txt", false);
  EXPECT_TRUE(PathExists(root + "/a/b/.vmeta/d.txt.vmi"));
  EXPECT_EQ(ReadWholeFile(root + "/a/.vmeta/b.vmd"), "kept=yes\n");  // an existing one stays
  EXPECT_EQ(ReadWholeFile(root + "/.vmeta/a.vmd"), "version=8.5\n");
  EXPECT_EQ(ReadWholeFile(root + "/.vmeta/workarea.vmc"), "version=8.5\n");
  EXPECT_EQ(RecordCount(), 7u);

  // With nothing missing, nothing is written: only the item's record is new.
  ItemMetadataWrite& third = m_out->NewItemMetadataWrite();
  m_out->Write(third, (root + "/a/b/e.txt").c_str(), "a/b/e.txt", false);
  EXPECT_EQ(RecordCount(), 8u);

  // An item at the root itself needs only the work-area record.
  ASSERT_EQ(std::remove((root + "/.vmeta/workarea.vmc").c_str()), 0);
  ItemMetadataWrite& top = m_out->NewItemMetadataWrite();
  m_out->Write(top, (root + "/top.txt").c_str(), "top.txt", false);
  EXPECT_EQ(ReadWholeFile(root + "/.vmeta/workarea.vmc"), "version=8.5\n");
  EXPECT_EQ(RecordCount(), 10u);
}

TEST_F(RecordFilesTest, ConditionsThatWriteOnlyTheRecord) {
  struct Case {
    const char* name;
    const char* relative;
    bool asGiven;
  };
  const Case cases[] = {
      {"as given", "a/b/c.txt", true},
      {"empty relative path", "", false},
      {"null relative path", nullptr, false},
      {"relative path that is not the tail", "a/x/c.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root = dir.MakeDir("w");
    const std::string path = root + "/a/b/c.txt";
    auto session = NewSession();
    ItemMetadataWrite& item = session->NewItemMetadataWrite();
    session->Write(item, path.c_str(), c.relative, c.asGiven);
    EXPECT_TRUE(PathExists(c.asGiven ? path : root + "/a/b/.vmeta/c.txt.vmi"));
    EXPECT_FALSE(PathExists(root + "/a/.vmeta"));
    EXPECT_FALSE(PathExists(root + "/.vmeta"));
    EXPECT_EQ(dynamic_cast<MetadataSession&>(*session).GetRecordCount(), 1u);
  }
}

TEST_F(RecordFilesTest, MoveKeepsTheFirstPlaceAndForgetsItOnReturn) {
  const std::string root = Area("w");
  struct Case {
    bool isFile;
    std::string first, second, third;
    std::string firstRecord, secondRecord, thirdRecord;
    std::string movedFrom;
  };
  const Case cases[] = {
      {true, root + "/a/x.c", root + "/b/y.c", root + "/c/z.c", root + "/a/.vmeta/x.c.vmi",
       root + "/b/.vmeta/y.c.vmi", root + "/c/.vmeta/z.c.vmi", "a/x.c"},
      // Given as record files, as callers holding metadata paths pass them.
      {true, root + "/a/.vmeta/p.c.vmi", root + "/.vmeta/q.c.vmi", root + "/b/.vmeta/r.c.vmi",
       root + "/a/.vmeta/p.c.vmi", root + "/.vmeta/q.c.vmi", root + "/b/.vmeta/r.c.vmi", "a/p.c"},
      {false, root + "/a/d1", root + "/d2/", root + "/b/d3", root + "/a/.vmeta/d1.vmd",
       root + "/.vmeta/d2.vmd", root + "/b/.vmeta/d3.vmd", "a/d1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    if (c.isFile) {
      ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
      item.SetItemSpec("spec");
      m_out->Write(item, c.firstRecord.c_str(), false);
    } else {
      DirMetadataWrite& dir = m_out->NewDirMetadataWrite();
      dir.SetCustomValue("kept", "yes");
      m_out->Write(dir, c.firstRecord.c_str(), false);
    }
    const char* keptKey = c.isFile ? "item-spec" : "kept";
    const char* keptValue = c.isFile ? "spec" : "yes";
    auto movedFromAt = [&](const std::string& record) {
      auto reader = NewSession();
      MetadataInput& in = reader->GetMetadataInput();
      MetadataRecord& back =
          c.isFile ? static_cast<MetadataRecord&>(in.NewItemMetadata()) : in.NewDirMetadata();
      in.Read(record.c_str(), back, false);
      EXPECT_STREQ(back.GetCustomValue(keptKey), keptValue);
      const char* value = back.GetCustomValue("moved-from");
      return value ? std::string(value) : std::string("(absent)");
    };

    m_out->Move(c.first.c_str(), c.second.c_str(), c.isFile);
    EXPECT_FALSE(PathExists(c.firstRecord));
    EXPECT_EQ(movedFromAt(c.secondRecord), c.movedFrom);

    m_out->Move(c.second.c_str(), c.third.c_str(), c.isFile);
    EXPECT_FALSE(PathExists(c.secondRecord));
    EXPECT_EQ(movedFromAt(c.thirdRecord), c.movedFrom);

    m_out->Move(c.third.c_str(), c.first.c_str(), c.isFile);
    EXPECT_FALSE(PathExists(c.thirdRecord));
    EXPECT_EQ(movedFromAt(c.firstRecord), "(absent)");
  }
}

TEST_F(RecordFilesTest, MoveOutsideOneWorkAreaDoesNothing) {
  const std::string one = Area("one");
  const std::string two = Area("two");
  const std::string outside = m_dir.MakeDir("outside");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetItemSpec("S");
  m_out->Write(item, (one + "/a.c").c_str(), false);
  m_out->Write(item, (outside + "/a.c").c_str(), false);
  const std::string before = ReadWholeFile(one + "/.vmeta/a.c.vmi");
  struct Case {
    std::string from, to, toRecord;
  };
  const Case cases[] = {
      {one + "/a.c", two + "/a.c", two + "/.vmeta/a.c.vmi"},
      {one + "/a.c", outside + "/b.c", outside + "/.vmeta/b.c.vmi"},
      {outside + "/a.c", one + "/b.c", one + "/.vmeta/b.c.vmi"},
      {outside + "/a.c", outside + "/b.c", outside + "/.vmeta/b.c.vmi"},
  };
  const std::size_t records = RecordCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    m_out->Move(c.from.c_str(), c.to.c_str(), true);
    EXPECT_FALSE(PathExists(c.toRecord));
  }
  EXPECT_EQ(ReadWholeFile(one + "/.vmeta/a.c.vmi"), before);
  EXPECT_EQ(ReadWholeFile(outside + "/.vmeta/a.c.vmi"), before);
  EXPECT_EQ(RecordCount(), records);
  // The same path on both sides returns before looking at it.
  EXPECT_EQ(CodeOf([&] { m_out->Move("/no/such/.vmeta", "/no/such/.vmeta", true); }), "none");
}

TEST_F(RecordFilesTest, MoveThatCannotWriteKeepsTheRecordWhereItWas) {
  const std::string root = Area("w");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetItemSpec("S");
  m_out->Write(item, (root + "/a.c").c_str(), false);
  const std::string before = ReadWholeFile(root + "/.vmeta/a.c.vmi");
  // A folder where the new record file should go, and a file where a metadata folder should.
  m_dir.MakeDir("w/.vmeta/b.c.vmi");
  m_dir.WriteFile("w/plain/.vmeta", "not a folder");
  for (const std::string& to : {root + "/b.c", root + "/plain/c.c"}) {
    SCOPED_TRACE(to);
    EXPECT_NE(CodeOf([&] { m_out->Move((root + "/a.c").c_str(), to.c_str(), true); }), "none");
    EXPECT_EQ(ReadWholeFile(root + "/.vmeta/a.c.vmi"), before);
  }
  // The same record file named two ways stays.
  m_out->Move((root + "/a.c").c_str(), (root + "//.vmeta/a.c.vmi").c_str(), true);
  EXPECT_TRUE(PathExists(root + "/.vmeta/a.c.vmi"));
}

TEST_F(RecordFilesTest, DeleteRemovesTheRecordFileOfEachKind) {
  const std::string root = Area("w");
  struct Case {
    const char* name;
    std::string record;
    std::function<void()> remove;
  };
  const std::string item = root + "/d/a.c";
  const std::string dir = root + "/d/sub";
  const Case cases[] = {
      {"item by path", root + "/d/.vmeta/a.c.vmi", [&] { m_out->Delete(item.c_str(), true); }},
      {"item by record file", root + "/d/.vmeta/a.c.vmi",
       [&] { m_out->Delete((root + "/d/.vmeta/a.c.vmi").c_str(), true); }},
      {"directory by path", root + "/d/.vmeta/sub.vmd",
       [&] { m_out->Delete((dir + "/").c_str(), false); }},
      {"item by type", root + "/d/.vmeta/a.c.vmi",
       [&] { m_out->Delete(item.c_str(), ItemMetadata::TYPENAME); }},
      {"directory by type", root + "/d/.vmeta/sub.vmd",
       [&] { m_out->Delete(dir.c_str(), DirMetadata::TYPENAME); }},
      {"work area by type", root + "/.vmeta/workarea.vmc",
       [&] { m_out->Delete((root + "/workarea").c_str(), WorkAreaMetadata::TYPENAME); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.WriteFile(c.record.substr(m_dir.Path().size() + 1), "version=8.5\n");
    const std::string sibling = m_dir.WriteFile("w/d/.vmeta/other.vmi", "version=8.5\n");
    c.remove();
    EXPECT_FALSE(PathExists(c.record));
    EXPECT_TRUE(PathExists(sibling));
    // Deleting what is already gone is no failure.
    EXPECT_EQ(CodeOf(c.remove), "none");
  }
}

TEST_F(RecordFilesTest, FailuresRaiseTheirCodes) {
  const std::string root = Area("w");
  auto foreign = NewSession();
  ItemMetadataWrite& foreignWrite = foreign->NewItemMetadataWrite();
  ItemMetadata& foreignRead = foreign->GetMetadataInput().NewItemMetadata();
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  ItemMetadata& read = m_in.NewItemMetadata();
  m_dir.WriteFile("w/.vmeta/there.c.vmi", "version=8.5\n");
  const std::string there = root + "/there.c";
  const std::string record = root + "/.vmeta/rec.c.vmi";
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* code;
  };
  const Case cases[] = {
      {"read, empty path", [&] { m_in.Read("", read, false); }, "QRXMDT6900069E"},
      {"read, null path", [&] { m_in.Read(nullptr, read, true); }, "QRXMDT6900069E"},
      {"read, no record file", [&] { m_in.Read((root + "/none.c").c_str(), read, false); },
       "QRXMDT6900096E"},
      {"read, record of another session", [&] { m_in.Read(there.c_str(), foreignRead, false); },
       "QRXINC6900112E"},
      {"write, empty path", [&] { m_out->Write(item, "", false); }, "QRXMDT6900070E"},
      {"write, null path", [&] { m_out->Write(item, nullptr, "x", false); }, "QRXMDT6900070E"},
      {"write, record of another session",
       [&] { m_out->Write(foreignWrite, there.c_str(), false); }, "QRXMDT6900323E"},
      {"write, record file with a relative path",
       [&] { m_out->Write(item, record.c_str(), "rec.c.vmi", false); }, "QRXMDT6900922E"},
      {"move, empty source", [&] { m_out->Move("", there.c_str(), true); }, "QRXMDT6900068E"},
      {"move, null target", [&] { m_out->Move(there.c_str(), nullptr, true); }, "QRXMDT6900068E"},
      {"move, no record file",
       [&] { m_out->Move((root + "/none.c").c_str(), (root + "/b.c").c_str(), true); },
       "QRXMDT6900096E"},
      {"delete, a folder where the record file is",
       [&] { m_out->Delete((root + "/held.c").c_str(), true); }, "QRXFSL0000507E"},
  };
  const std::string held = m_dir.MakeDir("w/.vmeta/held.c.vmi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeOf(c.call), c.code);
  }
  EXPECT_TRUE(PathExists(held));
  // The record file of the refused write was written before the refusal.
  EXPECT_TRUE(PathExists(record));
}

TEST_F(RecordFilesTest, RefusedRecordFileLeavesTheRecordAsItWas) {
  const std::string root = Area("w");
  const std::string good = "item-spec=S2\nmoved-from=x%20y\nversion=8.5\n";
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"cut in the middle of a line", good.substr(0, good.size() - 4)},
      {"a line without an equals sign", "item-spec=S2\nmoved-from\n"},
      {"a NUL byte", std::string("item-spec=S\0\n", 13)},
      {"a bad escape", "item-spec=\\q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.WriteFile("w/.vmeta/a.c.vmi", c.content);
    ItemMetadata& item = m_in.NewItemMetadata();
    m_in.FromString("item-spec=S1\nmoved-from=p q\n", item);
    const std::string code = CodeOf([&] { m_in.Read((root + "/a.c").c_str(), item, false); });
    EXPECT_EQ(code.substr(0, 6), "QRXFSL") << code;
    EXPECT_STREQ(item.GetItemSpec(), "S1");
    EXPECT_STREQ(item.GetMovedPath(), "p q");
  }
}

// ReadNewItem and ReadNewDir leave the session as a new record and a Read into it would: the
// same text form, the same code, one record more, also when the read fails; given the element's
// path, or as given the element's path or its record file. What they tell of the moved-from value
// is what the record holds, and a failed read tells nothing.
TEST_F(RecordFilesTest, ReadingIntoANewRecordIsANewRecordAndARead) {
  const std::string root = Area("w");
  struct Case {
    const char* name;
    const char* content;  // null: no record file
  };
  const Case cases[] = {
      {"a whole record", "item-spec=S\nmoved-from=x%20y\nversion=8.4\n"},
      {"an empty moved-from value", "item-spec=S\nmoved-from=\n"},
      {"a record without a version", "a=b\n"},
      {"an empty record file", ""},
      {"no record file", nullptr},
      {"a malformed record file", "a line\n"},
  };
  auto textOf = [](MetadataInput& in, const MetadataRecord& record) {
    Utilities::OwnedText text(in.ToString(record));
    return std::string(text.get());
  };
  struct Given {
    bool recordFile;  // else the element's path
    bool asGiven;
  };
  for (const Given given : {Given{false, false}, Given{false, true}, Given{true, true}}) {
    const bool asGiven = given.asGiven;
    for (bool isFile : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (isFile ? " (item)" : " (directory)") +
                     (given.recordFile ? " its record file" : "") + (asGiven ? " as given" : ""));
        const std::string record = root + (isFile ? "/.vmeta/a.c.vmi" : "/.vmeta/d.vmd");
        if (c.content != nullptr) {
          m_dir.WriteFile(isFile ? "w/.vmeta/a.c.vmi" : "w/.vmeta/d.vmd", c.content);
        } else {
          ::unlink(record.c_str());
        }
        const std::string path = given.recordFile ? record : root + (isFile ? "/a.c" : "/d/");
        auto expected = NewSession();
        MetadataInput& expectedIn = expected->GetMetadataInput();
        const MetadataRecord* expectedRecord = nullptr;
        std::string expectedCode;
        const char* expectedMovedPath = nullptr;
        if (isFile) {
          ItemMetadataWrite& write = expected->NewItemMetadataWrite();
          expectedRecord = &expected->GetItemMetadata(write);
          expectedCode = CodeOf(
              [&] { expectedIn.Read(path.c_str(), expected->GetItemMetadata(write), asGiven); });
          expectedMovedPath = expected->GetItemMetadata(write).GetMovedPath();
        } else {
          DirMetadataWrite& write = expected->NewDirMetadataWrite();
          expectedRecord = &expected->GetDirMetadata(write);
          expectedCode = CodeOf(
              [&] { expectedIn.Read(path.c_str(), expected->GetDirMetadata(write), asGiven); });
          expectedMovedPath = expected->GetDirMetadata(write).GetMovedPath();
        }
        const bool expectedMoved = expectedMovedPath != nullptr && *expectedMovedPath != '\0';
        auto& session = dynamic_cast<MetadataSession&>(*m_out);
        const std::size_t before = session.GetRecordCount();
        // Starts as the opposite of the answer, which only a successful read gives.
        bool moved = !expectedMoved;
        const std::string code = CodeOf([&] {
          if (isFile) {
            session.ReadNewItem(path.c_str(), asGiven, &moved);
          } else {
            session.ReadNewDir(path.c_str(), asGiven, &moved);
          }
        });
        EXPECT_EQ(code, expectedCode);
        EXPECT_EQ(moved, code == "none" ? expectedMoved : !expectedMoved);
        ASSERT_EQ(session.GetRecordCount(), before + 1);
        const MetadataRecord& made = session.GetRecordAt(before);
        EXPECT_EQ(textOf(m_in, made), textOf(expectedIn, *expectedRecord));
        EXPECT_STREQ(made.GetTypeName(), expectedRecord->GetTypeName());
      }
    }
  }
}

TEST_F(RecordFilesTest, FailedWriteKeepsThePlainMovedFromAndTheOldFile) {
  const std::string root = Area("w");
  // A folder where the record file should be: the new file cannot replace it.
  const std::string blocked = m_dir.MakeDir("w/.vmeta/a.c.vmi");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetMovedPath("p q/r");
  EXPECT_NE(CodeOf([&] { m_out->Write(item, (root + "/a.c").c_str(), false); }), "none");
  EXPECT_STREQ(m_out->GetItemMetadata(item).GetMovedPath(), "p q/r");
  struct stat info;
  ASSERT_EQ(::stat(blocked.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  // The record written over an existing file: the old content stays until the new one is whole.
  m_dir.WriteFile("w/.vmeta/b.c.vmi", "item-spec=old\n");
  item.SetItemSpec("new");
  m_out->Write(item, (root + "/b.c").c_str(), false);
  EXPECT_EQ(ReadWholeFile(root + "/.vmeta/b.c.vmi"),
            "item-spec=new\nmoved-from=p%20q%2Fr\nversion=8.5\n");
}

// Every entry below folder (files and folders, as relative paths), sorted, with each file's
// content: what a test compares before and after an operation that must not touch it.
std::vector<std::string> TreeOf(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      found.push_back(prefix + name + "/");
      for (const std::string& below : TreeOf(path, prefix + name + "/")) found.push_back(below);
    } else {
      found.push_back(prefix + name + "=" + ReadWholeFile(path));
    }
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// A work area w whose metadata folder, or one of whose subfolders, is a symbolic link to a
// folder outside it: no operation writes or removes anything there.
TEST_F(RecordFilesTest, LinksOutOfTheWorkAreaAreNeverWrittenThrough) {
  struct Case {
    const char* name;
    const char* link;     // inside w, to the outside folder
    const char* through;  // a path of w whose record would land outside
    const char* code;
  };
  const Case cases[] = {
      {"metadata folder", "w/.vmeta", "a.c", "QRXFSL0000402E"},
      {"subfolder", "w/sub", "sub/a.c", "QRXFSL0000403E"},
      {"metadata folder of a subfolder", "w/d/.vmeta", "d/a.c", "QRXFSL0000402E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root = dir.MakeDir("w");
    dir.MakeDir("w/d");
    const std::string outside = dir.MakeDir("outside");
    // The outside folder looks like a metadata folder and a folder with records.
    dir.WriteFile("outside/a.c.vmi", "item-spec=outside\n");
    dir.WriteFile("outside/.vmeta/a.c.vmi", "item-spec=outside\n");
    // The work-area record: in the linked metadata folder when w's own is the link.
    const bool ownLinked = std::string(c.link) == "w/.vmeta";
    dir.WriteFile(ownLinked ? "outside/workarea.vmc" : "w/.vmeta/workarea.vmc", "version=8.5\n");
    ASSERT_EQ(symlink(outside.c_str(), dir.Sub(c.link).c_str()), 0);
    dir.WriteFile("w/.vmeta/inside.c.vmi", "item-spec=inside\n");
    const std::vector<std::string> before = TreeOf(outside);
    const std::string through = root + "/" + c.through;

    auto session = NewSession();
    ItemMetadataWrite& item = session->NewItemMetadataWrite();
    item.SetItemSpec("new");
    const std::function<void()> operations[] = {
        [&] { session->Write(item, through.c_str(), false); },
        [&] { session->Write(item, through.c_str(), c.through, false); },
        [&] { session->Delete(through.c_str(), true); },
        [&] { session->Delete(through.c_str(), ItemMetadata::TYPENAME); },
        [&] { session->Move((root + "/inside.c").c_str(), through.c_str(), true); },
    };
    int index = 0;
    for (const auto& operation : operations) {
      EXPECT_EQ(CodeOf(operation), c.code) << "operation " << index;
      EXPECT_EQ(TreeOf(outside), before) << "operation " << index;
      ++index;
    }
    if (!ownLinked) {
      // The record that the failed move was to carry is where it was.
      EXPECT_EQ(ReadWholeFile(root + "/.vmeta/inside.c.vmi"), "item-spec=inside\n");
    }
  }

  // A work area that has no record yet: its first four-argument Write is checked from the root
  // that the relative path names.
  TempDir fresh;
  const std::string outside = fresh.MakeDir("outside");
  fresh.MakeDir("w/d");
  ASSERT_EQ(symlink(outside.c_str(), fresh.Sub("w/d/sub").c_str()), 0);
  auto session = NewSession();
  ItemMetadataWrite& item = session->NewItemMetadataWrite();
  EXPECT_EQ(
      CodeOf([&] { session->Write(item, fresh.Sub("w/d/sub/a.c").c_str(), "d/sub/a.c", false); }),
      "QRXFSL0000403E");
  EXPECT_EQ(TreeOf(outside), std::vector<std::string>{});
}

TEST_F(RecordFilesTest, DotDotIsResolvedBeforeAnyPathRule) {
  const std::string root = Area("w");
  const std::string own = m_dir.WriteFile("w/a.c", "the user's own file\n");
  const std::string record = m_dir.WriteFile("w/.vmeta/a.c.vmi", "item-spec=S\n");
  const std::string beside = m_dir.WriteFile("x.txt", "outside the work area\n");

  // "w/.vmeta/../a.c" is the file w/a.c: its record goes, the file stays.
  m_out->Delete((root + "/.vmeta/../a.c").c_str(), true);
  EXPECT_EQ(ReadWholeFile(own), "the user's own file\n");
  EXPECT_FALSE(PathExists(record));
  m_out->Delete((root + "/.vmeta/../../x.txt").c_str(), true);
  EXPECT_EQ(ReadWholeFile(beside), "outside the work area\n");

  // Read of a file far outside reads no record: it names /etc/os-release, whose record is
  // not there.
  ItemMetadata& read = m_in.NewItemMetadata();
  std::string up;
  for (std::size_t i = 0; i < 32; ++i) up += "../";
  EXPECT_EQ(
      CodeOf([&] { m_in.Read((root + "/.vmeta/" + up + "etc/os-release").c_str(), read, false); }),
      "QRXMDT6900096E");

  // A write given such a path lands where the resolved path's record belongs.
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetItemSpec("T");
  m_out->Write(item, (root + "/sub/../.vmeta/../b.c").c_str(), false);
  EXPECT_NE(ReadWholeFile(root + "/.vmeta/b.c.vmi").find("item-spec=T\n"), std::string::npos);
}

TEST_F(RecordFilesTest, MoveBetweenTwoNamesOfOneRecordKeepsIt) {
  const std::string root = Area("w");
  const std::string record = m_dir.WriteFile("w/sub/.vmeta/a.c.vmi", "item-spec=S\n");
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/alias").c_str()), 0);
  const std::string to[] = {root + "/sub/../sub/a.c", root + "/./sub//a.c", root + "/alias/a.c",
                            root + "/alias/.vmeta/a.c.vmi"};
  for (const std::string& other : to) {
    SCOPED_TRACE(other);
    m_out->Move((root + "/sub/a.c").c_str(), other.c_str(), true);
    EXPECT_EQ(ReadWholeFile(record), "item-spec=S\n");
    m_out->Move(other.c_str(), (root + "/sub/a.c").c_str(), true);
    EXPECT_EQ(ReadWholeFile(record), "item-spec=S\n");
  }
}

TEST_F(RecordFilesTest, WriteRefusesWhatReadWouldRefuseAndMakesNothing) {
  const std::string root = Area("w");
  const std::string good = m_dir.WriteFile("w/.vmeta/a.c.vmi", "item-spec=good\n");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetComment(std::string(17 * 1024 * 1024, 'c').c_str());
  EXPECT_EQ(CodeOf([&] { m_out->Write(item, (root + "/a.c").c_str(), false); }), "QRXFSL0000204E");
  EXPECT_EQ(ReadWholeFile(good), "item-spec=good\n");
  EXPECT_EQ(CodeOf([&] { m_out->Write(item, (root + "/new/b.c").c_str(), "new/b.c", false); }),
            "QRXFSL0000204E");
  EXPECT_FALSE(PathExists(root + "/new"));

  // A path longer than the system takes: refused before any folder is made.
  ItemMetadataWrite& small = m_out->NewItemMetadataWrite();
  std::string deep = root;
  while (deep.size() < PATH_MAX + 100) deep += "/" + std::string(120, 'd');
  EXPECT_EQ(CodeOf([&] { m_out->Write(small, (deep + "/a.c").c_str(), false); }), "QRXFSL0000209E");
  EXPECT_EQ(CodeOf([&] {
              m_out->Write(small, (root + "/" + std::string(NAME_MAX, 'n')).c_str(), false);
            }),
            "QRXFSL0000209E");
  EXPECT_EQ(TreeOf(root), (std::vector<std::string>{".vmeta/", ".vmeta/a.c.vmi=item-spec=good\n",
                                                    ".vmeta/workarea.vmc=version=8.5\n"}));
}

// A move whose last step, removing the old record file, fails changes nothing: the new place
// gets back what it held.
TEST_F(RecordFilesTest, MoveThatCannotRemoveTheOldRecordPutsTheNewPlaceBack) {
  const std::string root = Area("w");
  // The old record is read through a link out of the work area, but it cannot be removed
  // through it.
  const std::string outside = m_dir.MakeDir("outside");
  const std::string old = m_dir.WriteFile("outside/.vmeta/a.c.vmi", "item-spec=old\n");
  ASSERT_EQ(symlink(outside.c_str(), (root + "/link").c_str()), 0);
  const std::string held = "item-spec=held\nversion=8.5\n";
  m_dir.WriteFile("w/.vmeta/b.c.vmi", held);
  struct Case {
    std::string to, record;
    bool existed;
  };
  const Case cases[] = {{root + "/new.c", root + "/.vmeta/new.c.vmi", false},
                        {root + "/b.c", root + "/.vmeta/b.c.vmi", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(CodeOf([&] { m_out->Move((root + "/link/a.c").c_str(), c.to.c_str(), true); }),
              "QRXFSL0000403E");
    EXPECT_EQ(ReadWholeFile(old), "item-spec=old\n");
    if (c.existed) {
      EXPECT_EQ(ReadWholeFile(c.record), held);
    } else {
      EXPECT_FALSE(PathExists(c.record));
    }
  }
}

TEST_F(RecordFilesTest, RecordFileThatIsALinkIsNeverFollowed) {
  const std::string root = Area("w");
  const std::string secret = m_dir.WriteFile("secret.txt", "item-spec=stolen\n");
  m_dir.MakeDir("w/.vmeta");
  ASSERT_EQ(symlink(secret.c_str(), (root + "/.vmeta/a.c.vmi").c_str()), 0);
  ItemMetadata& read = m_in.NewItemMetadata();
  EXPECT_EQ(CodeOf([&] { m_in.Read((root + "/a.c").c_str(), read, false); }), "QRXFSL0000202E");
  EXPECT_EQ(CodeOf([&] { m_out->Move((root + "/a.c").c_str(), (root + "/b.c").c_str(), true); }),
            "QRXFSL0000202E");
  EXPECT_FALSE(PathExists(root + "/.vmeta/b.c.vmi"));
  // A write replaces the link with a record file of its own; the file it pointed to stays.
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  m_out->Write(item, (root + "/a.c").c_str(), false);
  struct stat st;
  ASSERT_EQ(lstat((root + "/.vmeta/a.c.vmi").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWholeFile(secret), "item-spec=stolen\n");
}

// A session keeps the folders it wrote into open for its next writes; whatever changes in the
// chain between two writes is seen by the second one, as by a session that never wrote there.
TEST_F(RecordFilesTest, FoldersChangedBetweenTwoWritesOfOneSessionAreSeen) {
  struct Case {
    const char* name;
    // Changes the tree after the first write; dir is the temporary folder holding o (an outer
    // work area), o/w (the work area written to) and outside.
    std::function<void(TempDir& dir)> change;
    const char* code;      // of the second write
    const char* recorded;  // where the second record then is ("" for nowhere)
  };
  auto rename = [](TempDir& dir, const char* from, const char* to) {
    ASSERT_EQ(::rename(dir.Sub(from).c_str(), dir.Sub(to).c_str()), 0);
  };
  auto link = [](TempDir& dir, const char* target, const char* at) {
    ASSERT_EQ(symlink(dir.Sub(target).c_str(), dir.Sub(at).c_str()), 0);
  };
  const Case cases[] = {
      {"subfolder moved out and replaced by a link to it",
       [&](TempDir& dir) {
         rename(dir, "o/w/d", "outside/d");
         link(dir, "outside/d", "o/w/d");
       },
       "QRXFSL0000403E", ""},
      {"metadata folder moved out and replaced by a link to it",
       [&](TempDir& dir) {
         rename(dir, "o/w/d/.vmeta", "outside/meta");
         link(dir, "outside/meta", "o/w/d/.vmeta");
       },
       "QRXFSL0000402E", ""},
      {"work area's record gone, the work area a link to where it was moved",
       [&](TempDir& dir) {
         rename(dir, "o/w", "outside/w");
         link(dir, "outside/w", "o/w");
         ASSERT_EQ(::unlink(dir.Sub("outside/w/.vmeta/workarea.vmc").c_str()), 0);
       },
       "QRXFSL0000403E", ""},
      {"subfolder removed", [&](TempDir& dir) { Testing::RemoveTree(dir.Sub("o/w/d")); }, "none",
       "o/w/d/.vmeta/b.c.vmi"},
      {"subfolder renamed", [&](TempDir& dir) { rename(dir, "o/w/d", "o/w/e"); }, "none",
       "o/w/d/.vmeta/b.c.vmi"},
      {"work area renamed and made again",
       [&](TempDir& dir) {
         rename(dir, "o/w", "o/old");
         dir.WriteFile("o/w/.vmeta/workarea.vmc", "version=8.5\n");
       },
       "none", "o/w/d/.vmeta/b.c.vmi"},
  };
  for (const bool withParents : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withParents ? ", four-argument Write" : ""));
      TempDir dir;
      dir.WriteFile("o/.vmeta/workarea.vmc", "version=8.5\n");
      dir.WriteFile("o/w/.vmeta/workarea.vmc", "version=8.5\n");
      dir.MakeDir("outside");
      auto session = NewSession();
      ItemMetadataWrite& item = session->NewItemMetadataWrite();
      auto write = [&](const char* name) {
        const std::string relative = std::string("d/") + name;
        const std::string path = dir.Sub("o/w/" + relative);
        if (withParents) {
          session->Write(item, path.c_str(), relative.c_str(), false);
        } else {
          session->Write(item, path.c_str(), false);
        }
      };
      write("a.c");
      ASSERT_TRUE(PathExists(dir.Sub("o/w/d/.vmeta/a.c.vmi")));
      c.change(dir);
      const std::vector<std::string> outside = TreeOf(dir.Sub("outside"));
      EXPECT_EQ(CodeOf([&] { write("b.c"); }), c.code);
      EXPECT_EQ(TreeOf(dir.Sub("outside")), outside);
      // The second record is where its path says, and nowhere else.
      std::vector<std::string> written;
      for (const std::string& entry : TreeOf(dir.Path())) {
        const std::string::size_type end = entry.find("b.c.vmi=");
        if (end != std::string::npos) written.push_back(entry.substr(0, end + 7));
      }
      EXPECT_EQ(written, *c.recorded != '\0' ? std::vector<std::string>{c.recorded}
                                             : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
