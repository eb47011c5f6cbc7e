// Writes a seed corpus for each fuzz target, made with the library's own writers:
//   fuzz_seeds <folder>   makes <folder>/<target>/seed-N for every target.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider_impl.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/session/metadata_factory.h"

using namespace Velmontari;
using Utilities::OwnedText;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;

namespace {

// Stops the program with the reason: the corpus cannot be written.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  // The reason printed is whatever errno holds, so call this right after the failing call, before
  // anything else can change it. Code that gets its error another way must put it in errno first,
  // as main does.
  fprintf(stderr, "fuzz_seeds: cannot %s %s: %s\n", what.c_str(), path.c_str(), strerror(errno));
  exit(1);
}

// Writes one seed to folder/target/seed-N. Only the target folder is made here, so folder itself
// must exist already. A second run overwrites seeds of the same number, but files with higher
// numbers from an earlier, longer list stay.
void Write(const std::string& folder, const std::string& target, int number,
           const std::string& bytes) {
  std::string dir = folder + "/" + target;
  // From a target's second seed on, the folder is already there, so EEXIST counts as success.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("make the folder", dir);
  std::string path = dir + "/seed-" + std::to_string(number);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("open", path);
  // The length comes from the string and not from a terminator, because many seeds hold NUL bytes,
  // often as the first byte.
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first in the condition so that the file is closed even after a short write. It
  // also flushes the buffered bytes, so a full disk may show up only here.
  if (fclose(file) != 0 || !written) Fail("write", path);
}

// Numbers start at 0 and follow the order of the list, so a seed inserted in the middle renumbers
// those after it.
void Seeds(const std::string& folder, const std::string& target,
           const std::vector<std::string>& seeds) {
  for (size_t i = 0; i < seeds.size(); ++i) Write(folder, target, static_cast<int>(i), seeds[i]);
}

// Takes over the buffer and frees it. The returned string is copied out before the temporary owner
// dies at the end of the statement. The pointer must not be null, since a std::string cannot be
// built from one.
std::string Text(char* owned) { return OwnedText(owned).get(); }

std::vector<std::string> DocumentSeeds() {
  VmDocumentWrite d;
  int top = d.AddElement(VmDocument::ROOT, "Velmontari::Metadata::ItemMetadata", nullptr);
  d.SetAttribute(top, "name", "a < b & \"c\"");
  d.SetAttribute(top, "", "empty name");
  // This text goes through the writer's handling of line feed, tab and a control byte. The space
  // after \x01 matters: a hex escape takes in all hex digits that follow it, and the c of
  // "control" is one.
  int child = d.AddElement(top, "value", "line\nfeed\ttab\x01 control");
  d.AddElement(child, "deeper", "\xff\xfe not UTF-8");
  // An empty text and a null text are both given, on separate elements, so that the two cases can
  // be told apart.
  d.AddElement(top, "empty", "");
  d.AddElement(top, "none", nullptr);
  // A second element directly under ROOT, with text holding the mark that ends a CDATA section,
  // which XML does not allow unescaped in character data.
  d.AddElement(VmDocument::ROOT, "second top", "]]> text");
  VmDocumentWrite small;
  small.AddElement(VmDocument::ROOT, "a", "b");
  return {d.ToXmlString(), small.ToXmlString(),
          "<?xml version=\"1.0\"?><r a=\"1\"><c>&lt;&#x41;</c><![CDATA[x]]></r>"};
}

std::vector<std::string> PropertySeeds() {
  FileSystem::PropertiesSession session;
  std::unique_ptr<FileSystem::PropertyBag> bag(session.NewCustomProperties());
  bag->SetValue("key", "value");
  // The key above holds the separator itself, and this value holds a backslash, line ends and
  // control bytes, so the written form has to escape them to read back as one property.
  bag->SetValue("with=equals", "back\\slash\nline\r\t\x7f\x01");
  bag->SetValue("utf8 \xc3\xa9", "");
  // The first text comes from the session's own writer and the other two are written by hand. The
  // last is a\x41=\n with real backslashes, followed by one real line feed.
  return {Text(session.ToString(*bag)), "a=b\n", "a\\x41=\\n\n"};
}

std::vector<std::string> PathSeeds() {
  // Option byte: low nibble the platform (0 unix, 1 windows, 2 os2, 3 os390), 0x10 and 0x20
  // make the first and second text a file.
  auto seed = [](char options, const std::string& a, const std::string& b) {
    // The separator is built with a count because appending the literal "\0" would add nothing: it
    // reads as an empty C string.
    return std::string(1, options) + a + std::string(1, '\0') + b;
  };
  // For example, 0x31 is platform 1 with both file bits set, so both Windows texts are read as
  // files, even the one ending in a separator. 0x02 is platform 2 with neither bit set.
  return {seed(0x30, "/a/b/c.txt", "/a/"),
          seed(0x10, "a/b/", "a/b/c"),
          seed(0x31, "C:\\a\\b.txt", "C:\\a\\"),
          seed(0x11, "\\\\server\\share\\x", "\\a"),
          seed(0x13, "//x/y", "//x"),
          seed(0x02, "D:/x/y/", "x\\y")};
}

