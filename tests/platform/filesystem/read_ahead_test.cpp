#include "velmontari/platform/filesystem/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {
namespace {

using Testing::ScopedEnv;
using Testing::TempDir;

int ThreadsOfProcess() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// The thread count once joined threads are gone: the kernel may list a joined thread for a
// moment after join returns, so the count is read again for a short while until it drops.
int ThreadsOfStoppedProcess(int expected) {
  int count = ThreadsOfProcess();
  for (int i = 0; i < 200 && count > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = ThreadsOfProcess();
  }
  return count;
}

// What Read makes of a path: the bag's text, or the code of the exception.
// What Read makes of a path through engine (none: the file is read as it is).
std::string Outcome(const PropertiesSession& session, const std::string& path,
                    ScanEngine* engine = nullptr) {
  std::unique_ptr<PropertyBag> bag(session.NewCustomProperties());
  try {
    session.Read(path.c_str(), *bag, engine);
  } catch (const NoFileException& e) {
    return std::string("no file ") + e.GetCode();
  } catch (const Utilities::VmException& e) {
    return std::string("refused ") + e.GetCode();
  }
  Utilities::OwnedText text(session.ToString(*bag));
  return text.get();
}

std::string NumberedRecord(int i) { return "n=" + std::to_string(i) + "\nversion=8.5\n"; }

// A valid record text of about 40 KB, more than one read of a record file takes at once.
std::string LargeRecordText() {
  std::string large;
  for (int i = 0; large.size() < 40000; ++i) large += "k" + std::to_string(100000 + i) + "=v\n";
  return large;
}

// What reading each path gives after change(), before restore() puts the files back.
template <typename Change, typename Restore>
std::vector<std::string> OutcomesWhileChanged(const PropertiesSession& session,
                                              const std::vector<std::string>& paths,
                                              Change&& change, Restore&& restore,
                                              ScanEngine* engine = nullptr) {
  change();
  std::vector<std::string> outcomes;
  for (const std::string& path : paths) outcomes.push_back(Outcome(session, path, engine));
  restore();
  return outcomes;
}

TEST(ReadAheadTest, ThreadCountFromSetting) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int fallback = std::min(cores, 16);
  const struct {
    const char* setting;
    int expected;
  } cases[] = {{"1", 1},         {"4", 4},         {"64", 64},
               {"0", fallback},  {"65", fallback}, {"-2", fallback},
               {"3x", fallback}, {"", fallback},   {nullptr, fallback}};
  for (const auto& c : cases) {
    ScopedEnv env("VM_READ_THREADS", c.setting);
    EXPECT_EQ(ReadAhead::GetThreadCount(), c.expected) << (c.setting ? c.setting : "unset");
  }
}

