// A real work area for the provider tests, made through a session the way a client makes one:
// files and folders on disk, records written with Write (which adds the directory records
// above and the work-area record), files and folders moved on disk and their records carried
// with Move. Every provider test runs once with read-ahead off and once with it on
// (VM_READ_THREADS "1" and "4"): ReadAheadTest sets the setting for the test's whole life.
#ifndef VELMONTARI_TESTS_PROVIDERS_WORK_AREA_H
#define VELMONTARI_TESTS_PROVIDERS_WORK_AREA_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/codes.h"
#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Testing {

class WorkArea {
 public:
  // A work area in folder "w" of dir: the folder and its work-area record.
  explicit WorkArea(const TempDir& dir);
  ~WorkArea();

  const std::string& Root() const { return m_root; }
  // Root() + "/" + relative.
  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
  Metadata::MetadataOutput& Session() { return *m_session; }

  // A file with content on disk and no record.
  void Plain(const std::string& relative, const std::string& content = "x");
  // A file on disk with an item record; fill sets the record's values before it is written.
  void Tracked(const std::string& relative,
               const std::function<void(Metadata::ItemMetadataWrite&)>& fill = nullptr);
  // A folder on disk with its directory record.
  void Folder(const std::string& relative,
              const std::function<void(Metadata::DirMetadataWrite&)>& fill = nullptr);
  // Moves a file or folder on disk and carries its record with the session's Move.
  void MoveFile(const std::string& from, const std::string& to);
  void MoveFolder(const std::string& from, const std::string& to);
  // Sets the work-area record's values.
  void Settings(const std::function<void(Metadata::WorkAreaMetadataWrite&)>& fill);

 private:
  std::string m_root;
  std::unique_ptr<Metadata::MetadataOutput> m_session;
};

// Parameterised over the read-ahead setting.
class ReadAheadTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScopedEnv m_threads{"VM_READ_THREADS", GetParam()};
  TempDir m_dir;
  WorkArea m_area{m_dir};
};

}  // namespace Testing
}  // namespace Velmontari

#define VM_READ_AHEAD_SUITE(Suite) \
  INSTANTIATE_TEST_SUITE_P(ReadAhead, Suite, ::testing::Values("1", "4"))

#endif