std::vector<std::string> MetadataSeeds() {
  // Option byte: 0x01 reads the text as a file, 0x02 puts it under the sandbox.
  auto seed = [](char options, const std::string& text) { return std::string(1, options) + text; };
  // Option 3 sets both bits, so "w/a.c" is read as a file inside the work area "w" that the target
  // makes before each input. "dir/.." goes down one level and back up to depth 0, which the target
  // does not count as inside, so no folder is made for it.
  return {seed(1, "dir/a.c"),
          seed(0, "dir/sub/"),
          seed(3, "w/a.c"),
          seed(1, "dir/.vmeta/a.c.vmi"),
          seed(2, "w/.vmeta/workarea.vmc"),
          seed(0, "dir/.."),
          seed(3, "w/sub/deeper/x"),
          seed(1, "/a.c"),
          seed(2, "w/")};
}

// The leading NUL needs the constructor with a length, or the string would be empty. Some literals
// are split after a hex escape because the next character is a hex digit: "\x01" joined to "6869"
// would be read as one escape, and so would "\x9f" joined to "e".
std::vector<std::string> TextSeeds() {
  // Option byte: 0 messages, 1 StrUtils, 2 UTF-8 (two texts split at NUL).
  return {std::string("\0", 1) + "File %1.filename.s% failed: %2.errcode.d% (%%)",
          std::string("\0", 1) + "%3.c.s% %2.b.d% %1.a.s% %5.x.s%",
          "\x01-2147483648",
          "\x01%41%2",
          "\x01"
          "6869",
          std::string("\x02") +
              "Stra\xc3\x9f"
              "e" +
              std::string(1, '\0') + "STRASSE",
          "\x02\xe2\x82\xac\xc0\x80x"};
}

// The XML text of object's document (a record's AsString is its property string instead).
std::string DocumentText(const Utilities::VmObject& object) {
  std::unique_ptr<VmDocumentWrite> document(object.AsDocument());
  return document->ToXmlString();
}

std::vector<std::string> DispatcherSeeds(const std::string& scratch) {
  std::vector<std::string> seeds;
  UniPath path("/w/src/a.c", true);
  path.SetRootOffset(1);
  seeds.push_back(Text(path.AsString()));
  seeds.push_back(Text(FileSystem::LocalStat(path, false, true, 12, 1700000000).AsString()));
  // The cause is built first and passed to the outer exception, so this seed covers an exception
  // that wraps another.
  Utilities::InvalidArgumentException cause("QRXUTL0000602E");
  seeds.push_back(Text(Utilities::VmException("QRXFSL0000401E", cause).AsString()));
  std::unique_ptr<Utilities::TreeNavigatorWrite> tree(
      Utilities::UtilsFactory::NewTreeNavigatorWrite());
  seeds.push_back(Text(tree->GetTreeNavigator().AsString()));
  std::unique_ptr<Utilities::ListNavigatorWrite> list(
      Utilities::UtilsFactory::NewListNavigatorWrite());
  list->Add();
  list->Add();
  seeds.push_back(Text(list->GetListNavigator().AsString()));
  FileSystem::Filter filter(FileSystem::LocalFolderScope().ChildFiles().Recursive());
  filter.SetPatterns("*.c;*.h", "build");
  seeds.push_back(Text(filter.AsString()));
  Providers::ItemProperties properties;
  properties.SetComment("a comment");
  seeds.push_back(Text(properties.AsString()));

  // The metadata library's types: a session with its records, an exception with a path, and a
  // single-item provider holding a record.
  std::unique_ptr<Metadata::MetadataOutput> session(Metadata::MetadataFactory::NewMetadataOutput());
  // The records are filled through references before any document is taken, because a seed is a
  // snapshot of the text at that moment.
  Metadata::ItemMetadataWrite& item = session->NewItemMetadataWrite();
  item.SetItemSpec("/P/src/a.c");
  item.SetComment("a comment");
  session->NewDirMetadataWrite().SetMovedPath("old/src");
  session->NewWorkAreaMetadataWrite().SetProject("/P");
  seeds.push_back(DocumentText(session->GetMetadataInput()));
  seeds.push_back(DocumentText(session->GetItemMetadata(item)));
  seeds.push_back(
      Text(Metadata::NoMetadataException("QRXMDT6900096E", "/w/.vmeta/a.vmi").AsString()));
  std::unique_ptr<Providers::MetadataProvider> provider(
      Metadata::MetadataFactory::NewMetadataProvider(
          new UniPath(path),
          dynamic_cast<Metadata::ItemMetadata*>(Metadata::ItemMetadata::FromString(nullptr))));
  // Only this exception is expected. Another type would leave main uncaught and end the program
  // with the remaining seeds unwritten.
  try {
    provider->GetItemProperties();  // without a stat it raises, and keeps empty properties
  } catch (const Metadata::NoMetadataException&) {
  }
  seeds.push_back(Text(provider->AsString()));

  // A folder view of a small real tree.
  std::string root = scratch + "/w";
  // The tree must be on disk before the folder views below read it, and the parent must be made
  // before src. The file stays empty.
  mkdir(root.c_str(), 0755);
  mkdir((root + "/src").c_str(), 0755);
  FILE* file = fopen((root + "/src/a.c").c_str(), "w");
  if (file != nullptr) fclose(file);
  FileSystem::LocalFolder folder;
  folder.SetFilter(new FileSystem::Filter(
      FileSystem::LocalFolderScope().ChildFiles().ChildFolders().Recursive()));
  folder.Populate(UniPath((root + "/").c_str(), false), nullptr, nullptr);
  seeds.push_back(Text(folder.AsString()));
  std::unique_ptr<Providers::MetadataFolderProvider> view(
      Metadata::MetadataFactory::NewMetadataFolderProvider(UniPath((root + "/").c_str(), false)));
  view->GetItemProperties(view->GetRootTree().GetRoot());
  seeds.push_back(Text(view->AsString()));
  // The iterator works on char*, hence the casts; the literals must never be written through. The
  // vector is declared before the iterator and the provider, so it outlives both.
  std::vector<char*> names = {const_cast<char*>("a.c"), const_cast<char*>("b.c")};
  Utilities::VectorIterator<char*> nameIterator(names);
  UniPath src((root + "/src/").c_str(), false);
  Providers::MetadataListProviderImpl fileList(&src, nameIterator);
  seeds.push_back(Text(fileList.AsString()));
  return seeds;
}

