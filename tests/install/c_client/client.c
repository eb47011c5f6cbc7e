/* A C client of the entry points: it opens the record store, marks the folder it is given as a
 * directory record, finds the record again, prints its metadata string and change type, and
 * cleans the path of an item record file. Prints "<string>|<change type>|<cleaned path>". */
/* The entry points' header comes first, to show that it stands alone. */
#include "velmontari/blob/mtacutil.h"

/* The rest of what the client uses. */
#include <stdio.h>

#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_memory.h"

int main(int argc, char** argv) {
  void* store = NULL;
  char message[1000];
  char* text = NULL;
  char* cleaned = NULL;
  const char* described;
  int changeType = 0;
  int result;
  if (argc != 2) return 2;
  if (VelInitMetaData(&store, message, (int)sizeof message) != 0) {
    fprintf(stderr, "%s\n", message);
    return 1;
  }
  result = WriteDirectoryMetadataRecord(store, argv[1]);
  if (result == 0) result = HasMetadataRecord(store, argv[1]);
  if (result == 0) result = GetMetadataRecordStr(argv[1], store, &text, &changeType);
  described = CleanMetadataRecordPath("/w/src/.vmeta/a.c.vmi", 6, &cleaned);
  if (result == 0 && text != NULL) printf("%s|%d|%s\n", text, changeType, described);
  OsFreeMemoryFunc(text, __FILE__, __LINE__);
  OsFreeMemoryFunc(cleaned, __FILE__, __LINE__);
  VelTermMetaData(store);
  return result;
}
