/*
 * Sets up work areas on the real disk for the provider tests and keeps their records in step
 * through one session held for the object's life. Helpers that add a record first put the file or
 * folder in place, then take a new record from the session, let the caller fill it and write it.
 * The move helpers rename on disk before telling the session. Callers pass paths relative to the
 * root.
 */
#include "tests/providers/work_area.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Testing {

namespace fs = std::filesystem;

WorkArea::WorkArea(const TempDir& dir)
    : m_root(dir.MakeDir("w")), m_session(Metadata::MetadataFactory::NewMetadataOutput()) {
  // The null fill writes the work-area record without setting values, so the root is a work area
  // before any test adds files.
  Settings(nullptr);
}

WorkArea::~WorkArea() = default;

void WorkArea::Plain(const std::string& relative, const std::string& content) {
  fs::create_directories(fs::path(Path(relative)).parent_path());
  // Opening with "wb" empties an existing file, so repeated calls for one path replace its
  // content.
  FILE* file = std::fopen(Path(relative).c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + Path(relative));
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

void WorkArea::Tracked(const std::string& relative,
                       const std::function<void(Metadata::ItemMetadataWrite&)>& fill) {
  Plain(relative);
  Metadata::ItemMetadataWrite& record = m_session->NewItemMetadataWrite();
  // Calling an empty std::function throws, so the default null fill has to be skipped.
  if (fill) fill(record);
  m_session->Write(record, Path(relative).c_str(), relative.c_str(), false);
}

void WorkArea::Folder(const std::string& relative,
                      const std::function<void(Metadata::DirMetadataWrite&)>& fill) {
  fs::create_directories(Path(relative));
  Metadata::DirMetadataWrite& record = m_session->NewDirMetadataWrite();
  if (fill) fill(record);
  // Folders are named to the session with a trailing slash, so "d" is passed as "d/" below the
  // root.
  m_session->Write(record, (Path(relative) + "/").c_str(), (relative + "/").c_str(), false);
}

void WorkArea::MoveFile(const std::string& from, const std::string& to) {
  // The rename does not create missing folders, so the target's parent has to exist first.
  fs::create_directories(fs::path(Path(to)).parent_path());
  fs::rename(Path(from), Path(to));
  m_session->Move(Path(from).c_str(), Path(to).c_str(), true);
}

void WorkArea::MoveFolder(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(Path(to)).parent_path());
  fs::rename(Path(from), Path(to));
  m_session->Move((Path(from) + "/").c_str(), (Path(to) + "/").c_str(), false);
}

void WorkArea::Settings(const std::function<void(Metadata::WorkAreaMetadataWrite&)>& fill) {
  Metadata::WorkAreaMetadataWrite& record = m_session->NewWorkAreaMetadataWrite();
  if (fill) fill(record);
  m_session->Write(record, Path("workarea").c_str(), false);
}

}  // namespace Testing
}  // namespace Velmontari
