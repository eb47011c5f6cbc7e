// Writers killed with SIGKILL at random moments, in a loop: child processes doing Writes,
// four-argument Writes, Moves and record-store puts are killed mid-work, and after each kill
// the test checks what a crash may leave: every record reads back whole (the old or the new
// version), none is lost, no temporary file stays once the next writer has run, nothing blocks
// the next run, and every folder has its record after the next four-argument Write.
// VM_CRASH_ROUNDS sets the kills per kind of writer (default 80, well under a minute in all).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::PathExists;
using Testing::TempDir;

int Rounds() {
  const char* setting = std::getenv("VM_CRASH_ROUNDS");
  const int rounds = setting != nullptr ? std::atoi(setting) : 0;
  return rounds > 0 ? rounds : 80;
}

// The two versions a writer alternates between; large enough that a write takes several
// system calls, so that kills land inside writes.
std::string Version(int n) { return std::string(24 * 1024, n % 2 ? 'b' : 'a'); }

std::unique_ptr<MetadataOutput> NewSession() {
  return std::unique_ptr<MetadataOutput>(MetadataFactory::NewMetadataOutput());
}

// The comment of the item record at path as a fresh session reads it; "<missing>" when there is
// no record, "<refused>" when the file cannot be read as a record.
std::string CommentAt(const std::string& path) {
  auto session = NewSession();
  ItemMetadata& item = session->GetMetadataInput().NewItemMetadata();
  try {
    session->GetMetadataInput().Read(path.c_str(), item, false);
  } catch (const NoMetadataException&) {
    return "<missing>";
  } catch (const Utilities::VmException& e) {
    return std::string("<refused> ") + e.what();
  }
  const char* comment = item.GetComment();
  return comment != nullptr ? comment : "";
}

bool IsWhole(const std::string& comment) { return comment == Version(0) || comment == Version(1); }

// The temporary files (".~NAME.PID.N") in a metadata folder.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name).compare(0, 2, ".~") == 0) found.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return found;
}

// One line of what the kills of one kind of writer left, in the test's output.
void Report(const std::string& text) { std::printf("[ crash    ] %s\n", text.c_str()); }

// Runs work in a child process for a random moment, then kills it with SIGKILL. The child never
// returns: work loops until it is killed.
class CrashLoop : public ::testing::Test {
 protected:
  void KillDuring(const std::function<void(int)>& work, int round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int n = 0;; ++n) work(n);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "crash child: %s\n", e.what());
      }
      _exit(3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(m_random() % 30000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped on its own";
  }

  // Runs one write of the record of path in a new process (the next writer), and waits.
  void NextWriterWrites(const std::string& path) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto session = NewSession();
      ItemMetadataWrite& item = session->NewItemMetadataWrite();
      item.SetComment(Version(0).c_str());
      try {
        session->Write(item, path.c_str(), false);
      } catch (...) {
        _exit(4);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next writer failed";
  }

  TempDir m_dir;
  std::mt19937 m_random{std::random_device{}()};
};

TEST_F(CrashLoop, KilledWritesLeaveWholeRecordsAndNoTemporaries) {
  m_dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
  const std::string root = m_dir.Sub("w");
  const std::string path = root + "/d/a.c";
  NextWriterWrites(path);
  int versions[2] = {0, 0};
  int temporaries = 0;
  for (int round = 0; round < Rounds(); ++round) {
    KillDuring(
        [&](int n) {
          auto session = NewSession();
          ItemMetadataWrite& item = session->NewItemMetadataWrite();
          item.SetComment(Version(n).c_str());
          session->Write(item, path.c_str(), false);
        },
        round);
    const std::string comment = CommentAt(path);
    ASSERT_TRUE(IsWhole(comment)) << "round " << round << ": " << comment.substr(0, 80);
    ++versions[comment == Version(1)];
    temporaries += !Temporaries(root + "/d/.vmeta").empty();
    NextWriterWrites(path);
    ASSERT_EQ(Temporaries(root + "/d/.vmeta"), std::vector<std::string>{}) << "round " << round;
  }
  Report("Write: " + std::to_string(Rounds()) + " kills; record whole every time (" +
         std::to_string(versions[0]) + " with one version, " + std::to_string(versions[1]) +
         " with the other); " + std::to_string(temporaries) +
         " kills left a temporary, none left after the next writer");
}

