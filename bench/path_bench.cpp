// Path operations that the folder views perform per node (parse, GetPath, ToRelativePath,
// Compare), each beside a floor: the same work done on std::string with a plain split, join,
// tail copy and comparison of the same texts.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_path.h"

namespace {

using Velmontari::Utilities::UniPath;
using Velmontari::Utilities::UniPlatform;

// Must equal the number of names in the prefix that Texts() puts before each path (home, dev,
// areas, project-alpha). Paths() sets it as the root offset and BM_ToRelativePathFloor drops that
// many names, so both sides cut at the same place.
constexpr int kRootFolders = 4;  // /home/dev/areas/project-alpha/

// Paths of a work area as a view of it meets them: a few levels of folders, one file each.
const std::vector<std::string>& Texts() {
  // Built on the first call and kept. The benchmarks call Texts() before their timed loops, so
  // making the strings isn't measured.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const char* modules[] = {"src", "include", "tests", "docs", "tools"};
    // The count is a power of two because the benchmarks wrap their index with & 1023. Changing it
    // means changing every such mask.
    for (int i = 0; i < 1024; ++i) {
      std::string text = "/home/dev/areas/project-alpha/";
      // The moduli vary module, component, depth and extension independently. For example, i = 3
      // gives docs/component_3/detail/source_file_3.cpp, and i = 4 gives
      // tools/component_4/source_file_4.h.
      text += modules[i % 5];
      text += "/component_" + std::to_string(i % 37) + "/";
      if (i % 3 == 0) text += "detail/";
      text += "source_file_" + std::to_string(i) + (i % 2 ? ".cpp" : ".h");
      out.push_back(text);
    }
    return out;
  }();
  return texts;
}

// Empty names are dropped, so the leading slash adds no part: "/home/dev" gives {"home", "dev"}.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('/', start);
    // The last name has no slash after it. Taking the text's end here puts start past the size and
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return parts;
}

// Joins the names from index first on into a malloc'ed, null-terminated copy that the caller must
// free, so the floor pays for an allocation as a caller of GetPath does.
char* Join(const std::vector<std::string>& parts, std::size_t first, bool absolute) {
  std::string text;
  if (absolute) text += '/';
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (i > first) text += '/';
    text += parts[i];
  }
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The platform is named explicitly, which keeps the host lookup out of these paths.
std::vector<UniPath> Paths() {
  std::vector<UniPath> paths;
  for (const std::string& text : Texts()) {
    paths.emplace_back(text.c_str(), true, UniPlatform::UP_UNIX);
    paths.back().SetRootOffset(kRootFolders);
  }
  return paths;
}

void BM_Parse(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    // Index 1024 wraps back to text 0. The path is also destroyed within the iteration, so its
    // release is part of the measured time.
    UniPath path(texts[i++ & 1023].c_str(), true, UniPlatform::UP_UNIX);
    benchmark::DoNotOptimize(path);
  }
  // One path counts as one item, so the rates of an operation and its floor compare directly.
  state.SetItemsProcessed(state.iterations());
}