// Every kind of record file, good and bad, read with reading ahead off and on, in the order
// given and in another: the outcomes and the trace lines are the same.
TEST(ReadAheadTest, OutcomesAndTracesDoNotDependOnReadingAhead) {
  TempDir dir;
  std::vector<std::string> paths = {
      dir.WriteFile("w/.vmeta/good.vmi", "a=1\nversion=8.5\n"),
      dir.WriteFile("w/.vmeta/empty.vmi", ""),
      dir.WriteFile("w/.vmeta/escaped.vmi", "k\\=ey=va\\nlue\n"),
      dir.WriteFile("w/.vmeta/malformed.vmi", "no separator\n"),
      dir.WriteFile("w/.vmeta/truncated.vmi", "a=1"),
      dir.WriteFile("w/.vmeta/binary.vmi", std::string("a=\0\n", 4)),
      dir.WriteFile("w/.vmeta/twice.vmi", "a=1\na=2\n"),
      dir.WriteFile("w/.vmeta/large.vmi", std::string(PropertiesSession::MAX_FILE_SIZE + 1, 'x')),
      dir.MakeDir("w/.vmeta/folder.vmd"),
      dir.Sub("w/.vmeta/missing.vmi"),
      dir.Sub("w/nowhere/.vmeta/missing.vmi"),
      dir.Sub("w/.vmeta/fifo.vmi"),
      dir.Sub("w/.vmeta/link.vmi"),
      dir.Sub("w/.vmeta/dangling.vmi"),
  };
  ASSERT_EQ(mkfifo(dir.Sub("w/.vmeta/fifo.vmi").c_str(), 0644), 0);
  ASSERT_EQ(symlink("good.vmi", dir.Sub("w/.vmeta/link.vmi").c_str()), 0);
  ASSERT_EQ(symlink("gone.vmi", dir.Sub("w/.vmeta/dangling.vmi").c_str()), 0);
  std::vector<std::string> reversed(paths.rbegin(), paths.rend());

  PropertiesSession session;
  auto run = [&](const char* threads, const std::vector<std::string>& order) {
    ScopedEnv env("VM_READ_THREADS", threads);
    const std::string trace = dir.Sub(std::string("trace-") + threads);
    QFSTraceSetTarget(trace.c_str());
    std::vector<std::string> outcomes;
    {
      ScanEngine engine;
      ReadAhead& ahead = engine.ReadAheadOf(paths);
      EXPECT_EQ(ahead.IsActive(), std::string(threads) != "1");
      ahead.WaitForReads();
      for (const std::string& path : order) outcomes.push_back(Outcome(session, path, &engine));
    }
    QFSTraceSetTarget("");
    outcomes.push_back(Testing::ReadWholeFile(trace));
    std::remove(trace.c_str());
    return outcomes;
  };
  for (const auto* order : {&paths, &reversed}) {
    std::vector<std::string> off = run("1", *order);
    EXPECT_EQ(run("4", *order), off);
    EXPECT_EQ(run("16", *order), off);
    EXPECT_NE(off.back(), "");  // the refused files were traced
  }
  EXPECT_EQ(Outcome(session, paths[0]), "a=1\nversion=8.5\n");
  EXPECT_EQ(Outcome(session, paths[9]), std::string("no file QRXFSL0000201E"));
}

// Bytes read ahead are what Read gives, once per path: a file changed after it was read ahead
// reads as it was, a second Read reads the disk. Without reading ahead the disk is read.
TEST(ReadAheadTest, ReadGivesTheBytesReadAheadOnce) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    paths.push_back(dir.WriteFile("w/.vmeta/f" + std::to_string(i) + ".vmi", NumberedRecord(i)));
  }
  PropertiesSession session;
  for (const char* threads : {"1", "3"}) {
    const bool on = std::string(threads) != "1";
    ScopedEnv env("VM_READ_THREADS", threads);
    ScanEngine engine;
    ReadAhead& ahead = engine.ReadAheadOf(paths);
    ASSERT_EQ(ahead.GetPathCount(), on ? paths.size() : 0u);
    ahead.WaitForReads();
    for (int i = 0; i < 50; ++i)
      dir.WriteFile("w/.vmeta/f" + std::to_string(i) + ".vmi", "n=new\n");
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(Outcome(session, paths[i], &engine), on ? NumberedRecord(i) : "n=new\n") << threads;
    }
    EXPECT_EQ(Outcome(session, paths[7], &engine), "n=new\n");
    for (int i = 0; i < 50; ++i)
      dir.WriteFile("w/.vmeta/f" + std::to_string(i) + ".vmi", NumberedRecord(i));
  }
}

// More paths than the threads may hold at once, asked for in a shuffled order, with paths that
// are not in the list among them: every read gives the file's own bytes.
TEST(ReadAheadTest, AnyOrderAndPathsBeyondTheWindow) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int f = 0; f < 10; ++f) {
    for (int i = 0; i < 1000; ++i) {
      const int n = f * 1000 + i;
      paths.push_back(dir.WriteFile(
          "w/d" + std::to_string(f) + "/.vmeta/" + std::to_string(i) + ".vmi", NumberedRecord(n)));
    }
  }
  const std::string stranger = dir.WriteFile("w/.vmeta/stranger.vmi", "s=1\n");
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(11);
  std::shuffle(order.begin() + order.size() / 2, order.end(), random);
  ScopedEnv env("VM_READ_THREADS", "4");
  PropertiesSession session;
  ScanEngine engine;
  engine.ReadAheadOf(paths);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    ASSERT_EQ(Outcome(session, paths[i], &engine), NumberedRecord(static_cast<int>(i)));
    if (k % 1000 == 0) {
      ASSERT_EQ(Outcome(session, stranger, &engine), "s=1\n");
    }
  }
}