TEST_F(CrashLoop, KilledFourArgumentWritesAreMendedByTheNextOne) {
  m_dir.MakeDir("w");
  const std::string root = m_dir.Sub("w");
  int branches = 0;
  int holes = 0;
  for (int round = 0; round < Rounds(); ++round) {
    // Each write in a new branch, so that a kill lands among the writes of folder records.
    const std::string base = "r" + std::to_string(round);
    KillDuring(
        [&](int n) {
          auto session = NewSession();
          ItemMetadataWrite& item = session->NewItemMetadataWrite();
          item.SetComment(Version(n).c_str());
          const std::string relative = base + "/n" + std::to_string(n) + "/a/b/f.c";
          session->Write(item, (root + "/" + relative).c_str(), relative.c_str(), false);
        },
        round);
    for (int n = 0; PathExists(root + "/" + base + "/n" + std::to_string(n)); ++n) {
      ++branches;
      const std::string branch = base + "/n" + std::to_string(n);
      const std::vector<std::string> records = {
          "/.vmeta/workarea.vmc", "/.vmeta/" + base + ".vmd",
          "/" + base + "/.vmeta/n" + std::to_string(n) + ".vmd", "/" + branch + "/.vmeta/a.vmd",
          "/" + branch + "/a/.vmeta/b.vmd"};
      for (const std::string& record : records) holes += !PathExists(root + record);
      const std::string comment = CommentAt(root + "/" + branch + "/a/b/f.c");
      ASSERT_TRUE(comment == "<missing>" || IsWhole(comment)) << comment.substr(0, 80);
      // The next four-argument Write there leaves every folder with its record.
      const std::string relative = branch + "/a/b/next.c";
      auto session = NewSession();
      ItemMetadataWrite& item = session->NewItemMetadataWrite();
      session->Write(item, (root + "/" + relative).c_str(), relative.c_str(), false);
      for (const std::string& record : records) {
        ASSERT_TRUE(PathExists(root + record)) << "round " << round << ": " << record;
      }
    }
    NextWriterWrites(root + "/" + base + "/n0/a/b/f.c");
    ASSERT_EQ(Temporaries(root + "/" + base + "/n0/a/b/.vmeta"), std::vector<std::string>{});
  }
  Report("four-argument Write: " + std::to_string(Rounds()) + " kills over " +
         std::to_string(branches) + " branches; " + std::to_string(holes) +
         " folder records missing after the kills, all there after the next write");
}

