/*
 * Defines an exception whose text is a literal, needing no allocation.
 */
#include "velmontari/platform/collections/rw_thr_invalid_pointer.h"

RWTHRInvalidPointer::~RWTHRInvalidPointer() = default;

const char* RWTHRInvalidPointer::what() const noexcept { return "Invalid pointer"; }
