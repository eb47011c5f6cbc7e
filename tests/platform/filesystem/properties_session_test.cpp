/*
 * Runs property bags through PropertiesSession in both directions: a bag is written to a file or a
 * string, read back and compared, and hand-written text is parsed against expected pairs or an
 * expected error code. The fixture gives each test a fresh folder and one session, which creates
 * the bags the test compares. Tests of failures also check that the target bag or the files on
 * disk are as they were before. The tests on atomic writing fork child processes, because they
 * depend on writers that end or are killed.
 */
#include "velmontari/platform/filesystem/properties_session.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/utilities/os_memory.h"

namespace Velmontari {
namespace FileSystem {
namespace {

using Testing::TempDir;
using Utilities::VmException;

// The names come in the order readdir gives them, so a caller that expects more than one has to
// sort them. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Takes over the text and releases it on return, so the result of ToString can be passed straight
// in. Null gives an empty string.
std::string Text(char* text) {
  Utilities::OwnedText owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

class PropertiesSessionTest : public ::testing::Test {
 protected:
  // The session creates the bag, but the caller owns it. Keys and values pass through as C
  // strings, so they end at their first NUL.
  std::unique_ptr<PropertyBag> NewBag(std::vector<std::pair<std::string, std::string>> values) {
    std::unique_ptr<PropertyBag> bag(session.NewCustomProperties());
    for (auto& kv : values) bag->SetValue(kv.first.c_str(), kv.second.c_str());
    return bag;
  }

  TempDir dir;
  PropertiesSession session;
};

TEST_F(PropertiesSessionTest, EveryByteRoundTripsInKeysAndValues) {
  auto bag = NewBag({});
  std::string all;
  // Starts at 1 because a NUL would end the C strings. Each byte is used inside a key and a value
  // and also alone as both; with the key made of all bytes that gives 2 * 255 + 1 = 511 keys.
  for (int byte = 1; byte <= 255; ++byte) {
    std::string one(1, static_cast<char>(byte));
    all += one;
    bag->SetValue(("k" + one).c_str(), ("v" + one + "v").c_str());
    bag->SetValue(one.c_str(), one.c_str());
  }
  bag->SetValue(all.c_str(), all.c_str());
  const std::string path = dir.Sub("all.vmi");
  session.Write(*bag, path.c_str(), PropertiesSession::WRITE_ATOMIC);

  // The file is text: one line per key, no raw control byte besides the line ends.
  const std::string file = Testing::ReadWholeFile(path);
  std::size_t lines = 0;
  for (char c : file) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') ++lines;
    // Bytes from 0x80 up may stand raw. A line feed left unescaped in a key or value would pass
    // here but make the line count below too high.
    EXPECT_FALSE(u != '\n' && (u < 0x20 || u == 0x7f)) << static_cast<int>(u);
  }
  EXPECT_EQ(lines, bag->GetCount());

  std::unique_ptr<PropertyBag> read(session.Read(path.c_str()));
  EXPECT_TRUE(PropertyBag::Equals(*bag, *read, 0, 0));
  EXPECT_EQ(read->GetPropertiesSession(), &session);

  const std::string text = Text(session.ToString(*bag));
  EXPECT_EQ(text, file);  // a property string is the text of a property file
  std::unique_ptr<PropertyBag> parsed(session.FromString(text.c_str()));
  EXPECT_TRUE(PropertyBag::Equals(*bag, *parsed, 0, 0));
}

TEST_F(PropertiesSessionTest, FormatIsSortedEscapedLines) {
  auto bag = NewBag({{"version", "8.5"}, {"a=b", "x\\y"}, {"item-spec", "line\nnext=\x01"}});
  // The bag was filled in another order, so the sorting comes from the session. Within a key the
  // '=' must be escaped, as the first bare one ends the key; the writer escapes it in values too,
  // although the reader accepts it raw there.
  EXPECT_EQ(Text(session.ToString(*bag)),
            "a\\=b=x\\\\y\n"
            "item-spec=line\\nnext\\=\\x01\n"
            "version=8.5\n");
  // The key "==" turns into two escaped signs, then comes the bare separator, then the escaped
  // value. Control bytes without a short form are written as \x and two lower-case hex digits.
  auto controls = NewBag({{"tab\there", "a\tb\rc\x7f\x1f\\"}, {"==", "="}});
  EXPECT_EQ(Text(session.ToString(*controls)),
            "\\=\\==\\=\n"
            "tab\\there=a\\tb\\rc\\x7f\\x1f\\\\\n");
  auto empty = NewBag({});
  EXPECT_EQ(Text(session.ToString(*empty)), "");
  // Hand-written text may use upper-case hex and any key order.
  std::unique_ptr<PropertyBag> parsed(session.FromString("z=1\na=\\x7F\n"));
  EXPECT_STREQ(parsed->GetValue("a"), "\x7f");
  EXPECT_STREQ(parsed->GetValue("z"), "1");
  // A null text counts as an empty one, unlike a null path, for which Read throws.
  std::unique_ptr<PropertyBag> none(session.FromString(nullptr));
  EXPECT_EQ(none->GetCount(), 0u);
}

TEST_F(PropertiesSessionTest, ReadReplacesTheBagsContent) {
  const std::string path = dir.WriteFile("r.vmi", "new=1\n");
  auto bag = NewBag({{"old", "x"}});
  session.Read(path.c_str(), *bag);
  EXPECT_FALSE(bag->HasKey("old"));
  EXPECT_STREQ(bag->GetValue("new"), "1");
}

TEST_F(PropertiesSessionTest, MalformedInputIsRefusedAndBagUnchanged) {
  struct Case {
    const char* name;
    std::string content;
    const char* code;
  };
  // The codes separate a malformed line (0205E), a last line without its line feed (0206E), a NUL
  // byte (0207E) and a repeated key (0208E). A malformed line wins over a later truncated one:
  // "nonsense\nb=2" gives 0205E. The binary content passes its length of 11, since the literal
  // would otherwise end at its first NUL and leave the valid "a=1\n". With 63 'k' the line feed is
  // byte 63, the last of the first 64, and the next line's '=' is byte 64.
  const Case cases[] = {
      {"no equals sign", "version=8.5\nnonsense\n", "QRXFSL0000205E"},
      {"empty key", "=value\n", "QRXFSL0000205E"},
      {"unknown escape", "k=\\q\n", "QRXFSL0000205E"},
      {"escape at line end", "k=v\\\n", "QRXFSL0000205E"},
      {"short hex escape", "k=\\x4\n", "QRXFSL0000205E"},
      {"bad hex escape", "k=\\xg1\n", "QRXFSL0000205E"},
      {"escaped NUL", "k=\\x00\n", "QRXFSL0000205E"},
      {"raw carriage return", "k=v\r\n", "QRXFSL0000205E"},
      {"raw tab", "k=a\tb\n", "QRXFSL0000205E"},
      {"key only escaped equals", "k\\=v\n", "QRXFSL0000205E"},
      {"truncated last line", "a=1\nb=2", "QRXFSL0000206E"},
      {"no equals sign before a truncated line", "nonsense\nb=2", "QRXFSL0000205E"},
      {"empty key after good lines", "a=1\nb=2\n=3\n", "QRXFSL0000205E"},
      {"empty key before a truncated line", "=1\nb=2", "QRXFSL0000205E"},
      {"binary", std::string("a=1\n\0\0\x89PNG\n", 11), "QRXFSL0000207E"},
      {"raw tab far into the text", "k=" + std::string(300, 'v') + "\tx\n", "QRXFSL0000205E"},
      {"NUL far into the text", "k=" + std::string(300, 'v') + std::string(1, '\0') + "\n",
       "QRXFSL0000207E"},
      {"duplicate key", "a=1\nb=2\na=3\n", "QRXFSL0000208E"},
      // The first line's only '=' would be the next line's: the cut of a line stops at its end,
      // also where the lines cross the 64-byte steps the text is marked in.
      {"no equals sign in a line across 64 bytes", std::string(70, 'k') + "\nb=2\n",
       "QRXFSL0000205E"},
      {"no equals sign in a line ending at byte 63", std::string(63, 'k') + "\n=2\nc=3\n",
       "QRXFSL0000205E"},
      {"empty key right after 64 bytes", "a=" + std::string(61, 'v') + "\n=2\n",
       "QRXFSL0000205E"},
      {"raw DEL at byte 64", "a=" + std::string(62, 'v') + "\x7f\n", "QRXFSL0000205E"},
      {"truncated after 4 KiB", "k=" + std::string(5000, 'v') + "\nb=2", "QRXFSL0000206E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile("bad.vmi", c.content);
    auto bag = NewBag({{"kept", "yes"}});
    // NoFileException is also a VmException and the first matching handler wins, so it has to be
    // caught first.
    try {
      session.Read(path.c_str(), *bag);
      ADD_FAILURE() << "no exception";
    } catch (const NoFileException&) {
      ADD_FAILURE() << "reported as missing";
    } catch (const VmException& e) {
      EXPECT_STREQ(e.GetCode(), c.code);
    }
    EXPECT_EQ(bag->GetCount(), 1u);
    EXPECT_STREQ(bag->GetValue("kept"), "yes");
    // FromString takes a C string, so content with a NUL would be cut there: the binary case would
    // become "a=1\n" and parse without an error.
    if (c.content.find('\0') == std::string::npos) {
      EXPECT_THROW(session.FromString(c.content.c_str(), *bag), VmException);
      EXPECT_STREQ(bag->GetValue("kept"), "yes");
    }
  }
}

// A text without escapes is read in one piece, one with an escape line by line: both read each
// line's key up to its first '=' and the rest of the line as its value.
TEST_F(PropertiesSessionTest, LinesAreCutAtTheirFirstEqualsWithOrWithoutEscapes) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string text;
    Pairs expected;
  };
  // count lines of different lengths in key order, far more than 4 KiB in all.
  auto ManyLines = [](int count) {
    Case c;
    for (int i = 0; i < count; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "k%05d", i);
      // Lengths run from 0 to 22, so every 23rd line has an empty value. The zero-padded keys keep
      // number order and text order the same, and 600 lines make 11379 bytes.
      const std::string value(static_cast<std::size_t>(i % 23), static_cast<char>('a' + i % 26));
      c.text += std::string(key) + "=" + value + "\n";
      c.expected.emplace_back(key, value);
    }
    return c;
  };
  // Only the first '=' separates: "b=x=y" gives b the value "x=y", and "c==" gives c the value
  // "=". After 63 'k' the separator is byte 63, the last of its 64-byte step, and the value begins
  // the next step.
  const Case cases[] = {
      {"", {}},
      {"a=1\n", {{"a", "1"}}},
      {"a=\nb=x=y\nc==\n", {{"a", ""}, {"b", "x=y"}, {"c", "="}}},
      {"version=8.5\nchecksum=0123\nmtime=1\n",
       {{"checksum", "0123"}, {"mtime", "1"}, {"version", "8.5"}}},
      {"long-key-of-a-line=" + std::string(300, 'v') + "\nk=\n",
       {{"k", ""}, {"long-key-of-a-line", std::string(300, 'v')}}},
      {"\xc3\xa9=\x80\n~=~\n", {{"~", "~"}, {"\xc3\xa9", "\x80"}}},
      // Line feeds and '=' at and around the 64-byte steps the text is marked in.
      {std::string(63, 'k') + "=v\n" + std::string(64, 'm') + "=\n",
       {{std::string(63, 'k'), "v"}, {std::string(64, 'm'), ""}}},
      {"a=" + std::string(61, 'v') + "\nb=1\n", {{"a", std::string(61, 'v')}, {"b", "1"}}},
      {std::string(130, 'k') + "=" + std::string(60, '=') + "\nz=\n",
       {{std::string(130, 'k'), std::string(60, '=')}, {"z", ""}}},
      ManyLines(600),
  };
  for (const Case& c : cases) {
    for (const bool withEscape : {false, true}) {
      // The same lines with one more that holds an escape, which makes them read line by line.
      const std::string text = withEscape ? c.text + "zz=\\x41\n" : c.text;
      SCOPED_TRACE(text);
      Pairs expected = c.expected;
      if (withEscape) expected.emplace_back("zz", "A");
      const std::string path = dir.WriteFile("lines.vmi", text);
      std::unique_ptr<PropertyBag> read(session.Read(path.c_str()));
      std::unique_ptr<PropertyBag> parsed(session.FromString(text.c_str()));
      EXPECT_TRUE(PropertyBag::Equals(*read, *NewBag(expected), 0, 0));
      EXPECT_TRUE(PropertyBag::Equals(*parsed, *NewBag(expected), 0, 0));
      // The count and the lookups check the bag without relying on Equals.
      ASSERT_EQ(read->GetCount(), expected.size());
      for (const auto& [key, value] : expected) {
        EXPECT_STREQ(read->GetValue(key.c_str()), value.c_str());
      }
    }
  }
}

TEST_F(PropertiesSessionTest, UnreadablePathsGiveClearErrors) {
  const std::string file = dir.WriteFile("plain", "a=1\n");
  dir.MakeDir("folder");
  const std::string large = dir.Sub("large.vmi");
  {
    // 17 lines of 1048579 bytes make 17825843 in all. They repeat one key, so parsing them would
    // end in the duplicate code 0208E; the expected 0204E means the size is refused instead.
    std::string line = "k=" + std::string(1 << 20, 'x') + "\n";
    FILE* out = fopen(large.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 17; ++i) fwrite(line.data(), 1, line.size(), out);
    fclose(out);
  }
  struct Case {
    std::string path;
    const char* code;
    bool missing;
  };
  // An absent file, an absent folder and a path that leads through a plain file all count as
  // missing. A folder or an oversized file does exist, so it must not be reported as
  // NoFileException.
  const Case cases[] = {
      {dir.Sub("absent.vmi"), "QRXFSL0000201E", true},
      {dir.Sub("no/such/folder/x.vmi"), "QRXFSL0000201E", true},
      {file + "/below-a-file.vmi", "QRXFSL0000201E", true},
      {dir.Sub("folder"), "QRXFSL0000203E", false},
      {large, "QRXFSL0000204E", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto bag = NewBag({{"kept", "yes"}});
    try {
      session.Read(c.path.c_str(), *bag);
      ADD_FAILURE() << "no exception";
    } catch (const NoFileException& e) {
      EXPECT_TRUE(c.missing);
      EXPECT_STREQ(e.GetTypeName(), "Velmontari::FileSystem::NoFileException");
      EXPECT_STREQ(e.GetCode(), c.code);
    } catch (const VmException& e) {
      EXPECT_FALSE(c.missing);
      EXPECT_STREQ(e.GetCode(), c.code);
    }
    EXPECT_STREQ(bag->GetValue("kept"), "yes");
  }
  EXPECT_THROW(session.Read(nullptr), Utilities::InvalidArgumentException);
}

TEST_F(PropertiesSessionTest, AtomicWriteReplacesWithModeAndLeavesNoTemporary) {
  const std::string path = dir.Sub("w.vmi");
  // With this umask a new file gets 0666 & ~027 = 0640. The umask belongs to the whole process, so
  // it is put back right after the write.
  mode_t old = umask(027);
  session.Write(*NewBag({{"a", "1"}}), path.c_str(), PropertiesSession::WRITE_ATOMIC);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  setenv("VM_FSYNC", "1", 1);  // the flushing path writes the same bytes
  session.Write(*NewBag({{"b", "2"}}), path.c_str(), PropertiesSession::WRITE_ATOMIC);
  unsetenv("VM_FSYNC");
  EXPECT_EQ(Testing::ReadWholeFile(path), "b=2\n");
  session.Write(*NewBag({{"c", "3"}}), path.c_str(), 0);  // in place
  EXPECT_EQ(Testing::ReadWholeFile(path), "c=3\n");
  // The one remaining name shows that neither kind of write left a temporary behind.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"w.vmi"});

  // A file that is replaced keeps its permission bits, whatever the umask.
  for (mode_t mode : {0444u, 0600u, 0664u}) {
    // 0444 has no write bit, so the replacement cannot depend on opening the old file for writing.
    // 0664 would shrink to 0644 under a umask of 022 if the bits were only passed when the new
    // file is created.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    session.Write(*NewBag({{"d", "4"}}), path.c_str(), PropertiesSession::WRITE_ATOMIC);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
}

// Lines out of key order are read in one sort, not one insertion each; the bag comes out in
// key order and a key given twice is found wherever the two lines stand.
TEST_F(PropertiesSessionTest, KeysInAnyOrderAreReadSortedAndDuplicatesFound) {
  constexpr int kKeys = 50000;
  std::string reversed;
  std::string sorted;
  // The condition compares before it decrements, so i runs from 49999 down to 0. Adding 100000
  // gives each number six digits, which makes text order equal number order.
  for (int i = kKeys; i-- > 0;) reversed += "key" + std::to_string(100000 + i) + "=v\n";
  for (int i = 0; i < kKeys; ++i) sorted += "key" + std::to_string(100000 + i) + "=v\n";
  const std::string path = dir.WriteFile("reversed.vmi", reversed);
  auto bag = NewBag({});
  session.Read(path.c_str(), *bag);
  EXPECT_EQ(bag->GetCount(), static_cast<std::size_t>(kKeys));
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of 600000 bytes on a
  // mismatch.
  EXPECT_TRUE(Text(session.ToString(*bag)) == sorted) << "not in key order";
  // The equal keys stand apart or side by side. In the second text the two b lines become
  // neighbours only once the lines are sorted.
  const std::string duplicates[] = {"b=1\na=2\nb=3\n", "c=1\nb=2\na=3\nb=4\n", "z=1\nz=2\n"};
  for (const std::string& text : duplicates) {
    SCOPED_TRACE(text);
    auto kept = NewBag({{"kept", "yes"}});
    try {
      session.FromString(text.c_str(), *kept);
      ADD_FAILURE() << "no exception";
    } catch (const VmException& e) {
      EXPECT_STREQ(e.GetCode(), "QRXFSL0000208E");
    }
    EXPECT_EQ(kept->GetCount(), 1u);
  }
}

// A writer killed between creating its temporary and renaming it leaves ".~NAME.PID.N": the
// first writer of another process into that folder removes the temporaries of processes that
// no longer run, and keeps those of running ones.
TEST_F(PropertiesSessionTest, TemporariesOfWritersThatNoLongerRunAreRemoved) {
  // The child ends at once, and waitpid then collects it. Until that happens its process number
  // still counts as taken, and the temporary named after it would not be stale.
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  pid_t running = fork();
  ASSERT_GE(running, 0);
  // This child sleeps in pause, so its number stays in use during the write. It leaves through
  // _exit, which skips the cleanup of the test program it was copied from.
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string stale = ".~a.vmi." + std::to_string(gone) + ".7";
  const std::string live = ".~a.vmi." + std::to_string(running) + ".0";
  // These come close to the pattern of a temporary but do not fit it: the first has no process
  // number, the second lacks the leading ".~" and the third has "x" where the number belongs. They
  // must survive.
  const std::string others[] = {".~notes", "a.vmi.12345.1", ".~b.vmi.x.1"};
  dir.WriteFile(stale, "half");
  dir.WriteFile(live, "half");
  for (const std::string& other : others) dir.WriteFile(other, "user's");
  // The cleaning belongs to a process's first write into a folder, so no other Write into this
  // folder may come before it. The sleeping child is killed only afterwards, as it has to be
  // running while the temporaries are judged.
  session.Write(*NewBag({{"a", "1"}}), dir.Sub("a.vmi").c_str(), PropertiesSession::WRITE_ATOMIC);
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  std::vector<std::string> names = FolderEntries(dir.Path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {live, "a.vmi"};
  for (const std::string& other : others) expected.push_back(other);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Every failure says what failed and on which file, not only its code.
TEST_F(PropertiesSessionTest, ExceptionsNameTheFileAndWhatIsWrong) {
  const std::string malformed = dir.WriteFile("bad.vmi", "no separator\n");
  const std::string folder = dir.MakeDir("folder.vmi");
  struct Case {
    std::function<void()> call;
    std::string path;
    const char* why;
  };
  // The calls are stored and run later in the loop, so they refer to locals that outlive the
  // table. In the last case the message has to name the absent folder, not the file that was to be
  // written in it.
  const Case cases[] = {
      {[&] { session.Read(malformed.c_str()); }, malformed, "not in the property-file format"},
      {[&] { session.Read(dir.Sub("none.vmi").c_str()); }, dir.Sub("none.vmi"), "no property file"},
      {[&] { session.Read(folder.c_str()); }, folder, "cannot read"},
      {[&] {
         session.Write(*NewBag({{"a", "1"}}), folder.c_str(), 16);
       },
       folder, "cannot write"},
      {[&] {
         session.Write(*NewBag({{"a", "1"}}), dir.Sub("no/x.vmi").c_str(), 16);
       },
       dir.Sub("no"), "no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const VmException& e) {
      const std::string text = e.what();
      // The closing quote is part of the search, so the folder "no" is not found by mistake as the
      // start of "no/x.vmi".
      EXPECT_NE(text.find("\"" + c.path + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
  }
}

TEST_F(PropertiesSessionTest, FailedWriteKeepsOldStateAndRemovesTemporary) {
  // The target is a folder that holds a file: the rename cannot replace it.
  const std::string blocked = dir.MakeDir("blocked.vmi");
  dir.WriteFile("blocked.vmi/inside", "keep");
  auto bag = NewBag({{"a", "1"}});
  // Both ways of writing have to fail on this target and leave nothing new beside it.
  for (int flags : {PropertiesSession::WRITE_ATOMIC, 0}) {
    EXPECT_THROW(session.Write(*bag, blocked.c_str(), flags), VmException) << flags;
  }
  EXPECT_EQ(Testing::ReadWholeFile(dir.Sub("blocked.vmi/inside")), "keep");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"blocked.vmi"});
  // The folder of the target does not exist.
  EXPECT_THROW(session.Write(*bag, dir.Sub("missing/x.vmi").c_str(), 16), VmException);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"blocked.vmi"});
}

TEST_F(PropertiesSessionTest, KilledWriterLeavesWholeOldOrNewFile) {
  // Two versions large enough that a write takes several system calls' worth of bytes.
  auto first = NewBag({});
  auto second = NewBag({});
  // The versions differ in every value and in length, 83490 bytes against 75490, so a mixture or a
  // cut file equals neither of them.
  for (int i = 0; i < 400; ++i) {
    std::string key = "key-" + std::to_string(i);
    first->SetValue(key.c_str(), std::string(200, 'a').c_str());
    second->SetValue(key.c_str(), std::string(180, 'b').c_str());
  }
  const std::string path = dir.Sub("loop.vmi");
  // The file has to exist before the first round, since the parent may read before the child has
  // written anything.
  session.Write(*first, path.c_str(), PropertiesSession::WRITE_ATOMIC);

  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed assertion below must not leave the writer running.
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        // A pid of 0 is skipped because kill would then signal the whole process group. It is 0 in
        // the child's own copy and again once the parent has collected the writer.
        if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
      }
    } reaper{child};
    if (child == 0) {
      for (unsigned n = 0;; ++n) {
        try {
          // Even rounds write the second version and odd ones the first, so the very first write
          // already changes the file.
          session.Write(n % 2 ? *first : *second, path.c_str(), PropertiesSession::WRITE_ATOMIC);
        } catch (...) {
          // A failing writer ends with a normal exit status, which the parent tells apart from the
          // kill by WIFSIGNALED. No test assertion runs in the child.
          _exit(3);
        }
      }
    }
    // While the writer runs, every read sees one whole version; then it is killed mid-loop.
    auto whole = [&](const PropertyBag& read) {
      return PropertyBag::Equals(read, *first, 0, 0) || PropertyBag::Equals(read, *second, 0, 0);
    };
    // The number of reads grows from 50 in the first round to 270 in the last, so the kill falls
    // at different points of the writer's loop.
    for (int i = 0; i < 50 + round * 20; ++i) {
      std::unique_ptr<PropertyBag> read(session.Read(path.c_str()));
      ASSERT_TRUE(whole(*read)) << "round " << round << " read " << i << " saw " << read->GetCount()
                                << " keys";
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Once collected, the number may be given to another process, so the Reaper must no longer
    // signal it. This has to come before the assertion below, which can leave the function.
    reaper.pid = 0;
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped on its own";

    // The kill may have fallen in the middle of a write; the path must still name one complete
    // version.
    std::unique_ptr<PropertyBag> read(session.Read(path.c_str()));
    EXPECT_TRUE(whole(*read)) << "round " << round << " read back " << read->GetCount() << " keys";
  }
}

TEST_F(PropertiesSessionTest, AddCopiesIntoCustomProperties) {
  // The added bags are temporaries that are gone when the statement ends, so the session has to
  // hold copies. The second Add merges: b changes from 2 to 3 and a stays.
  session.Add(*NewBag({{"a", "1"}, {"b", "2"}}));
  session.Add(*NewBag({{"b", "3"}}));
  EXPECT_TRUE(
      PropertyBag::Equals(session.GetCustomProperties(), *NewBag({{"a", "1"}, {"b", "3"}}), 0, 0));
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