// Engines are separate: a read goes through the engine it is given and no other, whichever
// engines live, also on another thread. Every thread an engine started is gone with it.
TEST(ReadAheadTest, EnginesAreSeparateAndLeaveNoThreadBehind) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 3000; ++i) {
    paths.push_back(dir.WriteFile("w/.vmeta/f" + std::to_string(i) + ".vmi", NumberedRecord(i)));
  }
  ScopedEnv env("VM_READ_THREADS", "8");
  const int before = ThreadsOfProcess();
  PropertiesSession session;
  {
    ScanEngine outer;
    ReadAhead& ahead = outer.ReadAheadOf(paths);
    ASSERT_EQ(outer.GetReadAhead(), &ahead);
    // Workers end as soon as every path is read, which a descheduled test thread may not see.
    EXPECT_LE(ThreadsOfProcess(), before + 8);
    ahead.WaitForReads();
    dir.WriteFile("w/.vmeta/f0.vmi", "n=new\n");
    dir.WriteFile("w/.vmeta/f1.vmi", "n=new\n");
    {
      ScanEngine inner;
      inner.ReadAheadOf(std::vector<std::string>{paths[0]}).WaitForReads();
      // Read ahead after the change by inner, before it by outer; without an engine, the disk.
      EXPECT_EQ(Outcome(session, paths[0], &inner), "n=new\n");
      EXPECT_EQ(Outcome(session, paths[0], &outer), NumberedRecord(0));
      EXPECT_EQ(Outcome(session, paths[1]), "n=new\n");
    }
    // Another thread reads through the engine it is given, or none.
    std::string seen;
    std::string plain;
    std::thread([&] {
      seen = Outcome(session, paths[1], &outer);
      plain = Outcome(session, paths[2]);
    }).join();
    EXPECT_EQ(seen, NumberedRecord(1));
    EXPECT_EQ(plain, NumberedRecord(2));
    outer.EndReadAhead();
    EXPECT_EQ(outer.GetReadAhead(), nullptr);
    EXPECT_EQ(Outcome(session, paths[3], &outer), NumberedRecord(3));
    dir.WriteFile("w/.vmeta/f0.vmi", NumberedRecord(0));
    dir.WriteFile("w/.vmeta/f1.vmi", NumberedRecord(1));
  }
  // Destroyed while its threads are reading, or before they started.
  for (int round = 0; round < 20; ++round) {
    ScanEngine engine;
    engine.ReadAheadOf(paths);
    if (round % 2 == 0) {
      EXPECT_EQ(Outcome(PropertiesSession(), paths[0], &engine), NumberedRecord(0));
    }
  }
  EXPECT_EQ(ThreadsOfStoppedProcess(before), before);
}

// The record files of a view's nodes in pre-order, as the metadata path rules name them.
std::vector<std::string> RecordFilesOf(const LocalFolder& folder) {
  std::vector<std::string> records;
  std::unique_ptr<Utilities::ConstIterator<int>> nodes(folder.GetTree().GetIterator(0));
  while (nodes->HasNext()) {
    int node = nodes->Next();
    if (node == folder.GetTree().GetRoot()) continue;
    const LocalStat& stat = folder.GetLocalStat(node);
    Utilities::OwnedText text(stat.GetUniPath().GetPath());
    Utilities::OwnedText record(Metadata::MetadataUtils::ToPath(text.get(), stat.IsFolder()));
    records.push_back(record.get());
  }
  return records;
}

