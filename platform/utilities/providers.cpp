/*
 * Finds the location of a given object by walking a navigator's iterator over a provider's
 * locations. The plain search stops at the first equal location, while the path search can also
 * settle for the deepest folder that encloses the target. Both report a miss as NOT_FOUND and own
 * the iterator they are handed, so an early return releases it too.
 */
#include "velmontari/platform/utilities/providers.h"

#include <memory>

#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"

namespace Velmontari {
namespace Utilities {

const char* const Provider::TYPENAME = "Velmontari::Utilities::Provider";
const char* const UniPathProvider::TYPENAME = "Velmontari::Utilities::UniPathProvider";
const int Provider::NOT_FOUND;

int SimpleProviderImpl::Find(const Provider& provider, const VmObject& object, int) {
  const VmObjectDoubleDispatcher& dispatcher = VmDisp::GetDouble();
  std::unique_ptr<ConstIterator<int>> locations(provider.GetRootNavigator().GetIterator(0));
  while (locations->HasNext()) {
    int location = locations->Next();
    if (dispatcher.Equals(provider.GetLocation(location), object, 0, 0)) return location;
  }
  return Provider::NOT_FOUND;
}

namespace {

// Two paths are compared by UniPath::Equals; any other pair goes to the dispatcher.
bool SamePath(const VmObject& location, const VmObject& object) {
  const UniPath* a = dynamic_cast<const UniPath*>(&location);
  const UniPath* b = dynamic_cast<const UniPath*>(&object);
  if (a != nullptr && b != nullptr) return UniPath::Equals(*a, *b);
  return VmDisp::GetDouble().Equals(location, object, 0, 0) != 0;
}

// Counts the parents above location, so the root gives 0 and its child 1; the walk ends when
// GetParent answers -1.
int DepthOf(const TreeNavigator& tree, int location) {
  int depth = 0;
  for (int up = tree.GetParent(location); up != -1; up = tree.GetParent(up)) ++depth;
  return depth;
}

}  // namespace

int UniPathProvider::Find(const UniPathProvider& provider, const TreeNavigator& tree,
                          const VmObject& object, int flags) {
  const bool allowRoot = (flags & UniPath::CEF_ALLOW_ROOT_MATCH) != 0;
  const bool closest = allowRoot || (flags & UniPath::CEF_CLOSEST_ENCLOSING) != 0;
  const UniPath* target = dynamic_cast<const UniPath*>(&object);
  if (closest && target == nullptr) return NOT_FOUND;

  const int root = tree.GetRoot();
  int best = NOT_FOUND;
  int bestDepth = -1;
  std::unique_ptr<ConstIterator<int>> locations(tree.GetIterator(0));
  while (locations->HasNext()) {
    int location = locations->Next();
    const VmObject& candidate = provider.GetLocation(location);
    if (!closest) {
      if (SamePath(candidate, object)) return location;
      continue;
    }
    if (location == root && !allowRoot) continue;
    const UniPath* path = dynamic_cast<const UniPath*>(&candidate);
    if (path == nullptr) continue;
    if (!UniPath::Equals(*path, *target) && !target->StartsWith(*path)) continue;
    int depth = DepthOf(tree, location);
    // Of equally deep matches the first one walked stays. Starting from -1 lets the root, at depth
    // 0, be taken: with target /a/b/c, candidates /a (1) and /a/b (2) leave /a/b.
    if (depth > bestDepth) {
      best = location;
      bestDepth = depth;
    }
  }
  return best;
}

}  // namespace Utilities
}  // namespace Velmontari