TEST_F(CrashLoop, KilledMovesLoseNoRecord) {
  m_dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
  const std::string root = m_dir.Sub("w");
  const std::string places[] = {root + "/m/a.c", root + "/n/b.c"};
  const std::string folders[] = {root + "/m/.vmeta", root + "/n/.vmeta"};
  NextWriterWrites(places[0]);
  int bothPlaces = 0;
  int temporaries = 0;
  for (int round = 0; round < Rounds(); ++round) {
    KillDuring(
        [&](int) {
          auto session = NewSession();
          // Back and forth between the two places, from wherever the record is.
          const int from = PathExists(folders[0] + "/a.c.vmi") ? 0 : 1;
          session->Move(places[from].c_str(), places[1 - from].c_str(), true);
        },
        round);
    const std::string comments[] = {CommentAt(places[0]), CommentAt(places[1])};
    const bool there[] = {comments[0] != "<missing>", comments[1] != "<missing>"};
    ASSERT_TRUE(there[0] || there[1]) << "round " << round << ": the record is lost";
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(!there[i] || IsWhole(comments[i])) << comments[i].substr(0, 80);
    }
    bothPlaces += there[0] && there[1];
    temporaries += !Temporaries(folders[0]).empty() || !Temporaries(folders[1]).empty();
    // The next move goes on from where the record is; the next writers clear the temporaries.
    const int from = there[0] ? 0 : 1;
    auto session = NewSession();
    session->Move(places[from].c_str(), places[1 - from].c_str(), true);
    ASSERT_TRUE(IsWhole(CommentAt(places[1 - from]))) << "round " << round;
    NextWriterWrites(places[1 - from]);
    session->Move(places[1 - from].c_str(), places[from].c_str(), true);
    NextWriterWrites(places[from]);
    ASSERT_EQ(Temporaries(folders[0]), std::vector<std::string>{}) << "round " << round;
    ASSERT_EQ(Temporaries(folders[1]), std::vector<std::string>{}) << "round " << round;
  }
  Report("Move: " + std::to_string(Rounds()) + " kills; no record lost; " +
         std::to_string(bothPlaces) + " kills came between the new record and the old one's " +
         "removal (record at both places, whole); " + std::to_string(temporaries) +
         " left a temporary, none left after the next writers");
}

// The record-store puts, with the store's own integrity check after the loop.
TEST_F(CrashLoop, KilledStorePutsLeaveWholeRecordsAndASoundStore) {
  const std::string store = m_dir.Sub("store/records.db");
  Testing::ScopedEnv setting("VM_RECORD_STORE", store.c_str());
  auto put = [](void* handle, int n) {
    const std::string value = Version(n) + std::to_string(n);
    int result = VelGetRecord(handle, "/w/a.c", 0);
    for (int code : {1, 2, 3}) {
      if (result == 0) {
        result = VelUpdateAttribute(handle, code, 1, value.data(), static_cast<int>(value.size()));
      }
    }
    return result == 0 ? VelPutRecord(handle) : result;
  };
  {
    void* handle = nullptr;
    char message[1000];
    ASSERT_EQ(VelInitMetaData(&handle, message, sizeof message), 0) << message;
    ASSERT_EQ(put(handle, 0), 0);
    VelTermMetaData(handle);
  }
  for (int round = 0; round < Rounds(); ++round) {
    KillDuring(
        [&](int n) {
          void* handle = nullptr;
          char message[1000];
          if (VelInitMetaData(&handle, message, sizeof message) != 0)
            throw std::runtime_error(message);
          for (int i = 0; i < 20; ++i) {
            if (put(handle, n * 20 + i) != 0) throw std::runtime_error("put failed");
          }
          VelTermMetaData(handle);
        },
        round);
    // The next run opens the store at once and finds the three attributes of one put.
    void* handle = nullptr;
    char message[1000];
    ASSERT_EQ(VelInitMetaData(&handle, message, sizeof message), 0) << message;
    ASSERT_EQ(VelGetRecord(handle, "/w/a.c", 1), 0) << "round " << round;
    std::vector<std::string> values;
    for (int code : {1, 2, 3}) {
      VelAttribute* attribute = nullptr;
      ASSERT_EQ(VelStartSearch(handle, code), 0);
      ASSERT_EQ(VelGetNextAttribute(handle, &attribute), 0);
      ASSERT_NE(attribute, nullptr) << "round " << round << ": attribute " << code;
      values.emplace_back(static_cast<const char*>(attribute->value), attribute->length);
    }
    EXPECT_TRUE(values[0] == values[1] && values[1] == values[2]) << "round " << round;
    VelCloseRecordEx(handle, 1);
    ASSERT_EQ(put(handle, round), 0) << "round " << round;
    VelTermMetaData(handle);
  }
  Report("record-store put: " + std::to_string(Rounds()) +
         " kills; the store opened at once after each, every record whole");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