// Texts of every size, from empty to larger than any block, stay where they were written and
// read back whole, however the table grew. Joining leaves the empty ones out and keeps the
// very texts alive once the table they came from is gone; texts added to the joined table
// before and after land beside them without overwriting any.
TEST(ReadAheadTest, PathTableKeepsEveryTextAcrossGrowth) {
  std::unique_ptr<ReadAheadPaths> owned(new ReadAheadPaths());
  ReadAheadPaths& table = *owned;
  std::vector<std::string> expected;
  std::vector<const char*> places;
  const std::size_t lengths[] = {0,   1,    15,    16,       255,           256,
                                 257, 4095, 70000, 1u << 20, (1u << 20) + 3};
  for (int round = 0; round < 40; ++round) {
    if (round == 20) table.Reserve(1000, 3u << 20);
    for (std::size_t length : lengths) {
      std::string text(length, static_cast<char>('a' + (round + length) % 26));
      if (round % 2 == 0) {
        table.Add(text);
      } else {
        // In three parts, the last two as NUL-terminated texts.
        const std::size_t cut = length / 3;
        const std::string second = text.substr(cut, cut);
        const std::string third = text.substr(2 * cut);
        table.Append(text.data(), cut, second.c_str(), round % 4 == 1 ? third.c_str() : nullptr);
        if (round % 4 != 1) text.resize(2 * cut);
      }
      expected.push_back(text);
      places.push_back(table.At(table.Size() - 1));
    }
  }
  ASSERT_EQ(expected.size(), table.Size());
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(places[i], table.At(i)) << i;
    ASSERT_EQ(expected[i].size(), table.LengthAt(i)) << i;
    ASSERT_EQ(expected[i], std::string(table.At(i))) << i;  // NUL-terminated at its length
    bytes += expected[i].size() + 1;
  }
  EXPECT_EQ(bytes, table.Bytes());

  ReadAheadPaths joined;
  joined.Add("before");  // the joined table's own block, with room left in it
  joined.AppendFrom(table, 3, 30);
  joined.Add("between");
  joined.AppendFrom(table, 30, table.Size());
  joined.Add(std::string(300, 'z'));
  owned.reset();
  std::vector<std::string> kept = {"before"};
  std::vector<const char*> keptPlaces = {nullptr};
  for (std::size_t i = 3; i < expected.size(); ++i) {
    if (i == 30) {
      kept.push_back("between");
      keptPlaces.push_back(nullptr);
    }
    if (expected[i].empty()) continue;
    kept.push_back(expected[i]);
    keptPlaces.push_back(places[i]);
  }
  kept.push_back(std::string(300, 'z'));
  keptPlaces.push_back(nullptr);
  ASSERT_EQ(kept.size(), joined.Size());
  std::size_t joinedBytes = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (keptPlaces[i] != nullptr) {
      ASSERT_EQ(keptPlaces[i], joined.At(i)) << i;  // not copied
    }
    ASSERT_EQ(kept[i].size(), joined.LengthAt(i)) << i;
    ASSERT_EQ(kept[i], std::string(joined.At(i))) << i;
    joinedBytes += kept[i].size() + 1;
  }
  EXPECT_EQ(joinedBytes, joined.Bytes());
}

// A folder view's read-ahead holds the record file of every node but the root, in pre-order,
// as the metadata path rules name them.
TEST(ReadAheadTest, FolderViewRecordsInTreeOrder) {
  TempDir dir;
  dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
  dir.WriteFile("w/a.c", "x");
  dir.WriteFile("w/.vmeta/a.c.vmi", "name=a.c\n");
  dir.WriteFile("w/sub/b.c", "x");
  dir.WriteFile("w/.vmeta/sub.vmd", "name=sub\n");
  dir.WriteFile("w/sub/.vmeta/b.c.vmi", "name=b.c\n");
  dir.WriteFile("w/sub/deeper/c.c", "x");
  dir.WriteFile("w/sub/deeper/untracked.c", "x");
  dir.WriteFile("w/sub/.vmeta/deeper.vmd", "name=deeper\n");
  dir.WriteFile("w/sub/deeper/.vmeta/c.c.vmi", "name=c.c\n");
  LocalFolder folder;
  folder.Populate(dir.Sub("w").c_str(), nullptr, nullptr, nullptr);

  const std::vector<std::string> expected = RecordFilesOf(folder);
  ASSERT_EQ(expected.size(), 6u);

  PropertiesSession session;
  for (const char* threads : {"1", "2"}) {
    ScopedEnv env("VM_READ_THREADS", threads);
    std::vector<std::string> outcomes;
    {
      ScanEngine engine;
      ReadAhead& ahead = engine.ReadAheadOf(folder);
      ahead.WaitForReads();
      EXPECT_EQ(ahead.GetPathCount(), std::string(threads) == "1" ? 0u : expected.size());
      // Changed after reading ahead: with threads, each node reads as it was.
      for (const std::string& path : expected) {
        if (Testing::PathExists(path))
          dir.WriteFile(path.substr(dir.Path().size() + 1), "changed=1\n");
      }
      for (const std::string& path : expected) outcomes.push_back(Outcome(session, path, &engine));
    }
    std::vector<std::string> want = {"name=a.c\n",    "name=sub\n", "name=b.c\n",
                                     "name=deeper\n", "name=c.c\n", "no file QRXFSL0000201E"};
    if (std::string(threads) == "1") {
      want = {"changed=1\n", "changed=1\n", "changed=1\n",
              "changed=1\n", "changed=1\n", "no file QRXFSL0000201E"};
    }
    EXPECT_EQ(outcomes, want) << threads;
    dir.WriteFile("w/.vmeta/a.c.vmi", "name=a.c\n");
    dir.WriteFile("w/.vmeta/sub.vmd", "name=sub\n");
    dir.WriteFile("w/sub/.vmeta/b.c.vmi", "name=b.c\n");
    dir.WriteFile("w/sub/.vmeta/deeper.vmd", "name=deeper\n");
    dir.WriteFile("w/sub/deeper/.vmeta/c.c.vmi", "name=c.c\n");
  }
}

