/*
 * Gives a test its own folder on disk and the file helpers to fill, read and empty it. Creating
 * and writing throw on failure, while removal swallows errors, so the destructor can run during
 * unwinding.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace Velmontari {
namespace Testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; with TMPDIR=/var/t the pattern is "/var/t/vmtest-XXXXXX".
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vmtest-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Links are resolved once here, so paths built from m_path match those that other code has
  // resolved.
  m_path = fs::canonical(pattern).string();
}

TempDir::~TempDir() { RemoveTree(m_path); }

std::string TempDir::Sub(const std::string& relative) const { return m_path + "/" + relative; }

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  std::string path = Sub(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  std::string path = Sub(relative);
  fs::create_directories(path);
  return path;
}

void TempDir::Clear() const {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(m_path, ignored)) RemoveTree(entry.path());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // A test may have taken the owner's rights away; removing needs them back.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                  ignored);
  fs::remove_all(path, ignored);
}

}  // namespace Testing
}  // namespace Velmontari
