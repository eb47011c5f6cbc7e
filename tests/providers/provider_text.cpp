/*
 * Renders a provider's view as text that tests can compare as one string. The tree form recurses
 * from the root node and the list form follows the provider's iterator, but both build each line
 * from the same two helpers, one for the path and one for the record. No state is kept between
 * calls, and the tree walk appends to a single string owned by its caller.
 */
#include "tests/providers/provider_text.h"

#include <memory>

#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Testing {

namespace {

std::string RelativeText(const Utilities::UniPath& path) {
  Utilities::OwnedText text(path.GetRelPath());
  return text == nullptr || *text == '\0' ? "/" : text.get();
}

void NodeText(const Providers::MetadataFolderProvider& provider, int node, int depth,
              std::string& out) {
  // depth is also the indent, so a grandchild of the root starts with two spaces.
  out += std::string(depth, ' ') + RelativeText(provider.GetUniPath(node)) + " " +
         ElementText(provider.GetElement(node)) + "\n";
  const Utilities::TreeNavigator& tree = provider.GetRootTree();
  for (int i = 0; i < tree.GetChildCount(node); ++i) {
    NodeText(provider, tree.GetChild(node, i), depth + 1, out);
  }
}

}  // namespace

std::string ElementText(const Utilities::VmObject& element) {
  const char* moved = nullptr;
  std::string text = "-";
  if (auto* item = dynamic_cast<const Metadata::ItemMetadata*>(&element)) {
    text = "I";
    moved = item->GetMovedPath();
  } else if (auto* dir = dynamic_cast<const Metadata::DirMetadata*>(&element)) {
    text = "D";
    moved = dir->GetMovedPath();
  }
  // moved stays null when the element is neither record type, so its text is just "-"; an item
  // moved to new/b.c gives "I <new/b.c".
  if (!Utilities::StrUtils::IsEmpty(moved)) text += std::string(" <") + moved;
  return text;
}

std::string TreeText(const Providers::MetadataFolderProvider& provider) {
  std::string out;
  NodeText(provider, provider.GetRootTree().GetRoot(), 0, out);
  return out;
}

std::string ListText(const Providers::MetadataListProvider& provider) {
  std::string out;
  std::unique_ptr<Utilities::ConstIterator<int>> entries(provider.GetRootList().GetIterator(0));
  while (entries->HasNext()) {
    const int entry = entries->Next();
    out += RelativeText(provider.GetUniPath(entry)) + " " +
           ElementText(provider.GetElement(entry)) + "\n";
  }
  return out;
}

}  // namespace Testing
}  // namespace Velmontari
