// Writing and reading the XML text of a 100,000-element document, beside a bare expat parse of
// the same text (empty handlers): the floor that any expat-based reader stands on. The
// document of a folder-tree provider over a work area of 100,000 files with their records,
// written as XML text and read back into a provider through the dispatcher, beside the bare
// expat parse of that text. And a 100,000-node tree navigator built, iterated and rearranged,
// beside bare vectors.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace {

using Velmontari::Utilities::VmDocument;
using Velmontari::Utilities::VmDocumentWrite;

constexpr int kRecords = 10000;
constexpr int kPropertiesPerRecord = 9;  // with its record element: 100,000 elements in all

// A session-like document: record elements holding keyed properties.
const VmDocumentWrite& Document() {
  static const std::unique_ptr<VmDocumentWrite> document = [] {
    std::unique_ptr<VmDocumentWrite> d(new VmDocumentWrite());
    int session = d->AddElement(VmDocument::ROOT, "Velmontari::Metadata::MetadataInput", nullptr);
    for (int r = 0; r < kRecords; ++r) {
      int record = d->AddElement(session, "Velmontari::Metadata::ItemMetadata", nullptr);
      for (int p = 0; p < kPropertiesPerRecord - 1; ++p) {
        int property = d->AddElement(
            record, "property", ("value " + std::to_string(r * 31 + p) + " of a record").c_str());
        d->SetAttribute(property, "name", ("key-" + std::to_string(p)).c_str());
      }
      int spec = d->AddElement(record, "property", "/proj/src/file & <more>.c");
      d->SetAttribute(spec, "name", "itemspec");
    }
    return d;
  }();
  return *document;
}

const std::string& Text() {
  static const std::string text = Document().ToXmlString();
  return text;
}

void BM_WriteXml(benchmark::State& state) {
  const VmDocumentWrite& document = Document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = document.ToXmlString();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["elements"] = document.GetTree().GetCount() - 1;
}

