// Umbrella header of the Velmontari metadata library: the public API of the product and the
// platform pieces it shows. A client includes <velmontari/metadata.h> and links
// Velmontari::metadata.
#ifndef VELMONTARI_METADATA_H
#define VELMONTARI_METADATA_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform.h"

// The interface: a client makes sessions and providers through the factory, works with records
// through their reading and writing interfaces, and catches the library's exceptions.
#include "velmontari/blob/metablob.h"
#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/key_iterators.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

// The implementation classes behind the interfaces, for callers that derive from them or cast
// to them; their members beyond the interfaces may change.
#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/local_file_diff.h"
#include "velmontari/blob/mtacutil.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/documents/metadata_type_info.h"
#include "velmontari/holders/keyed_table.h"
#include "velmontari/providers/metadata_folder_provider_impl.h"
#include "velmontari/providers/metadata_list_provider_impl.h"
#include "velmontari/providers/metadata_provider_impl.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/metadata_base.h"
#include "velmontari/records/metadata_record_impl.h"
#include "velmontari/records/work_area_metadata_impl.h"
#include "velmontari/session/metadata_session.h"

#endif
