// The utilities' registrations with the dispatchers and the type registry: readers, comparers,
// the path order and the type hierarchy of every utilities type.
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

// Registers the path order directly and hands the two tables to RegisterTypes. The order covers
// only a pair of UniPath objects; VmObjectDoubleDispatcher::Compare throws for a pair without an
// order, so sorting paths depends on this having run. Running it again just stores the same order
// under the same key.
void RegisterUtilitiesTypes() {
  // Each row gives a type name, the function that reads it from a document and the function that
  // compares two of its objects. The derived exceptions have readers of their own but share
  // VmException::Equals.
  const VmTypeRegistration types[] = {
      {VmNULL::TYPENAME, &VmNULL::FromDocument, &VmNULL::Equals},
      {VmBool::TYPENAME, &VmBool::FromDocument, &VmBool::Equals},
      {VmException::TYPENAME, &VmException::FromDocument, &VmException::Equals},
      {InvalidArgumentException::TYPENAME, &InvalidArgumentException::FromDocument,
       &VmException::Equals},
      {IllegalStateException::TYPENAME, &IllegalStateException::FromDocument, &VmException::Equals},
      {UninitializedException::TYPENAME, &UninitializedException::FromDocument,
       &VmException::Equals},
      {UnsupportedException::TYPENAME, &UnsupportedException::FromDocument, &VmException::Equals},
      {UnavailableException::TYPENAME, &UnavailableException::FromDocument, &VmException::Equals},
      {AtomNavigator::TYPENAME, &AtomNavigator::FromDocument, &AtomNavigator::Equals},
      {ListNavigator::TYPENAME, &ListNavigator::FromDocument, &ListNavigator::Equals},
      {TreeNavigator::TYPENAME, &TreeNavigator::FromDocument, &TreeNavigator::Equals},
      {UniPath::TYPENAME, &UniPath::FromDocument, &UniPath::Equals},
  };
  // Paths have one total order; folder views sort their children by it.
  VmDisp::GetDouble().RegisterOrder(UniPath::TYPENAME, UniPath::TYPENAME, &UniPath::Compare);

  // Each row is base first, derived second, the same order as in VmTypeInfo::RegisterType;
  // swapping them would reverse the relation. Only direct bases are listed, because IsA climbs
  // step by step. VmObject, Navigator, Provider and UniPathProvider appear here without a row in
  // the table above, so they get no reader or comparer from it.
  const char* const hierarchy[][2] = {
      {VmObject::TYPENAME, VmNULL::TYPENAME},
      {VmObject::TYPENAME, VmBool::TYPENAME},
      {VmObject::TYPENAME, VmException::TYPENAME},
      {VmException::TYPENAME, InvalidArgumentException::TYPENAME},
      {VmException::TYPENAME, IllegalStateException::TYPENAME},
      {VmException::TYPENAME, UninitializedException::TYPENAME},
      {VmException::TYPENAME, UnsupportedException::TYPENAME},
      {VmException::TYPENAME, UnavailableException::TYPENAME},
      {VmObject::TYPENAME, Navigator::TYPENAME},
      {Navigator::TYPENAME, AtomNavigator::TYPENAME},
      {Navigator::TYPENAME, ListNavigator::TYPENAME},
      {Navigator::TYPENAME, TreeNavigator::TYPENAME},
      {VmObject::TYPENAME, UniPath::TYPENAME},
      {VmObject::TYPENAME, Provider::TYPENAME},
      {Provider::TYPENAME, UniPathProvider::TYPENAME},
  };
  // Both tables are local arrays and vanish on return, so no pointer into them may be kept beyond
  // this call.
  RegisterTypes(types, hierarchy);
}

}  // namespace Utilities
}  // namespace Velmontari