// The same, on the host platform: each parse also asks the host (VM_HOST, then the real one).
void BM_ParseOnHost(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    UniPath path(texts[i++ & 1023].c_str(), true);
    benchmark::DoNotOptimize(path);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseFloor(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    auto parts = Split(texts[i++ & 1023]);
    benchmark::DoNotOptimize(parts);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetPath(benchmark::State& state) {
  const auto paths = Paths();
  std::size_t i = 0;
  for (auto _ : state) {
    char* text = paths[i++ & 1023].GetPath();
    benchmark::DoNotOptimize(text);
    // The caller owns the returned text. Freeing it is timed here, as it is in the floor.
    VM_FREE(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetPathFloor(benchmark::State& state) {
  std::vector<std::vector<std::string>> split;
  // Split ahead of the loop, so that only the joining is timed.
  for (const std::string& text : Texts()) split.push_back(Split(text));
  std::size_t i = 0;
  for (auto _ : state) {
    char* text = Join(split[i++ & 1023], 0, true);
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ToRelativePath(benchmark::State& state) {
  const auto paths = Paths();
  std::size_t i = 0;
  for (auto _ : state) {
    // The caller owns the returned path, and its deletion falls within the timed iteration.
    std::unique_ptr<UniPath> relative(paths[i++ & 1023].ToRelativePath());
    benchmark::DoNotOptimize(relative.get());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ToRelativePathFloor(benchmark::State& state) {
  std::vector<std::vector<std::string>> split;
  for (const std::string& text : Texts()) split.push_back(Split(text));
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& parts = split[i++ & 1023];
    // Copies the names after the root: text 0 leaves src, component_0, detail, source_file_0.h.
    // Each text must have at least kRootFolders names for this range to be valid.
    auto relative =
        std::make_unique<std::vector<std::string>>(parts.begin() + kRootFolders, parts.end());
    benchmark::DoNotOptimize(relative.get());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Compare(benchmark::State& state) {
  const auto paths = Paths();
  std::size_t i = 0;
  int sum = 0;
  for (auto _ : state) {
    // Pairs 0 with 1, 1 with 8, 2 with 15 and so on. The indexes differ by 6i + 1, which is odd
    // and so never a multiple of 1024: no path meets itself.
    sum += UniPath::Compare(paths[i & 1023], paths[(i * 7 + 1) & 1023]);
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Three-way comparison of the split names, one pass, as a plain sort would do it.
int CompareSplit(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t count = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < count; ++k) {
    int result = a[k].compare(b[k]);
    if (result != 0) return result;
  }
  // When all shared names are equal, the shorter path sorts first: sizes 3 and 4 give 0 - 1 = -1.
  return (a.size() > b.size()) - (a.size() < b.size());
}

void BM_CompareFloor(benchmark::State& state) {
  std::vector<std::vector<std::string>> split;
  for (const std::string& text : Texts()) split.push_back(Split(text));
  std::size_t i = 0;
  int sum = 0;
  for (auto _ : state) {
    // Only the sign is kept, since string::compare may return any magnitude. Equality needs no
    // case because the paired texts always differ.
    sum += CompareSplit(split[i & 1023], split[(i * 7 + 1) & 1023]) < 0 ? -1 : 1;
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Parses the same texts as Windows paths, which Paths() can't supply because it fixes the Unix
// platform. No root offset is set here.
void BM_CompareWindows(benchmark::State& state) {
  std::vector<UniPath> paths;
  for (const std::string& text : Texts())
    paths.emplace_back(text.c_str(), true, UniPlatform::UP_WINDOWS);
  std::size_t i = 0;
  int sum = 0;
  for (auto _ : state) {
    sum += UniPath::Compare(paths[i & 1023], paths[(i * 7 + 1) & 1023]);
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_CompareWindowsFloor(benchmark::State& state) {
  std::vector<std::vector<std::string>> split;
  for (const std::string& text : Texts()) split.push_back(Split(text));
  std::size_t i = 0;
  int sum = 0;
  for (auto _ : state) {
    const auto& a = split[i & 1023];
    const auto& b = split[(i * 7 + 1) & 1023];
    int result = 0;
    // Stops at the first pair of names that differ other than in case. The length decides only if
    // none did.
    for (std::size_t k = 0; k < a.size() && k < b.size() && result == 0; ++k) {
      result = strcasecmp(a[k].c_str(), b[k].c_str());
    }
    if (result == 0) result = (a.size() > b.size()) - (a.size() < b.size());
    sum += result;
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Benchmarks run in the order registered, so each floor is reported next to the operation it
// belongs to.
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseOnHost);
BENCHMARK(BM_ParseFloor);
BENCHMARK(BM_GetPath);
BENCHMARK(BM_GetPathFloor);
BENCHMARK(BM_ToRelativePath);
BENCHMARK(BM_ToRelativePathFloor);
BENCHMARK(BM_Compare);
BENCHMARK(BM_CompareFloor);
BENCHMARK(BM_CompareWindows);
BENCHMARK(BM_CompareWindowsFloor);

}  // namespace
