// The codes of the attributes a record of the record store carries, one name each. The
// thousands tell the kind of value: 7000s a 4-byte integer or flag, 14000s an 8-byte integer,
// 21000s a text (its bytes, without a NUL).
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_RECORD_STORE_ATTRIBUTES_H
#define VELMONTARI_PLATFORM_RECORDSTORE_RECORD_STORE_ATTRIBUTES_H

namespace Velmontari {
namespace RecordStore {

inline constexpr int UID = 7001;
inline constexpr int FILE_VERSION = 7002;
inline constexpr int MOD_TIME = 7004;
inline constexpr int IS_EXTRACTED = 7005;
inline constexpr int IS_HEADERSUBST = 7006;
inline constexpr int IS_MODIFIED = 7007;
inline constexpr int IS_DIR = 7008;
inline constexpr int DIFFTYPE = 7009;
inline constexpr int FETCH_SIZE = 14001;
inline constexpr int ITEM_SPEC = 21001;
inline constexpr int CHECKSUM = 21002;
inline constexpr int ITEM_STATUS = 21003;
inline constexpr int MOVED_FROM = 21004;
inline constexpr int REL_PATH = 21005;
inline constexpr int REVISION_LIST = 21006;

}  // namespace RecordStore
}  // namespace Velmontari

#endif
