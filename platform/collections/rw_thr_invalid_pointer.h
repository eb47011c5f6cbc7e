// Thrown when a counted handle is used while it points to nothing.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_THR_INVALID_POINTER_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_THR_INVALID_POINTER_H

#include <exception>

#include "velmontari/platform/platform_export.h"

class VM_PLATFORM_API RWTHRInvalidPointer : public std::exception {
 public:
  RWTHRInvalidPointer() noexcept = default;
  ~RWTHRInvalidPointer() override;
  // "Invalid pointer".
  const char* what() const noexcept override;
};

#endif
