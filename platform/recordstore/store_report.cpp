/*
 * Keeps the latest information text of a connection and also hands storage failures to the push
 * function once one is set.
 */
#include "velmontari/platform/recordstore/store_report.h"

#include <cstdio>
#include <utility>

namespace Velmontari {
namespace RecordStore {

int StoreReport::Fail(int result, std::string text) {
  m_info = std::move(text);
  return result;
}

int StoreReport::StorageFail(int result, std::string text) {
  m_info = std::move(text);
  if (m_push != nullptr) {
    char code[16];
    // A result of 12 gives QRXVEL0000012E: 14 characters and the terminator.
    std::snprintf(code, sizeof code, "QRXVEL%07dE", result);
    m_push(code, m_info.c_str());
  }
  return result;
}

}  // namespace RecordStore
}  // namespace Velmontari
