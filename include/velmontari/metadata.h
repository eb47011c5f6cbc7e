// Umbrella header of the Velmontari metadata library: the whole public API of the product and
// the platform pieces it shows. A client includes <velmontari/metadata.h> and links
// Velmontari::metadata.
#ifndef VELMONTARI_METADATA_H
#define VELMONTARI_METADATA_H

#include "velmontari/platform.h"

#include "blob/attribute_table.h"
#include "blob/metablob.h"
#include "errors/key_iterators.h"
#include "errors/keyed_table.h"
#include "errors/message_codes.h"
#include "errors/metadata_exceptions.h"
#include "errors/scoped_owner.h"
#include "platform/filesystem/provider_types.h"
#include "platform/utilities/os_memory.h"
#include "platform/utilities/vm_exception.h"
#include "records/dir_metadata.h"
#include "records/dir_metadata_impl.h"
#include "records/item_metadata.h"
#include "records/item_metadata_impl.h"
#include "records/metadata_base.h"
#include "records/metadata_export.h"
#include "records/metadata_record.h"
#include "records/work_area_metadata.h"
#include "records/work_area_metadata_impl.h"
#include "session/metadata_factory.h"
#include "session/metadata_input.h"
#include "session/metadata_output.h"
#include "session/metadata_session.h"

#endif