// A view asked to prepare a read-ahead works its record files out while it lists its folders on
// several threads; the read-ahead takes them over, and they are the ones it would work out
// itself. A view changed after it was listed hands over none. Listed on one thread, it hands over
// the same files, with the same record files marked as listed regular files.
TEST(ReadAheadTest, FolderViewPreparesTheRecordFilesWhileListing) {
  TempDir dir;
  dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
  for (const char* file : {"w/a.c", "w/b b.c", "w/z.vmi", "w/sub/b.c", "w/sub/deeper/c.c",
                           "w/sub/deeper/deepest/d.c", "w/sub/other/e.c", "w/last/f.c"}) {
    dir.WriteFile(file, "x");
  }
  dir.MakeDir("w/empty");
  dir.WriteFile("w/.vmeta/a.c.vmi", "name=a.c\n");
  dir.WriteFile("w/.vmeta/gone.c.vmi", "name=gone.c\n");  // a record without its file
  dir.WriteFile("w/sub/.vmeta/lost.vmd", "name=lost\n");  // ... without its folder
  FileSystem::LocalFolderScope withRecords;
  withRecords.ChildFiles().ChildFolders().Metadata().Recursive();
  FileSystem::LocalFolderScope plain;
  plain.ChildFiles().ChildFolders().Recursive();
  for (const FileSystem::LocalFolderScope* scope : {&plain, &withRecords}) {
    SCOPED_TRACE(scope == &plain ? "files and folders" : "with record-only entries");
    auto populated = [&](bool prepare) {
      auto folder = std::make_unique<LocalFolder>();
      folder->SetFilter(new Filter(*scope));
      if (prepare) folder->PrepareReadAhead();
      folder->Populate(dir.Sub("w").c_str(), nullptr, nullptr, nullptr);
      return folder;
    };
    ScopedEnv env("VM_READ_THREADS", "3");
    std::unique_ptr<LocalFolder> prepared = populated(true);
    const std::vector<std::string> expected = RecordFilesOf(*prepared);
    ASSERT_EQ(expected.size(), scope == &plain ? 14u : 16u);
    {
      ScanEngine engine;
      ReadAhead& ahead = engine.ReadAheadOf(*prepared);
      EXPECT_EQ(ahead.GetPaths(), expected);
    }
    EXPECT_EQ(prepared->TakeReadAheadPaths(), nullptr);  // taken
    {
      ScanEngine engine;
      ReadAhead& ahead = engine.ReadAheadOf(*populated(false));
      EXPECT_EQ(ahead.GetPaths(), expected);
    }
    // Changed after listing: the read-ahead works out the files of the view as it is now.
    std::unique_ptr<LocalFolder> changed = populated(true);
    const int first = changed->GetTree().GetChild(changed->GetTree().GetRoot(), 0);
    changed->GetUniPath(first).SetFile("renamed.c");
    ASSERT_EQ(changed->TakeReadAheadPaths(), nullptr);
    changed = populated(true);
    changed->GetUniPath(first).SetFile("renamed.c");
    std::vector<std::string> renamed = expected;
    renamed[0] = dir.Sub("w/.vmeta/renamed.c.vmi");
    {
      ScanEngine engine;
      ReadAhead& ahead = engine.ReadAheadOf(*changed);
      EXPECT_EQ(ahead.GetPaths(), renamed);
    }
    // What each table holds: the texts, each with whether its record file was listed.
    auto entriesOf = [](const ReadAheadPaths& table) {
      std::vector<std::pair<std::string, bool>> entries;
      for (std::size_t i = 0; i < table.Size(); ++i) {
        entries.emplace_back(std::string(table.At(i), table.LengthAt(i)), table.ListedRegularAt(i));
      }
      return entries;
    };
    std::unique_ptr<ReadAheadPaths> onThreads = populated(true)->TakeReadAheadPaths();
    ASSERT_NE(onThreads, nullptr);
    ScopedEnv off("VM_READ_THREADS", "1");
    std::unique_ptr<ReadAheadPaths> onOne = populated(true)->TakeReadAheadPaths();
    ASSERT_NE(onOne, nullptr);
    const auto entries = entriesOf(*onOne);
    EXPECT_EQ(entries, entriesOf(*onThreads));
    std::vector<std::string> texts;
    std::vector<std::string> listed;
    for (const auto& entry : entries) {
      texts.push_back(entry.first);
      if (entry.second) listed.push_back(entry.first);
    }
    EXPECT_EQ(texts, expected);
    // Only a listed metadata folder tells which record files are there.
    std::vector<std::string> records;
    if (scope == &withRecords) {
      records = {dir.Sub("w/.vmeta/a.c.vmi"), dir.Sub("w/.vmeta/gone.c.vmi"),
                 dir.Sub("w/sub/.vmeta/lost.vmd")};
    }
    EXPECT_EQ(listed, records);
  }
}

