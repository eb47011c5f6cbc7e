// MetadataFactory is the library's front door: static operations only, never instantiated.
// It gives new sessions, seen from their reading or writing side; the caller owns each
// session and deletes it through the returned interface.
#ifndef VELMONTARI_SESSION_METADATA_FACTORY_H
#define VELMONTARI_SESSION_METADATA_FACTORY_H

#include "velmontari/metadata_export.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataFactory {
 public:
  MetadataFactory& operator=(const MetadataFactory&) { return *this; }

  // A new session; on OS/390 hosts a record store that cannot be opened raises
  // MetadataException "QRXMDT6900908E" and no session results.
  static MetadataInput* NewMetadataInput();
  static MetadataOutput* NewMetadataOutput();

 private:
  MetadataFactory() = default;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
