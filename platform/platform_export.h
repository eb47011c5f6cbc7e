// Export macro of the velmontari_platform shared library. Everything a client may call carries
// VM_PLATFORM_API; everything else stays hidden inside the library.
#ifndef VELMONTARI_PLATFORM_PLATFORM_EXPORT_H
#define VELMONTARI_PLATFORM_PLATFORM_EXPORT_H

#define VM_PLATFORM_API __attribute__((visibility("default")))

#endif