// A folder view's read-ahead knows the record file it expects next by the stat of its node,
// whether the view prepared the files while listing or the read-ahead worked them out; that very
// text, passed on, reads what was read ahead. With reading ahead off, the files the view
// prepared are known the same way and read as they are on disk. Another node's stat, a path
// read out of turn, a list of paths and a view that prepared nothing with reading ahead off give
// none.
TEST(ReadAheadTest, NextPathIsKnownByTheStatItWasWorkedOutFrom) {
  TempDir dir;
  dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
  for (const char* file : {"w/a.c", "w/sub/b.c", "w/sub/deeper/c.c", "w/sub/e.c", "w/z.c"}) {
    dir.WriteFile(file, "x");
  }
  FileSystem::LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Recursive();
  auto populated = [&](bool prepare) {
    auto folder = std::make_unique<LocalFolder>();
    folder->SetFilter(new Filter(scope));
    if (prepare) folder->PrepareReadAhead();
    folder->Populate(dir.Sub("w").c_str(), nullptr, nullptr, nullptr);
    return folder;
  };
  PropertiesSession session;
  for (const char* threads : {"3", "1"}) {
    const bool ahead = std::string(threads) != "1";
    ScopedEnv env("VM_READ_THREADS", threads);
    for (bool prepare : {true, false}) {
      SCOPED_TRACE(
          std::string(prepare ? "prepared while listing" : "worked out by the read-ahead") +
          ", threads " + threads);
      std::unique_ptr<LocalFolder> folder = populated(prepare);
      const LocalFolder& view = *folder;  // (a stat asked for change drops the prepared files)
      const std::vector<std::string> expected = RecordFilesOf(view);
      std::vector<const LocalStat*> stats;
      std::unique_ptr<Utilities::ConstIterator<int>> nodes(view.GetTree().GetIterator(0));
      while (nodes->HasNext()) {
        const int node = nodes->Next();
        if (node != view.GetTree().GetRoot()) stats.push_back(&view.GetLocalStat(node));
      }
      ASSERT_EQ(stats.size(), 7u);
      auto writeRecords = [&](const char* prefix) {
        for (const std::string& record : expected) {
          dir.WriteFile(record.substr(dir.Path().size() + 1), prefix + record + "\n");
        }
      };
      writeRecords("was=");
      ScanEngine engine;
      ReadAhead& reader = engine.ReadAheadOf(view);
      reader.WaitForReads();
      writeRecords("changed=");
      if (!ahead && !prepare) {
        for (const LocalStat* stat : stats) EXPECT_EQ(reader.NextPathOf(*stat), nullptr);
        continue;
      }
      // Read ahead before the change, or read now.
      const std::string read = ahead ? "was=" : "changed=";
      for (std::size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(reader.NextPathOf(*stats[(i + 1) % stats.size()]), nullptr);
        if (i == 5) {
          // Read out of turn: the reader is past it, and nothing is expected for it any more.
          EXPECT_EQ(Outcome(session, expected[6], &engine), read + expected[6] + "\n");
          EXPECT_EQ(reader.NextPathOf(*stats[i]), nullptr);
          EXPECT_EQ(reader.NextPathOf(*stats[6]), nullptr);
          continue;
        }
        if (i == 6) {
          EXPECT_EQ(reader.NextPathOf(*stats[i]), nullptr);
          continue;
        }
        const char* next = reader.NextPathOf(*stats[i]);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(std::string(next), expected[i]);
        EXPECT_EQ(Outcome(session, next, &engine), read + expected[i] + "\n");
      }
      for (const LocalStat* stat : stats) EXPECT_EQ(reader.NextPathOf(*stat), nullptr);
    }
  }
  std::unique_ptr<LocalFolder> folder = populated(true);
  const LocalFolder& view = *folder;
  const LocalStat& first = view.GetLocalStat(view.GetTree().GetChild(view.GetTree().GetRoot(), 0));
  for (const char* threads : {"3", "1"}) {
    ScopedEnv env("VM_READ_THREADS", threads);
    ScanEngine engine;
    ReadAhead& list = engine.ReadAheadOf(RecordFilesOf(view));
    EXPECT_EQ(list.NextPathOf(first), nullptr) << threads;
  }
}

