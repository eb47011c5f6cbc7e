// Export macro of the velmontari_metadata shared library. Every public class and function of
// the product carries VM_METADATA_API; everything else stays hidden inside the library.
#ifndef VELMONTARI_METADATA_EXPORT_H
#define VELMONTARI_METADATA_EXPORT_H

#define VM_METADATA_API __attribute__((visibility("default")))

#endif
