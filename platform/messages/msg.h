// The message service: coded messages for the user. MsgX fills the placeholders of a format
// ("%1.filename.s%" takes the first value, a text; "%2.errcode.d%" the second, an int) and
// hands the code and the finished text to the sink: by default one line "CODE text" on
// standard error; a host or a test installs its own.
#ifndef VELMONTARI_PLATFORM_MESSAGES_MSG_H
#define VELMONTARI_PLATFORM_MESSAGES_MSG_H

#include "velmontari/platform/platform_export.h"

extern "C" {
typedef void (*MsgSink)(const char* code, const char* text, void* context);

// MsgX(0, code, format, 0, values...): values in placeholder-number order, ints for "d" and
// const char* for "s" (null prints as "(null)"), whatever order the placeholders have in the
// text. "%%" gives '%'; a stray '%' or a malformed placeholder is copied as text. Only values
// that placeholders describe are read: when a number is skipped (a "%3" without a "%2"), the
// values from there on are not read and their placeholders stay as text. Returns 0.
VM_PLATFORM_API int MsgX(int reserved, const char* code, const char* format, int reserved2, ...);
// The text MsgX would deliver for format and values, without delivering it: a new string
// released with OsFreeMemoryFunc (null for a null format or when memory runs out).
VM_PLATFORM_API char* MsgFormat(const char* format, ...);
// Pushes a finished message to the sink; the record store reports through it.
VM_PLATFORM_API int MsgStrPush(const char* code, const char* text);
// Installs a sink (null restores the default). Thread-safe: once it returns, no message goes
// to the previous sink any more. A sink may itself post messages.
VM_PLATFORM_API void MsgSetSink(MsgSink sink, void* context);
}

#endif
