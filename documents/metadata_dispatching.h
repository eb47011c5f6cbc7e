// MetadataDispatching makes the library's types known to the utilities' dispatchers, so that a
// host reads the library's objects back from documents and strings, and compares them, by type
// name without knowing their classes. The host calls Init() once before it uses documents or
// comparisons of the library's objects, and Exit() at the end; the library itself never calls
// either. The registrations stay in the dispatchers after Exit(). Nothing here is locked: the
// host makes these calls while no other thread uses the dispatchers' registrations.
#ifndef VELMONTARI_DOCUMENTS_METADATA_DISPATCHING_H
#define VELMONTARI_DOCUMENTS_METADATA_DISPATCHING_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/vm_disp.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataDispatching {
 public:
  // Registers the document readers, the string readers and the comparers, and keeps the new
  // object as the current one. When a registration throws, the new object is deleted, the
  // exception passes on and the current object stays as it was. A second Init() registers
  // everything again and replaces the current object (the older one is deleted).
  static void Init();
  // The current object; UninitializedException "QRXMDT6901301E" before Init() and after
  // Exit().
  static MetadataDispatching& Get();
  // Deletes the current object, if any. Registrations stay in the dispatchers.
  static void Exit();

  // A copy registers nothing.
  MetadataDispatching(const MetadataDispatching&) {}
  MetadataDispatching& operator=(const MetadataDispatching&) = delete;
  virtual ~MetadataDispatching();

 protected:
  // The document readers, then the string readers, in their fixed order.
  static void Init(Utilities::VmObjectDispatcher& dispatcher);
  // The comparers, each for a pair of one type name twice, in their fixed order.
  static void Init(Utilities::VmObjectDoubleDispatcher& dispatcher);

 private:
  // Performs the registrations of Init().
  MetadataDispatching();

  static MetadataDispatching* s_metadataDispatching;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