std::vector<std::string> MetadataStringSeeds() {
  // Option byte: 0x01 result code 2, 0x02 item spec and status as given, 0x04 quiet.
  Metadata::MetadataBlob item;
  item.SetResultCode(0);
  item.SetUid(42);
  item.SetFileVersion(3);
  item.SetSpec("/proj/src/\xc3\xa9t\xc3\xa9 a.c");
  item.SetStatus("checked in");
  item.SetIsExtracted(1);
  // 5 << 30 is 5368709120, beyond 32 bits, so the shift has to be done in 64 bits.
  item.SetFetchSize(std::int64_t{5} << 30);
  item.SetModTime(1700000000);
  item.SetChecksum("5d41402abc4b2a76b9719d911017c592");
  item.SetChangeType(2);
  item.SetMovedFrom("old/a.c");
  item.SetRelPath("src/a.c");
  item.SetRevisionList("1.1 1.2");
  Metadata::MetadataBlob dir;
  dir.SetIsDir(1);
  dir.SetResultCode(2);
  auto seed = [](char options, const std::string& text) { return std::string(1, options) + text; };
  // Option 2 reads the item's text with the same flag the target uses to read back written text,
  // and option 1 matches the directory's result code 2. In the handwritten texts the number before
  // a field is the length of name, equals sign and value: "UID=42" is 6 and "FILE_VERSION=3" is
  // 14. The last seed claims 99 there, which runs past the end of the text.
  return {seed(2, Text(item.ToString())), seed(1, Text(dir.ToString())),
          seed(0, "6 UID=42 14 FILE_VERSION=3 14 ITEM_SPEC=6869 11 DIFFTYPE=18 "),
          seed(2, "6 UID=42 99 FILE_VERSION=3 ")};
}

std::vector<std::string> RecordPathSeeds() {
  // Option byte: 0x01 Windows separators.
  auto seed = [](char options, const std::string& text) { return std::string(1, options) + text; };
  // Next to plain records there are variants: upper-case names, Windows separators, a folder that
  // merely ends in ".vmeta", and a name outside ASCII.
  return {seed(0, "/w/src/.vmeta/a.c.vmi"), seed(0, "/w/.VMETA/sub.VMD"),
          seed(1, "C:\\w\\.vmeta\\a.c.vmi"), seed(0, "/w/x.vmeta/a.vmi"),
          seed(0, "/w/.vmeta/\xc3\xa9.vmi")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Runs before the first seed is built, since the builders below use the library's objects.
  Utilities::PlatformDispatching::Init();
  std::string out = argv[1];
  // The folder and any missing folders above it.
  std::error_code error;
  // The error_code form reports failure without throwing, and folders that already exist are not
  // an error.
  std::filesystem::create_directories(out, error);
  if (error) {
    errno = error.value();
    Fail("make the folder", out);
  }
  Seeds(out, "xml_document_fuzz", DocumentSeeds());
  Seeds(out, "properties_fuzz", PropertySeeds());
  Seeds(out, "uni_path_fuzz", PathSeeds());
  Seeds(out, "metadata_utils_fuzz", MetadataSeeds());
  Seeds(out, "text_fuzz", TextSeeds());
  // The scratch tree goes to the temporary folder and not to the output folder, so its files do
  // not end up among the seeds.
  Seeds(out, "dispatcher_fuzz", DispatcherSeeds(fuzz::TempFolder()));
  Seeds(out, "metadata_string_fuzz", MetadataStringSeeds());
  Seeds(out, "clean_record_path_fuzz", RecordPathSeeds());
  return 0;
}
