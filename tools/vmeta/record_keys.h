// The keys vmeta adds to item records beside the library's own, for facts the record format
// had no place for, and how their values are spelled. A record without them reads as before.
#ifndef VELMONTARI_TOOLS_VMETA_RECORD_KEYS_H
#define VELMONTARI_TOOLS_VMETA_RECORD_KEYS_H

#include <cstdint>
#include <limits>

namespace Velmontari {
namespace Tools {
namespace RecordKeys {

// A symbolic link's target text; present only in the record of a link.
inline constexpr char LINK_TARGET[] = "link-target";
// "1" or "0": the owner's execute bit of a regular file.
inline constexpr char EXECUTABLE[] = "is-executable";
// The full modification time, nanoseconds since 1970 in decimal; "mtime" holds whole seconds
// in 32 bits only.
inline constexpr char MTIME_NS[] = "mtime-ns";

// The "mtime" value of a time in nanoseconds: its seconds, held to the 32-bit range.
inline long ClampedSeconds(std::int64_t mtimeNs) {
  std::int64_t seconds = mtimeNs / 1000000000LL;
  if (mtimeNs < 0 && mtimeNs % 1000000000LL != 0) --seconds;  // floor, as the file system does
  if (seconds > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (seconds < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<long>(seconds);
}

}  // namespace RecordKeys
}  // namespace Tools
}  // namespace Velmontari

#endif
