// The information text of a record-store connection and the function its storage failures are
// reported through: both belong to the connection, whichever store it is on.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_STORE_REPORT_H
#define VELMONTARI_PLATFORM_RECORDSTORE_STORE_REPORT_H

#include <string>

#include "velmontari/platform/recordstore/vel_record_store.h"

namespace Velmontari {
namespace RecordStore {

class StoreReport {
 public:
  const std::string& Info() const { return m_info; }
  void SetPush(VelMsgStrPushFunc push) { m_push = push; }
  // Sets the information text and returns result, so failures read "return Fail(n, text)".
  int Fail(int result, std::string text);
  // Fail, and also hands the text to the push function under the result's message code.
  int StorageFail(int result, std::string text);

 private:
  std::string m_info;
  VelMsgStrPushFunc m_push = nullptr;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
