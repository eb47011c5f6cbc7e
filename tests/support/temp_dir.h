// A temporary folder for one test, benchmark or fuzz run: created fresh under $TMPDIR (or /tmp),
// removed with everything in it when the object goes (a static one at the program's normal
// exit).
#ifndef VELMONTARI_TESTS_SUPPORT_TEMP_DIR_H
#define VELMONTARI_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace Velmontari {
namespace Testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, without a trailing separator.
  const std::string& Path() const { return m_path; }
  // Path() + "/" + relative.
  std::string Sub(const std::string& relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  // Creates a folder (and the folders above it) and returns its full path.
  std::string MakeDir(const std::string& relative) const;
  // Removes everything in the folder, keeping the folder.
  void Clear() const;

 private:
  std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool PathExists(const std::string& path);
// Removes path and everything below it, without following links; nothing when it is missing.
void RemoveTree(const std::string& path);

}  // namespace Testing
}  // namespace Velmontari

#endif
