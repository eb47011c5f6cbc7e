// Parses arbitrary texts as paths of each platform and checks what the path operations promise:
// the text form reads back as the same path, the document form too, relative paths append back
// to the path they came from, and Compare is one consistent order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::UniPath;
using Velmontari::Utilities::UniPlatform;
using Velmontari::Utilities::VmDocument;
using Velmontari::Utilities::VmDocumentWrite;
using Velmontari::Utilities::VmException;
using Velmontari::Utilities::VmObject;

namespace {

const UniPlatform::Platform kPlatforms[] = {UniPlatform::UP_UNIX,  UniPlatform::UP_WINDOWS,
                                            UniPlatform::UP_OS2,   UniPlatform::UP_OS390,
                                            UniPlatform::UP_OS400, UniPlatform::UP_MAC};

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The text form and the document form read back as the same path.
void CheckForms(const UniPath& path) {
  OwnedText text(path.GetPath());
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(path.ToString() == text.get());
  UniPath back(text.get(), path.IsFile(), path.GetPlatform());
  if (!UniPath::Equals(back, path)) {
    OwnedText got(back.GetPath());
    fprintf(stderr, "text %s reads back as %s\n", text.get(), got.get());
    abort();
  }

  VmDocumentWrite document;
  int node = document.AddElement(VmDocument::ROOT, UniPath::TYPENAME, nullptr);
  path.PopulateDocument(document, node);
  std::unique_ptr<VmDocumentWrite> read(VmDocument::FromXml(document.ToXmlString().c_str()));
  int top = read->GetChild(VmDocument::ROOT, 0);
  std::unique_ptr<VmObject> object(UniPath::FromDocument(*read, top));
  const UniPath* fromDocument = dynamic_cast<const UniPath*>(object.get());
  FUZZ_CHECK(fromDocument != nullptr);
  FUZZ_CHECK(UniPath::Equals(*fromDocument, path));
  FUZZ_CHECK(fromDocument->GetRootOffset() == path.GetRootOffset());
  FUZZ_CHECK(fromDocument->IsFile() == path.IsFile());
  OwnedText documentText(fromDocument->GetPath());
  FUZZ_CHECK(std::string(documentText.get()) == text.get());
}

void CheckOne(const UniPath& path) {
  FUZZ_CHECK(path.IsFile() != path.IsFolder());
  FUZZ_CHECK(UniPath::Compare(path, path) == 0);
  FUZZ_CHECK(UniPath::Equals(path, path));
  for (int i = 0; i < path.GetFolderCount(); ++i) FUZZ_CHECK(path.GetFolder(i) != nullptr);
  CheckForms(path);

  std::unique_ptr<UniPath> parent(path.GetParent());
  if (parent) {
    FUZZ_CHECK(parent->IsFolder());
    FUZZ_CHECK(path.StartsWith(*parent));
    FUZZ_CHECK(UniPath::Compare(*parent, path) < 0);
    CheckForms(*parent);
    // The path relative to its parent appends back to the path.
    std::unique_ptr<UniPath> relative(path.ToRelativePath(*parent));
    FUZZ_CHECK(!relative->IsAbsolute());
    UniPath rebuilt(*parent);
    rebuilt.AppendPath(*relative);
    FUZZ_CHECK(UniPath::Equals(rebuilt, path));
  }

  // Relative to its own root (which asks the root finder).
  std::unique_ptr<UniPath> own(path.ToRelativePath());
  FUZZ_CHECK(own != nullptr && !own->IsAbsolute());
  std::unique_ptr<UniPath> root(path.ToRootPath());
  FUZZ_CHECK(root != nullptr);
  OwnedText rel(path.GetRelPath());
  FUZZ_CHECK(rel != nullptr);
}

// Whether path is just a UNC prefix without its share, as \\server\ is.
bool IsIncompleteShare(const UniPath& path) {
  const UniPlatform::Platform platform = path.GetPlatform();
  if (UniPlatform::GetSeparator(platform) != '\\') return false;
  const std::string text = path.ToString();
  if (text.size() < 2 || text[0] != '\\' || text[1] != '\\') return false;
  return std::count(text.begin(), text.end(), '\\') < 4;
}

// The path with its file part, if any, taken as its last folder.
UniPath AsFolder(const UniPath& path) {
  UniPath folder(path);
  if (folder.IsFile()) {
    std::string file = folder.GetFile();
    folder.SetFile(nullptr);
    folder.AppendFolder(file.c_str());
  }
  return folder;
}

// a relative to b, when b encloses it, appends back to b to give a.
void CheckRelative(const UniPath& a, const UniPath& b) {
  std::unique_ptr<UniPath> relative;
  try {
    relative.reset(a.ToRelativePath(b));
  } catch (const VmException& e) {
    FUZZ_CHECK(std::string("QRXUTL0000601E") == e.GetCode());
    return;
  }
  FUZZ_CHECK(!relative->IsAbsolute());
  if (UniPath::Equals(a, b)) FUZZ_CHECK(relative->IsEmpty());
  if (relative->IsEmpty()) {
    // Only the path itself (its name as a folder) is empty relative to the base.
    FUZZ_CHECK(UniPath::Equals(AsFolder(a), AsFolder(b)));
    return;
  }
  // The base as a folder, with the relative path appended, is the path again.
  UniPath base = AsFolder(b);
  base.AppendPath(*relative);
  FUZZ_CHECK(UniPath::Equals(base, a));
}

void CheckPair(const UniPath& a, const UniPath& b) {
  int ab = UniPath::Compare(a, b);
  int ba = UniPath::Compare(b, a);
  FUZZ_CHECK(Sign(ab) == -Sign(ba));
  FUZZ_CHECK(UniPath::Equals(a, b) == UniPath::Equals(b, a));
  if (UniPath::Equals(a, b)) FUZZ_CHECK(ab == 0);
  if (ab == 0) FUZZ_CHECK(UniPath::Equals(a, b));

  CheckRelative(a, b);

  UniPath joined(a);
  try {
    joined.AppendPath(b);
  } catch (const VmException& e) {
    FUZZ_CHECK(std::string("QRXUTL0000603E") == e.GetCode());
    return;
  }
  FUZZ_CHECK(!b.IsAbsolute());
  CheckForms(joined);
  // A UNC prefix that lacks its share takes the first name appended as the share, so the
  // joined path is on another share than a.
  if (!IsIncompleteShare(a)) FUZZ_CHECK(joined.StartsWith(a) || a.IsFile());
}

}  // namespace