// With reading ahead off, the reader reads each file by its name in its folder, which it lists
// once to know its regular files. Files that change after that listing read as they are on disk.
TEST(ReadAheadTest, FilesChangedAfterTheirFolderWasListedReadAsOnDisk) {
  TempDir dir;
  const std::string first = dir.WriteFile("w/.vmeta/first.vmi", "a=1\n");
  std::vector<std::string> paths;
  for (const char* name : {"fifo", "folder", "large", "empty", "link", "gone", "malformed"}) {
    paths.push_back(dir.WriteFile(std::string("w/.vmeta/") + name + ".vmi", "b=2\n"));
  }
  const std::string large = LargeRecordText();
  auto change = [&] {
    for (const std::string& path : paths) ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(paths[0].c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(paths[1].c_str(), 0755), 0);
    dir.WriteFile("w/.vmeta/large.vmi", large);
    dir.WriteFile("w/.vmeta/empty.vmi", "");
    ASSERT_EQ(symlink("first.vmi", paths[4].c_str()), 0);
    dir.WriteFile("w/.vmeta/malformed.vmi", "no separator\n");
  };
  auto restore = [&] {
    ::unlink(paths[0].c_str());
    ::rmdir(paths[1].c_str());
    for (std::size_t i = 2; i < paths.size(); ++i) ::unlink(paths[i].c_str());
    for (const std::string& path : paths)
      dir.WriteFile(path.substr(dir.Path().size() + 1), "b=2\n");
  };
  PropertiesSession session;
  const std::vector<std::string> expected = OutcomesWhileChanged(session, paths, change, restore);
  EXPECT_EQ(expected[2].size(), large.size());
  EXPECT_EQ(expected[3], "");
  for (const char* threads : {"1", "3"}) {
    ScopedEnv env("VM_READ_THREADS", threads);
    ScanEngine engine;
    engine.ReadAheadOf(std::vector<std::string>{first});
    EXPECT_EQ(Outcome(session, first, &engine), "a=1\n");  // the folder is open and listed now
    EXPECT_EQ(OutcomesWhileChanged(session, paths, change, restore, &engine), expected) << threads;
  }
}

