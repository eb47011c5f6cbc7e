/*
 * Keeps process-wide tables keyed by type name and calls the functions found in them: readers that
 * build objects, comparers and orders for a pair of types, and, for IsA, the known bases of a
 * type. Registration locks a table exclusively, while lookups share the lock and release it before
 * calling what they found. Types must be registered before they are looked up. A missing reader or
 * order throws, but a missing comparer only means "not equal".
 */
#include "velmontari/platform/utilities/vm_disp.h"

#include <cstring>
#include <vector>

#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

namespace {

bool IsEmptyName(const char* name) { return name == nullptr || *name == '\0'; }

// The function types differ between tables, so callers pass the result of their own null test.
// Tables with a single name pass it twice, and VmTypeInfo, which stores no function, passes true.
// It runs before the lock is taken, so a bad registration changes nothing.
void CheckRegistration(const char* first, const char* second, bool function) {
  if (IsEmptyName(first) || IsEmptyName(second) || !function) {
    throw InvalidArgumentException(UtilCodes::DISP_BAD_REGISTRATION,
                                   std::string("a registration needs type names and a function"));
  }
}

}  // namespace

void VmObjectDispatcher::RegisterReader(const char* typeName, VmReader reader) {
  CheckRegistration(typeName, typeName, reader != nullptr);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  // A later registration under the same name replaces the earlier one.
  m_readers[typeName] = reader;
}

void VmObjectDispatcher::RegisterStringReader(const char* typeName, VmStringReader reader) {
  CheckRegistration(typeName, typeName, reader != nullptr);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_stringReaders[typeName] = reader;
}

bool VmObjectDispatcher::HasReader(const char* typeName) const {
  if (typeName == nullptr) return false;
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_readers.count(typeName) != 0;
}

VmObject* VmObjectDispatcher::FromDocument(VmDocument& document, int node) const {
  const char* name = document.GetName(node);
  VmReader reader = nullptr;
  {
    // The lock covers only the lookup. A reader may dispatch again for nested elements or register
    // a type, and locking a shared_mutex twice on one thread is undefined behaviour.
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_readers.find(name);
    if (it != m_readers.end()) reader = it->second;
  }
  if (reader == nullptr) {
    throw UnavailableException(UtilCodes::DISP_NO_READER,
                               std::string("no reader is registered for elements named ") + name);
  }
  return reader(document, node);
}

VmObject* VmObjectDispatcher::FromString(const char* typeName, const char* text) const {
  VmStringReader reader = nullptr;
  // A null type name skips the lookup and fails like an unregistered one, with "(null)" in the
  // message.
  if (typeName != nullptr) {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_stringReaders.find(typeName);
    if (it != m_stringReaders.end()) reader = it->second;
  }
  if (reader == nullptr) {
    throw UnavailableException(UtilCodes::DISP_NO_STRING_READER,
                               std::string("no string reader is registered for type ") +
                                   (typeName == nullptr ? "(null)" : typeName));
  }
  return reader(text);
}

int VmObjectDispatcher::ProviderCreated(UniPathProviderWrite& provider) const {
  std::function<int(UniPathProviderWrite&)> hook;
  {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // The hook is copied, not referenced, so SetProviderCreatedHook can replace it on another
    // thread while the copy is still running.
    hook = m_providerCreated;
  }
  // Without a hook the result is 0.
  return hook ? hook(provider) : 0;
}

void VmObjectDispatcher::SetProviderCreatedHook(std::function<int(UniPathProviderWrite&)> hook) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_providerCreated = std::move(hook);
}

void VmObjectDoubleDispatcher::RegisterComparer(const char* typeName1, const char* typeName2,
                                                VmComparer comparer) {
  CheckRegistration(typeName1, typeName2, comparer != nullptr);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  // The key is ordered: a comparer registered for types A and B is not found for B and A, which
  // needs its own registration.
  m_comparers[Key(typeName1, typeName2)] = comparer;
}

void VmObjectDoubleDispatcher::RegisterOrder(const char* typeName1, const char* typeName2,
                                             VmComparer order) {
  CheckRegistration(typeName1, typeName2, order != nullptr);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_orders[Key(typeName1, typeName2)] = order;
}

// The table must be m_comparers or m_orders of this same object, since m_mutex is the lock that
// guards them. It arrives by reference and is first searched after the lock is held.
VmComparer VmObjectDoubleDispatcher::Find(const std::map<Key, VmComparer>& table, const VmObject& a,
                                          const VmObject& b) const {
  Key key(a.GetTypeName(), b.GetTypeName());
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

int VmObjectDoubleDispatcher::Equals(const VmObject& a, const VmObject& b, int flags1,
                                     int flags2) const {
  // An object equals itself whatever the flags, even if its type has no comparer.
  if (&a == &b) return 1;
  VmComparer comparer = Find(m_comparers, a, b);
  return comparer == nullptr ? 0 : comparer(a, b, flags1, flags2);
}

int VmObjectDoubleDispatcher::Compare(const VmObject& a, const VmObject& b, int flags1,
                                      int flags2) const {
  VmComparer order = Find(m_orders, a, b);
  // Unlike Equals there is no shortcut for identical objects: comparing an object with itself also
  // throws when its type has no order.
  if (order == nullptr) {
    throw UnsupportedException(
        UtilCodes::DISP_NO_ORDER,
        std::string("no order is registered for ") + a.GetTypeName() + " and " + b.GetTypeName());
  }
  return order(a, b, flags1, flags2);
}

VmTypeInfo& VmTypeInfo::Get() {
  // A local static is built on first use, and by one thread only, so code that registers during
  // static initialization finds it ready.
  static VmTypeInfo instance;
  return instance;
}

void VmTypeInfo::RegisterType(const char* baseTypeName, const char* derivedTypeName) {
  CheckRegistration(baseTypeName, derivedTypeName, true);
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  // Adds to the bases already recorded, so a type may have several.
  m_bases[derivedTypeName].insert(baseTypeName);
}

bool VmTypeInfo::IsA(const char* baseTypeName, const char* typeName) const {
  if (baseTypeName == nullptr || typeName == nullptr) return false;
  // A type is its own base even if it was never registered.
  if (std::strcmp(baseTypeName, typeName) == 0) return true;
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  // Walk up the bases; the visited set also stops a cycle that registrations might form.
  std::set<std::string> visited;
  // With the rows of RegisterUtilitiesTypes, asking whether InvalidArgumentException is a VmObject
  // first finds VmException, queues it, and then finds VmObject among its bases.
  std::vector<std::string> pending{typeName};
  while (!pending.empty()) {
    std::string type = std::move(pending.back());
    pending.pop_back();
    auto it = m_bases.find(type);
    // A type with no recorded bases ends this branch only; others may still be waiting.
    if (it == m_bases.end()) continue;
    for (const std::string& base : it->second) {
      if (base == baseTypeName) return true;
      if (visited.insert(base).second) pending.push_back(base);
    }
  }
  return false;
}

VmObjectDispatcher& VmDisp::Get() {
  // Every caller shares this one instance, so a registration is visible throughout the process.
  static VmObjectDispatcher instance;
  return instance;
}

VmObjectDoubleDispatcher& VmDisp::GetDouble() {
  static VmObjectDoubleDispatcher instance;
  return instance;
}

}  // namespace Utilities
}  // namespace Velmontari
