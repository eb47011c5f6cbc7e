/*
 * Checks the file helpers against outside references: digests against the md5sum command, sizes
 * and times against what the test itself wrote or set. Each test builds its files in its own
 * TempDir, calls a helper and compares the result together with the out-parameters, which must
 * also hold defined values after a failure. The digest comparison starts a shell, so md5sum has to
 * be installed where the tests run.
 */
#include "velmontari/platform/filesystem/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/utilities/os_memory.h"

namespace {

using Velmontari::Testing::TempDir;

// The digest that md5sum prints for path.
std::string Md5sum(const std::string& path) {
  // The single quotes keep a path with spaces in one argument, so the path itself must not contain
  // a single quote.
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char line[128] = {0};
  // The line begins with the 32 hex digits, followed by the file name, which is cut off here. No
  // output gives "", which equals no digest.
  std::string out = fgets(line, sizeof line, pipe) != nullptr ? std::string(line, 32) : "";
  pclose(pipe);
  return out;
}

// A fixed seed gives the same bytes in every run, so a digest that differs can be reproduced.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

TEST(CheckfileTest, MatchesMd5sum) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  // The two random contents are 1048579 and 5243657 bytes long. Neither is a multiple of 1 MiB, so
  // a reader working in such chunks ends on a short one.
  const Case cases[] = {
      {"empty", ""},
      {"small", "abc"},
      {"one chunk and a bit", RandomBytes((1 << 20) + 3, 1)},
      {"several chunks", RandomBytes(5 * (1 << 20) + 777, 2)},
      {"name with spaces", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile(std::string(c.name) + ".bin", c.content);
    char checksum[33];
    // All 33 bytes are filled, the last one too, so the comparison below needs both the digits and
    // the closing NUL to come from the call.
    std::memset(checksum, 'z', sizeof checksum);
    int64_t size = -1;
    char* error = nullptr;
    ASSERT_EQ(metadata_checkfile(path.c_str(), checksum, &size, &error), 0);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(std::string(checksum), Md5sum(path));
    EXPECT_EQ(size, static_cast<int64_t>(c.content.size()));
    EXPECT_NE(metadata_checkfile_exists(path.c_str()), 0);
  }
  EXPECT_EQ(Md5sum(dir.Sub("empty.bin")), "d41d8cd98f00b204e9800998ecf8427e");  // md5sum itself
}

TEST(CheckfileTest, FailuresGiveErrorNumberAndNewText) {
  TempDir dir;
  dir.MakeDir("folder");
  struct Case {
    const char* path;
    int error;
  };
  const std::string missing = dir.Sub("missing");
  const std::string folder = dir.Sub("folder");
  const Case cases[] = {{missing.c_str(), ENOENT},
                        {folder.c_str(), EISDIR},
                        {"", EINVAL},
                        {nullptr, EINVAL},
                        {"/dev/null", EINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    // The outputs start with values that a failing call has to clear: the text becomes empty and
    // the size 0.
    char checksum[33] = "not touched";
    int64_t size = 99;
    char* error = nullptr;
    EXPECT_EQ(metadata_checkfile(c.path, checksum, &size, &error), c.error);
    ASSERT_NE(error, nullptr);
    EXPECT_GT(std::strlen(error), 0u);
    // The error text belongs to the caller and is released through the matching platform function.
    OsFreeMemoryFunc(error, __FILE__, __LINE__);
    EXPECT_STREQ(checksum, "");
    EXPECT_EQ(size, 0);
    // Without a place for the text the error number is still given.
    EXPECT_EQ(metadata_checkfile(c.path, checksum, &size, nullptr), c.error);
  }
  EXPECT_EQ(metadata_checkfile_exists(missing.c_str()), 0);
  EXPECT_NE(metadata_checkfile_exists(folder.c_str()), 0);
}

TEST(OsStatTest, ReportsSizeTimeAndKind) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "12345");
  // A time past 2038 needs the 64-bit field.
  const struct timespec times[2] = {{4102444800, 0}, {4102444800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  OsStatRecord record;
  ASSERT_EQ(OsStat(file.c_str(), &record), 0);
  EXPECT_EQ(record.size, 5);
  EXPECT_EQ(record.modTime, 4102444800LL);
  EXPECT_EQ(record.isFolder, 0);
  EXPECT_TRUE(S_ISREG(record.mode));
  EXPECT_EQ(OsGetFileModTime(file.c_str()), 4102444800LL);

  ASSERT_EQ(OsStat(dir.Path().c_str(), &record), 0);
  EXPECT_NE(record.isFolder, 0);

  // Cleared first, so that the 2 seen below was set by this call.
  errno = 0;
  record.size = 77;
  EXPECT_EQ(OsStat(dir.Sub("missing").c_str(), &record), 2);
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(record.size, 0);
  EXPECT_EQ(OsStat(nullptr, &record), 2);
  EXPECT_EQ(OsGetFileModTime(dir.Sub("missing").c_str()), 0);
}

// One file above 4 GiB, sparse so that it costs no disk: size and digest must not wrap.
TEST(CheckfileTest, FileAboveFourGiB) {
  TempDir dir;
  const std::string path = dir.Sub("sparse.bin");
  // This is 4294967307; a count kept in 32 bits would come out as 11.
  const int64_t size = (int64_t{1} << 32) + 11;
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Writing only the last 11 bytes sets the full length, and the gap before them reads as zeros.
    ASSERT_EQ(pwrite(fd, "tail-bytes!", 11, size - 11), 11);
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    close(fd);
  }
  OsStatRecord record;
  ASSERT_EQ(OsStat(path.c_str(), &record), 0);
  EXPECT_EQ(record.size, size);
  char checksum[33];
  int64_t read = 0;
  char* error = nullptr;
  ASSERT_EQ(metadata_checkfile(path.c_str(), checksum, &read, &error), 0);
  EXPECT_EQ(read, size);
  EXPECT_EQ(std::string(checksum), Md5sum(path));
}

}  // namespace
