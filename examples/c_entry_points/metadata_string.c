/* Prints each path's record as the flat metadata string older callers exchange, with how the
 * file compares with it, through the library's C entry points. */
#include <stdio.h>
#include <velmontari/blob/mtacutil.h>
#include <velmontari/platform/recordstore/vel_record_store.h>
#include <velmontari/platform/utilities/os_memory.h>

/* The change type is a set of the blob's change flags. */
static const char* ChangeName(int changeType) {
  if (changeType & 0x10) return "moved";
  if (changeType & 4) return "missing";
  if (changeType & 2) return "modified";
  if (changeType & 1) return "unchanged";
  return "no record";
}

int main(int argc, char** argv) {
  void* store = NULL;
  char message[1000];
  int failed = 0;
  int i;
  if (argc < 2) {
    fprintf(stderr, "usage: metadata_string PATH...\n");
    return 2;
  }
  if (VelInitMetaData(&store, message, (int)sizeof message) != 0) {
    fprintf(stderr, "cannot open the record store: %s\n", message);
    return 1;
  }
  for (i = 1; i < argc; ++i) {
    char* text = NULL;
    int changeType = 0;
    int result = GetMetadataRecordStr(argv[i], store, &text, &changeType);
    if (text != NULL) {
      printf("%s: %s %s\n", argv[i], ChangeName(changeType), text);
    } else {
      fprintf(stderr, "%s: no metadata string (result %d)\n", argv[i], result);
      failed = 1;
    }
    OsFreeMemoryFunc(text, __FILE__, __LINE__);
  }
  VelTermMetaData(store);
  return failed;
}
