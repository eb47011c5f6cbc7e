// The metadata path rules on arbitrary texts, run inside a private folder that holds one work
// area. ToPath and FromPath must agree, answers must be what IsPath says, and nothing may be
// created outside the private folder: EnsureFolderExists(create) is given only texts that stay
// inside it lexically, and afterwards the folders around it must still be empty.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

using Velmontari::Metadata::MetadataUtils;
using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::VmException;

namespace {

// root/box/in is the current folder; root and root/box must hold nothing else, ever.
struct Sandbox {
  std::string root;
  std::string box;
  std::string in;
  Sandbox() {
    root = fuzz::TempFolder();
    box = root + "/box";
    in = box + "/in";
    if (mkdir(box.c_str(), 0755) != 0 || mkdir(in.c_str(), 0755) != 0) abort();
    if (chdir(in.c_str()) != 0) abort();
  }
};

const Sandbox& GetSandbox() {
  static const Sandbox sandbox;
  return sandbox;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) abort();
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// Everything below folder, as relative names.
void Walk(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
  for (const std::string& name : Entries(folder)) {
    std::string full = folder + "/" + name;
    out.insert(prefix + name);
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Walk(full, prefix + name + "/", out);
  }
}

std::set<std::string> Listing() {
  std::set<std::string> out;
  Walk(GetSandbox().in, "", out);
  return out;
}

void CheckSurroundingsUntouched() {
  const Sandbox& s = GetSandbox();
  FUZZ_CHECK(Entries(s.root) == std::set<std::string>{"box"});
  FUZZ_CHECK(Entries(s.box) == std::set<std::string>{"in"});
}

// Whether a relative text, taken lexically from the current folder, stays inside it and names
// something below it (the record of the current folder itself lives beside it, outside).
bool StaysInside(const std::string& text) {
  if (!text.empty() && text[0] == '/') return false;
  int depth = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth >= 1;
}

// The text without the trailing separators and "." components that the rules drop.
std::string WithoutTrailing(std::string text) {
  for (;;) {
    if (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    } else if (text.size() > 2 && text.compare(text.size() - 2, 2, "/.") == 0) {
      text.resize(text.size() - 2);
    } else {
      return text;
    }
  }
}

int ClassOfRecord(const std::string& text) {
  const std::string path = WithoutTrailing(text);
  auto ends = [&](const char* suffix) {
    size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (ends(".vmi")) return MetadataUtils::CLASS_ITEM;
  if (ends(".vmd")) return MetadataUtils::CLASS_DIR;
  if (ends(".vmc")) return MetadataUtils::CLASS_CONFIG;
  return 0;
}

// The text with empty and "." components dropped, as the rules read it.
bool IsCanonical(const std::string& text) {
  if (WithoutTrailing(text) != text) return false;
  if (text.find("//") != std::string::npos) return false;
  if (text.compare(0, 2, "./") == 0 || text.find("/./") != std::string::npos) return false;
  return true;
}

void CheckToPath(const std::string& path, bool isFile, int recordClass) {
  // The shortcut for plain paths gives what ToPath gives, or leaves the path to it.
  std::string plain = "untouched";
  const bool shortcut = MetadataUtils::ToPlainPath(path.c_str(), recordClass, plain);
  if (!shortcut) FUZZ_CHECK(plain == "untouched");
  OwnedText record;
  try {
    record.reset(MetadataUtils::ToPath(path.c_str(), recordClass));
  } catch (const VmException& e) {
    FUZZ_CHECK(std::string("QRXFSL0000401E") == e.GetCode());
    FUZZ_CHECK(!shortcut);
    return;
  }
  FUZZ_CHECK(record != nullptr);
  if (shortcut) FUZZ_CHECK(plain == record.get());
  FUZZ_CHECK(!MetadataUtils::IsPath(path.c_str(), isFile));
  FUZZ_CHECK(MetadataUtils::IsPath(record.get(), true));
  FUZZ_CHECK(ClassOfRecord(record.get()) == recordClass);
  // The record's described path gives the same record again.
  OwnedText described;
  try {
    described.reset(MetadataUtils::FromPath(record.get(), true));
  } catch (const VmException& e) {
    fprintf(stderr, "ToPath(%s) = %s, which FromPath refuses\n", path.c_str(), record.get());
    abort();
  }
  OwnedText again(MetadataUtils::ToPath(described.get(), recordClass));
  FUZZ_CHECK(std::string(again.get()) == record.get());
}

void CheckFromPath(const std::string& path, bool isFile) {
  OwnedText described;
  try {
    described.reset(MetadataUtils::FromPath(path.c_str(), isFile));
  } catch (const VmException& e) {
    FUZZ_CHECK(std::string("QRXFSL0000401E") == e.GetCode());
    return;
  }
  FUZZ_CHECK(described != nullptr);
  FUZZ_CHECK(MetadataUtils::IsPath(path.c_str(), isFile));
  FUZZ_CHECK(!MetadataUtils::IsPath(described.get(), true));
  int recordClass = ClassOfRecord(path);
  FUZZ_CHECK(recordClass != 0);
  OwnedText record;
  try {
    record.reset(MetadataUtils::ToPath(described.get(), recordClass));
  } catch (const VmException& e) {
    fprintf(stderr, "FromPath(%s) = %s, which ToPath refuses\n", path.c_str(), described.get());
    abort();
  }
  if (IsCanonical(path)) FUZZ_CHECK(std::string(record.get()) == path);
  OwnedText back(MetadataUtils::FromPath(record.get(), true));
  FUZZ_CHECK(std::string(back.get()) == described.get());
}

void CheckWorkAreaRoot(const std::string& path, bool isFile) {
  OwnedText root(MetadataUtils::GetWorkAreaRoot(path.c_str(), isFile));
  if (root == nullptr) return;
  std::string folder = root.get();
  FUZZ_CHECK(!folder.empty());
  FUZZ_CHECK(folder == "/" || folder.back() != '/');
  std::string record = (folder == "/" ? "" : folder) + "/.vmeta/workarea.vmc";
  struct stat st;
  FUZZ_CHECK(stat(record.c_str(), &st) == 0);
}

// inside: whether path stays inside the current folder, which alone allows making folders.
void CheckEnsure(const std::string& path, bool inside) {
  std::set<std::string> before = Listing();
  try {
    MetadataUtils::EnsureFolderExists(path.c_str(), false);
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
  }
  FUZZ_CHECK(Listing() == before);
  CheckSurroundingsUntouched();
  if (!inside) return;
  try {
    MetadataUtils::EnsureFolderExists(path.c_str(), true);
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    CheckSurroundingsUntouched();
    return;
  }
  CheckSurroundingsUntouched();
  // What was made is found by the check that only looks.
  try {
    MetadataUtils::EnsureFolderExists(path.c_str(), false);
  } catch (const VmException& e) {
    fprintf(stderr, "EnsureFolderExists(%s): made, then missing: %s\n", path.c_str(), e.what());
    abort();
  }
}

// One work area "w" with a record, and a plain file "f", in a clean current folder.
void ResetSandbox() {
  const Sandbox& s = GetSandbox();
  for (const std::string& name : Entries(s.in)) fuzz::RemoveTree(s.in + "/" + name);
  if (mkdir("w", 0755) != 0 || mkdir("w/.vmeta", 0755) != 0) abort();
  int fd = open("w/.vmeta/workarea.vmc", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  close(fd);
  fd = open("f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  close(fd);
}

}  // namespace

// Input: one byte of options (file or folder reading, absolute inside the sandbox or as
// given), then the path text (up to the first NUL).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();
  if (options & 0x02) text = GetSandbox().in + "/" + text;
  const bool isFile = (options & 0x01) != 0;

  ResetSandbox();
  (void)MetadataUtils::IsPath(text.c_str(), isFile);
  (void)MetadataUtils::IsPath(nullptr, isFile);
  FUZZ_CHECK(MetadataUtils::IsPath(text.c_str(), true) ==
             MetadataUtils::IsPath(text.c_str(), false));
  for (int recordClass :
       {MetadataUtils::CLASS_ITEM, MetadataUtils::CLASS_DIR, MetadataUtils::CLASS_CONFIG}) {
    CheckToPath(text, isFile, recordClass);
  }
  CheckFromPath(text, isFile);
  CheckWorkAreaRoot(text, isFile);
  if (options & 0x02) {
    // Below the sandbox by construction, unless ".." takes it out.
    CheckEnsure(text, StaysInside(text.substr(GetSandbox().in.size() + 1)));
  } else {
    CheckEnsure(text, StaysInside(text));
  }
  return 0;
}
