// Writing and reading the XML text of a 100,000-element document, beside a bare expat parse of
// the same text (empty handlers): the floor that any expat-based reader stands on. And a
// 100,000-node tree navigator built, iterated and rearranged, beside bare vectors.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/vm_document.h"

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

// Floor: expat alone over the same text, with empty handlers.
void BM_ExpatFloor(benchmark::State& state) {
  const std::string& text = Text();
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
BENCHMARK(BM_TreeBuildIterateMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFloor)->Unit(benchmark::kMillisecond);

}  // namespace