void BM_ReadXml(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    std::unique_ptr<VmDocumentWrite> read(VmDocument::FromXml(text.data(), text.size()));
    benchmark::DoNotOptimize(read.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// Expat alone over text, with empty handlers: the floor of every reader of the text.
void ExpatFloor(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError("expat refused the text");
    }
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Floor: expat alone over the session-like document's text.
void BM_ExpatFloor(benchmark::State& state) { ExpatFloor(state, Text()); }

// A work area of 100,000 files (100 folders of 1,000 files), each with its item record, made
// once for the whole run and removed at exit; the folder-tree provider built over it from disk
// (every record read), and its document's XML text.
constexpr int kAreaFolders = 100;
constexpr int kAreaFilesPerFolder = 1000;

class ProviderArea {
 public:
  ProviderArea() {
    using namespace Velmontari;
    Metadata::MetadataDispatching::Init();
    m_root = m_dir.Path();
    std::unique_ptr<Metadata::MetadataOutput> session(
        Metadata::MetadataFactory::NewMetadataOutput());
    Metadata::WorkAreaMetadataWrite& area = session->NewWorkAreaMetadataWrite();
    area.SetProject("/bench/project");
    session->Write(area, (m_root + "/workarea").c_str(), false);
    // Record files hold the text the session writes for an item record; only the item spec
    // differs from file to file.
    Metadata::ItemMetadataWrite& item = session->NewItemMetadataWrite();
    item.SetFileVersion(7);
    item.SetItemUid(123456);
    item.SetComment("a comment with <markup> & an ampersand");
    item.SetChecksum("0123456789abcdef0123456789abcdef");
    item.SetFetchSize(4096);
    item.SetPermsAfterUpload(Velmontari::Providers::PERMS_KEEP);
    const Metadata::ItemMetadata& read = session->GetItemMetadata(item);
    for (int d = 0; d < kAreaFolders; ++d) {
      const std::string folder = m_root + "/d" + std::to_string(d);
      ::mkdir(folder.c_str(), 0755);
      ::mkdir((folder + "/.vmeta").c_str(), 0755);
      for (int f = 0; f < kAreaFilesPerFolder; ++f) {
        const std::string name = "file" + std::to_string(f) + ".c";
        item.SetItemSpec(("/bench/project/d" + std::to_string(d) + "/" + name).c_str());
        Utilities::OwnedText text(session->GetMetadataInput().ToString(read));
        WriteFile(folder + "/" + name, "x");
        WriteFile(folder + "/.vmeta/" + name + ".vmi", text.get());
      }
    }
    m_provider.reset(Metadata::MetadataFactory::NewMetadataFolderProvider(
        Utilities::UniPath((m_root + "/").c_str(), false)));
    std::unique_ptr<Utilities::VmDocumentWrite> document(m_provider->AsDocument());
    m_text = document->ToXmlString();
  }
  ~ProviderArea() { m_provider.reset(); }  // before the folder goes
  const Velmontari::Providers::MetadataFolderProvider& Provider() const { return *m_provider; }
  const std::string& Text() const { return m_text; }

 private:
  static void WriteFile(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      std::perror(path.c_str());
      std::abort();
    }
    ::close(fd);
  }

  Velmontari::Testing::TempDir m_dir;  // removed at exit with everything in it
  std::string m_root;
  std::unique_ptr<Velmontari::Providers::MetadataFolderProvider> m_provider;
  std::string m_text;
};

const ProviderArea& TheProviderArea() {
  static ProviderArea area;
  return area;
}

// The provider's document made and written as XML text.
void BM_FolderProviderToXml(benchmark::State& state) {
  const ProviderArea& area = TheProviderArea();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<VmDocumentWrite> document(area.Provider().AsDocument());
    std::string text = document->ToXmlString();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB"] = static_cast<double>(area.Text().size()) / 1e6;
}

// The XML text parsed and read back into a provider through the dispatcher.
void BM_FolderProviderFromXml(benchmark::State& state) {
  const ProviderArea& area = TheProviderArea();
  const std::string& text = area.Text();
  for (auto _ : state) {
    std::unique_ptr<VmDocumentWrite> document(VmDocument::FromXml(text.data(), text.size()));
    std::unique_ptr<Velmontari::Utilities::VmObject> provider(
        Velmontari::Utilities::VmDisp::Get().FromDocument(*document,
                                                          document->GetChild(VmDocument::ROOT, 0)));
    benchmark::DoNotOptimize(provider.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The part of the reading that is the XML parse into a document, without reading the provider.
void BM_FolderProviderXmlParse(benchmark::State& state) {
  const std::string& text = TheProviderArea().Text();
  for (auto _ : state) {
    std::unique_ptr<VmDocumentWrite> document(VmDocument::FromXml(text.data(), text.size()));
    benchmark::DoNotOptimize(document.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Floor: expat alone over the provider's XML text.
void BM_FolderProviderExpatFloor(benchmark::State& state) {
  ExpatFloor(state, TheProviderArea().Text());
}

// A record element of 50,000 properties read into a record: its keys in descending order, as a
// document from outside may give them, beside the floor of the same keys in ascending order, as
// the writer leaves them.
constexpr int kRecordKeys = 50000;

const VmDocumentWrite& RecordDocument(bool descending) {
  auto make = [](bool down) {
    std::unique_ptr<VmDocumentWrite> d(new VmDocumentWrite());
    int record = d->AddElement(VmDocument::ROOT, "Velmontari::Metadata::DirMetadata", nullptr);
    for (int i = 0; i < kRecordKeys; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "key-%06d", down ? kRecordKeys - i : i);
      int property = d->AddElement(record, "property", "a value");
      d->SetAttribute(property, "name", key);
    }
    return d;
  };
  static const std::unique_ptr<VmDocumentWrite> ascending = make(false);
  static const std::unique_ptr<VmDocumentWrite> down = make(true);
  return descending ? *down : *ascending;
}

void RecordFromDocument(benchmark::State& state, bool descending) {
  VmDocumentWrite& document = const_cast<VmDocumentWrite&>(RecordDocument(descending));
  const int record = document.GetChild(VmDocument::ROOT, 0);
  for (auto _ : state) {
    std::unique_ptr<Velmontari::Utilities::VmObject> read(
        Velmontari::Metadata::DirMetadata::FromDocument(document, record));
    benchmark::DoNotOptimize(read.get());
  }
  state.SetItemsProcessed(state.iterations() * kRecordKeys);
}

void BM_RecordFromDocumentKeysDescending(benchmark::State& state) {
  RecordFromDocument(state, true);
}
// Floor: the same keys in ascending order.
void BM_RecordFromDocumentKeysAscending(benchmark::State& state) {
  RecordFromDocument(state, false);
}

// A folder view's tree: 100,000 nodes built, iterated in pre-order, and every tenth node moved.
constexpr int kTreeFolders = 100;
constexpr int kTreeFilesPerFolder = 999;

void BM_TreeBuildIterateMove(benchmark::State& state) {
  using namespace Velmontari::Utilities;
  for (auto _ : state) {
    std::unique_ptr<TreeNavigatorWrite> write(UtilsFactory::NewTreeNavigatorWrite());
    std::vector<int> folders;
    for (int f = 0; f < kTreeFolders; ++f) folders.push_back(write->AddChild(0));
    for (int folder : folders) {
      for (int i = 0; i < kTreeFilesPerFolder; ++i) write->AddChild(folder);
    }
    std::unique_ptr<ConstIterator<int>> it(write->GetTreeNavigator().GetIterator(0));
    long sum = 0;
    while (it->HasNext()) {
      int location = it->Next();
      sum += location;
      if (location > kTreeFolders && location % 10 == 0) {
        write->MoveToEnd(location, folders[location % kTreeFolders]);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (kTreeFolders * (kTreeFilesPerFolder + 1) + 1));
}

// Floor: the same shape in bare vectors of children, walked with an explicit stack, the same
// nodes moved by erase and push_back.
void BM_TreeFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::vector<int>> children(1);
    std::vector<int> parent(1, -1);
    std::vector<int> folders;
    for (int f = 0; f < kTreeFolders; ++f) {
      folders.push_back(static_cast<int>(children.size()));
      children[0].push_back(folders.back());
      children.emplace_back();
      parent.push_back(0);
    }
    for (int folder : folders) {
      for (int i = 0; i < kTreeFilesPerFolder; ++i) {
        children[folder].push_back(static_cast<int>(children.size()));
        children.emplace_back();
        parent.push_back(folder);
      }
    }
    std::vector<int> order;
    std::vector<std::pair<int, std::size_t>> stack{{0, 0}};
    order.push_back(0);
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.second == children[top.first].size()) {
        stack.pop_back();
        continue;
      }
      int child = children[top.first][top.second++];
      order.push_back(child);
      stack.emplace_back(child, 0);
    }
    long sum = 0;
    for (int location : order) {
      sum += location;
      if (location > kTreeFolders && location % 10 == 0) {
        std::vector<int>& from = children[parent[location]];
        from.erase(std::find(from.begin(), from.end(), location));
        int to = folders[location % kTreeFolders];
        children[to].push_back(location);
        parent[location] = to;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (kTreeFolders * (kTreeFilesPerFolder + 1) + 1));
}

BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderProviderToXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderProviderFromXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderProviderXmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderProviderExpatFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordFromDocumentKeysDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordFromDocumentKeysAscending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildIterateMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFloor)->Unit(benchmark::kMillisecond);

}  // namespace
