// Walks the folder view of a work area and prints one line an entry: its path below the root and
// its state, judged from its record and the file's size and time.
#include <velmontari/metadata.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Velmontari;

namespace {

std::string PathOf(const Providers::MetadataFolderProvider& view, int node) {
  Utilities::OwnedText text(view.GetUniPath(node).GetRelPath());
  return text == nullptr || *text == '\0' ? "." : text.get();
}

// A folder view shows a file without a record too; its stat is missing when the file is.
std::string StateOf(const Providers::MetadataFolderProvider& view, int node) {
  const Metadata::ItemMetadata* record = nullptr;
  try {
    record = &view.GetItemMetadata(node);
  } catch (const Metadata::NoMetadataException&) {
    return "untracked";
  }
  const FileSystem::LocalStat* stat = nullptr;
  try {
    stat = &view.GetLocalStat(node);
  } catch (const Metadata::NoMetadataException&) {
  }
  std::string state;
  if (stat == nullptr || !stat->Exists()) {
    state = "missing";
  } else if (stat->GetSize() != record->GetFetchSize()) {
    state = "modified";
  } else if (stat->GetModTime() != record->GetModTime()) {
    state = "touched";
  } else {
    state = "unchanged";
  }
  // The view shows a moved file where it was, its record naming where it is now.
  const char* moved = record->GetMovedPath();
  if (moved != nullptr && *moved != '\0') state += std::string(", moved to ") + moved;
  return state;
}

void Walk(const Providers::MetadataFolderProvider& view, int node) {
  const Utilities::TreeNavigator& tree = view.GetRootTree();
  if (view.IsFolder(node)) {
    if (node != tree.GetRoot()) std::printf("%-14s folder\n", PathOf(view, node).c_str());
  } else {
    std::printf("%-14s %s\n", PathOf(view, node).c_str(), StateOf(view, node).c_str());
  }
  for (int i = 0; i < tree.GetChildCount(node); ++i) Walk(view, tree.GetChild(node, i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: folder_states WORK_AREA\n");
    return 2;
  }
  try {
    std::unique_ptr<Providers::MetadataFolderProvider> view(
        Metadata::MetadataFactory::NewMetadataFolderProvider(Utilities::UniPath(argv[1], false)));
    Walk(*view, view->GetRootTree().GetRoot());
  } catch (const Utilities::VmException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
