/*
 * Checks how environment settings turn into answers: symbol values with their defaults, the host
 * platform, and the target of the trace log. Settings are changed through guards held in small
 * blocks, so each block states the environment it relies on. The trace target and the host
 * override are state of the whole process, which is why the tests put them back before they
 * finish. Where a test needs untouched trace state, or must capture standard error, it forks a
 * child and judges it by its exit status and the files it leaves.
 */
#include "velmontari/platform/utilities/os_symbols.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace Utilities {
namespace {

using Testing::ReadWholeFile;
using Testing::TempDir;

using EnvGuard = Testing::ScopedEnv;

// Takes ownership of the returned text and copies it out before the owner releases it. A null
// answer becomes "<null>", so a symbol without a value can be told from one whose value is empty.
std::string Symbol(const char* name) {
  OwnedText value(OsGetSymbol(name));
  return value ? std::string(value.get()) : std::string("<null>");
}

TEST(OsSymbolsTest, SettingsAndTheirDefaults) {
  {
    EnvGuard unset("VM_USE_CHECKSUMS", nullptr);
    EXPECT_EQ(Symbol("VM_USE_CHECKSUMS"), "1");
    EXPECT_TRUE(VmSymbols::UseChecksums());
  }
  {
    EnvGuard off("VM_USE_CHECKSUMS", "0");
    EXPECT_EQ(Symbol("VM_USE_CHECKSUMS"), "0");
    EXPECT_FALSE(VmSymbols::UseChecksums());
  }
  {
    EnvGuard unset("VM_FSYNC", nullptr);
    EXPECT_EQ(Symbol("VM_FSYNC"), "0");
  }
  {
    EnvGuard unset("VM_RECORD_STORE", nullptr);
    // The default is built below the data folder: "/data/home" plus "/velmontari/records.db". HOME
    // plays no part while XDG_DATA_HOME is set.
    EnvGuard data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(Symbol("VM_RECORD_STORE"), "/data/home/velmontari/records.db");
  }
  {
    EnvGuard unset("VM_RECORD_STORE", nullptr);
    // XDG_DATA_HOME has to be unset here as well, or a value inherited from the caller's
    // environment would win over HOME.
    EnvGuard data("XDG_DATA_HOME", nullptr);
    EnvGuard home("HOME", "/home/u");
    EXPECT_EQ(Symbol("VM_RECORD_STORE"), "/home/u/.local/share/velmontari/records.db");
  }
  {
    // Without a home there is no default: not a store below the current folder.
    EnvGuard unset("VM_RECORD_STORE", nullptr);
    EnvGuard data("XDG_DATA_HOME", nullptr);
    EnvGuard home("HOME", nullptr);
    EXPECT_EQ(Symbol("VM_RECORD_STORE"), "<null>");
  }
  {
    EnvGuard store("VM_RECORD_STORE", "/tmp/r.db");
    EXPECT_EQ(Symbol("VM_RECORD_STORE"), "/tmp/r.db");
  }
  {
    EnvGuard unset("VM_TRACE", nullptr);
    EXPECT_EQ(Symbol("VM_TRACE"), "<null>");
  }
  EXPECT_EQ(Symbol(nullptr), "<null>");
  EXPECT_EQ(Symbol(""), "<null>");
}

TEST(OsSymbolsTest, NamesAndSeparators) {
  EXPECT_STREQ(GetItemMetadataSuffixSymbol(), ".vmi");
  EXPECT_STREQ(GetDirMetadataSuffixSymbol(), ".vmd");
  EXPECT_STREQ(GetMetadataDirNameSymbol(), ".vmeta");
  EXPECT_EQ(OsGetDirSeparator(UniPlatform::UP_UNIX), '/');
  // The separator is looked up by a plain int, so a bare code works as well as a named constant.
  EXPECT_EQ(OsGetDirSeparator(6), '/');
  EXPECT_EQ(OsGetDirSeparator(UniPlatform::UP_OS390), '/');
  EXPECT_EQ(OsGetDirSeparator(UniPlatform::UP_WINDOWS), '\\');
  EXPECT_EQ(OsGetDirSeparator(UniPlatform::UP_OS2), '\\');
}

TEST(UniPlatformTest, HostFromSettingAndOverride) {
  {
    EnvGuard unset("VM_HOST", nullptr);
    EXPECT_EQ(UniPlatform::GetHost(), UniPlatform::UP_UNIX);
  }
  {
    EnvGuard host("VM_HOST", "os390");
    EXPECT_EQ(UniPlatform::GetHost(), UniPlatform::UP_OS390);
    // An explicit host wins over VM_HOST. Setting UP_UNKNOWN drops the override, so the next call
    // answers from the setting again (os390); without that step the block below would still see
    // Windows.
    UniPlatform::SetHost(UniPlatform::UP_WINDOWS);
    EXPECT_EQ(UniPlatform::GetHost(), UniPlatform::UP_WINDOWS);
    UniPlatform::SetHost(UniPlatform::UP_UNKNOWN);
    EXPECT_EQ(UniPlatform::GetHost(), UniPlatform::UP_OS390);
  }
  {
    EnvGuard host("VM_HOST", "no-such-system");
    EXPECT_EQ(UniPlatform::GetHost(), UniPlatform::UP_UNIX);
  }
  // Each code in the range must survive the trip to its name and back, UP_UNKNOWN included. The
  // loop steps through the enum by number, so it relies on UP_UNKNOWN being the lowest code and
  // UP_UNIX the highest; a platform added outside these bounds would not be covered.
  for (int code = UniPlatform::UP_UNKNOWN; code <= UniPlatform::UP_UNIX; ++code) {
    auto platform = static_cast<UniPlatform::Platform>(code);
    EXPECT_EQ(UniPlatform::FromName(UniPlatform::GetName(platform)), platform);
  }
  EXPECT_EQ(UniPlatform::FromName("Windows"), UniPlatform::UP_WINDOWS);
  EXPECT_EQ(UniPlatform::FromName(nullptr), UniPlatform::UP_UNKNOWN);
  EXPECT_TRUE(UniPlatform::Equals(UniPlatform::UP_OS390, UniPlatform::UP_OS390));
  EXPECT_FALSE(UniPlatform::Equals(UniPlatform::UP_OS390, UniPlatform::UP_UNIX));
  EXPECT_TRUE(UniPlatform::IsCaseInsensitive(UniPlatform::UP_WINDOWS));
  EXPECT_FALSE(UniPlatform::IsCaseInsensitive(UniPlatform::UP_UNIX));
}

TEST(QFSTraceTest, OffThenOnToAFile) {
  TempDir dir;
  const std::string path = dir.Sub("trace.log");
  QFSTraceSetTarget("");  // off
  QFSTrace("hidden %s", 0, "line", 0);
  EXPECT_FALSE(Testing::PathExists(path));

  QFSTraceSetTarget(path.c_str());
  // The format has no newline and the next one ends in "\n", yet the file must hold exactly one
  // line for each: a newline is added only where it is lacking.
  QFSTrace("Metadata initialization failed with %d (%s)", 0, 2, "no store", 0);
  QFSTrace("second\n", 0, 0);
  QFSTraceSetTarget("");
  QFSTrace("after %d", 0, 3, 0);
  EXPECT_EQ(ReadWholeFile(path), "Metadata initialization failed with 2 (no store)\nsecond\n");

  // A target file is appended to, never truncated.
  QFSTraceSetTarget(path.c_str());
  QFSTrace("third", 0, 0);
  QFSTraceSetTarget("");
  EXPECT_EQ(ReadWholeFile(path),
            "Metadata initialization failed with 2 (no store)\nsecond\nthird\n");

  // An unusable target leaves tracing off instead of failing.
  QFSTraceSetTarget(dir.Sub("missing/dir/trace.log").c_str());
  QFSTrace("nowhere", 0, 0);
  QFSTraceSetTarget("");
  EXPECT_FALSE(Testing::PathExists(dir.Sub("missing")));
}

// A fresh process takes its trace target from VM_TRACE on its first trace line: the test
// runs this same program again with the setting and a marker, and reads what it wrote.
TEST(QFSTraceTest, TargetFromTheSettingInAFreshProcess) {
  // This branch runs only in the program started below. It must come before the fork, or each new
  // process would start another. _Exit flushes no stdio buffers, so the line has to be in the file
  // by the time QFSTrace returns.
  if (const char* marker = std::getenv("VM_TRACE_TEST_CHILD")) {
    QFSTrace("from %s %d", 0, marker, 7, 0);
    std::_Exit(0);
  }
  TempDir dir;
  const std::string path = dir.Sub("child.log");
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The variables are set after the fork, so the parent's environment stays as it was. The exec
    // is needed too: a forked copy alone would inherit trace state that earlier tests had already
    // set up.
    setenv("VM_TRACE", path.c_str(), 1);
    setenv("VM_TRACE_TEST_CHILD", "child", 1);
    execl("/proc/self/exe", "trace-child",
          "--gtest_filter=QFSTraceTest.TargetFromTheSettingInAFreshProcess", nullptr);
    // Reached only when execl fails; the status 127 then fails the check for 0 in the parent.
    std::_Exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(path), "from child 7\n");
}

// A trace target that is no regular file (a FIFO nobody reads, a device) is refused at once
// with a line on standard error that names it: the first traced call never blocks.
TEST(QFSTraceTest, TargetThatIsNoRegularFileIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.Sub("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    const std::string errors = dir.Sub("stderr.txt");
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      alarm(20);  // a blocked open ends the child with SIGALRM
      // Standard error is redirected before the target is set, so the refusal is caught whichever
      // of the two trace calls prints it. O_TRUNC empties the file for the second target, so the
      // message about the FIFO cannot pass for the one about the device.
      int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      QFSTraceSetTarget(target.c_str());
      QFSTrace("a line", 0, 0);
      // Ends the child here, so it does not return into the test runner and carry on with the
      // remaining tests.
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by SIGALRM has not exited normally, so a blocked open shows up here.
    ASSERT_TRUE(WIFEXITED(status)) << "the traced call blocked";
    const std::string said = ReadWholeFile(errors);
    EXPECT_NE(said.find("\"" + target + "\" (VM_TRACE) refused"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