// Input: one byte of options (platform; 0x10, 0x20, 0x40 make the first, second, third text a
// file), then three texts split at NULs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const UniPlatform::Platform platform =
      kPlatforms[(options & 0x0f) % (sizeof kPlatforms / sizeof kPlatforms[0])];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string first = rest.c_str();
  std::string second = first.size() < rest.size() ? rest.substr(first.size() + 1) : first;
  std::string third = second.size() + first.size() + 1 < rest.size()
                          ? rest.substr(first.size() + second.size() + 2)
                          : second;
  second = second.c_str();
  third = third.c_str();

  const UniPlatform::Platform otherPlatform =
      platform == UniPlatform::UP_UNIX ? UniPlatform::UP_WINDOWS : UniPlatform::UP_UNIX;
  std::unique_ptr<UniPath> a, b, c, other;
  try {
    a.reset(new UniPath(first.c_str(), (options & 0x10) != 0, platform));
    b.reset(new UniPath(second.c_str(), (options & 0x20) != 0, platform));
    c.reset(new UniPath(third.c_str(), (options & 0x40) != 0, platform));
    other.reset(new UniPath(second.c_str(), true, otherPlatform));
  } catch (const VmException& e) {
    // Parsing may refuse a text; the refusal carries a code.
    FUZZ_CHECK(e.GetCode() != nullptr);
    return 0;
  }
  CheckOne(*a);
  CheckOne(*b);
  CheckPair(*a, *b);
  // The order is transitive.
  const UniPath* sorted[] = {a.get(), b.get(), c.get()};
  std::sort(std::begin(sorted), std::end(sorted),
            [](const UniPath* x, const UniPath* y) { return UniPath::Compare(*x, *y) < 0; });
  FUZZ_CHECK(UniPath::Compare(*sorted[0], *sorted[1]) <= 0);
  FUZZ_CHECK(UniPath::Compare(*sorted[1], *sorted[2]) <= 0);
  FUZZ_CHECK(UniPath::Compare(*sorted[0], *sorted[2]) <= 0);
  // Paths of another platform order by platform, consistently.
  FUZZ_CHECK(Sign(UniPath::Compare(*a, *other)) == -Sign(UniPath::Compare(*other, *a)));
  FUZZ_CHECK(UniPath::Compare(*a, *other) != 0);
  return 0;
}