// The record files of a folder view's nodes, listed as regular files while the view was
// populated and changed before they were read ahead (or, with reading ahead off, read by the
// reader as that listing showed them), read as they are on disk: a FIFO (also one a writer has
// put bytes in), a folder, a larger file, an empty one, a link, a missing and a malformed one
// give what reading them without a read-ahead gives.
TEST(ReadAheadTest, RecordFilesChangedAfterTheViewListedThemReadAsOnDisk) {
  TempDir dir;
  const char* const names[] = {"fifo", "fed",  "folder",    "large", "empty",
                               "link", "gone", "malformed", "same"};
  std::vector<std::string> records;
  for (const char* name : names) {
    dir.WriteFile(std::string("w/") + name, "x");
    records.push_back(dir.WriteFile(std::string("w/.vmeta/") + name + ".vmi", "b=2\n"));
  }
  const std::string large = LargeRecordText();
  int writer = -1;
  auto change = [&] {
    for (std::size_t i = 0; i + 1 < records.size(); ++i) ASSERT_EQ(::unlink(records[i].c_str()), 0);
    ASSERT_EQ(mkfifo(records[0].c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(records[1].c_str(), 0644), 0);
    writer = ::open(records[1].c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "a=1\n", 4), 4);
    ASSERT_EQ(::mkdir(records[2].c_str(), 0755), 0);
    dir.WriteFile("w/.vmeta/large.vmi", large);
    dir.WriteFile("w/.vmeta/empty.vmi", "");
    ASSERT_EQ(symlink("same.vmi", records[5].c_str()), 0);
    dir.WriteFile("w/.vmeta/malformed.vmi", "no separator\n");
  };
  auto restore = [&] {
    ::close(writer);
    ::unlink(records[0].c_str());
    ::unlink(records[1].c_str());
    ::rmdir(records[2].c_str());
    for (std::size_t i = 3; i + 1 < records.size(); ++i) ::unlink(records[i].c_str());
    for (const std::string& record : records)
      dir.WriteFile(record.substr(dir.Path().size() + 1), "b=2\n");
  };
  PropertiesSession session;
  const std::vector<std::string> expected = OutcomesWhileChanged(session, records, change, restore);
  EXPECT_EQ(expected[1].rfind("refused ", 0), 0u) << expected[1];
  EXPECT_EQ(expected[3].size(), large.size());
  EXPECT_EQ(expected.back(), "b=2\n");

  FileSystem::LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Metadata().Recursive();
  for (const char* threads : {"3", "1"}) {
    ScopedEnv env("VM_READ_THREADS", threads);
    const bool ahead = std::string(threads) != "1";
    for (int round = 0; round < 3; ++round) {
      auto folder = std::make_unique<LocalFolder>();
      folder->SetFilter(new Filter(scope));
      folder->PrepareReadAhead();
      folder->Populate(dir.Sub("w").c_str(), nullptr, nullptr, nullptr);
      const LocalFolder& view = *folder;
      const LocalStat& first =
          view.GetLocalStat(view.GetTree().GetChild(view.GetTree().GetRoot(), 0));
      change();
      std::vector<std::string> outcomes;
      {
        ScanEngine engine;
        ReadAhead& reader = engine.ReadAheadOf(view);
        ASSERT_EQ(reader.GetPathCount(), ahead ? records.size() : 0u);
        // The reader goes by the view's listing.
        ASSERT_NE(reader.NextPathOf(first), nullptr);
        ASSERT_EQ(std::string(reader.NextPathOf(first)), RecordFilesOf(view)[0]);
        reader.WaitForReads();
        for (const std::string& record : records)
          outcomes.push_back(Outcome(session, record, &engine));
      }
      restore();
      ASSERT_EQ(outcomes.size(), expected.size());
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(outcomes[i] == expected[i])
            << names[i] << " in round " << round << " with threads " << threads << ": "
            << outcomes[i].substr(0, 40) << " (" << outcomes[i].size() << " bytes), not "
            << expected[i].substr(0, 40) << " (" << expected[i].size() << " bytes)";
      }
    }
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
