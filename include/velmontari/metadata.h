// Umbrella header of the Velmontari metadata library: the whole public API of the product and
// the platform pieces it shows. A client includes <velmontari/metadata.h> and links
// Velmontari::metadata.
#ifndef VELMONTARI_METADATA_H
#define VELMONTARI_METADATA_H

#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/local_file_diff.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/blob/mtacutil.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/documents/metadata_type_info.h"
#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/key_iterators.h"
#include "velmontari/holders/keyed_table.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/metadata_export.h"
#include "velmontari/platform.h"
#include "velmontari/platform/filesystem/provider_types.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/metadata_base.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/records/work_area_metadata_impl.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "velmontari/session/metadata_session.h"

#endif
