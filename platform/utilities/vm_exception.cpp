/*
 * Carries a failure as an optional code, a detail text and an owned copy of its cause, which may
 * have a cause in turn. The exception can be written into a document and read back, with nested
 * causes going through the object dispatcher by type name. what() composes its message on first
 * use from the code, the registered text catalogues, the detail and the cause chain, and keeps it
 * in m_what. Code that changes any of these parts must clear m_what, or what() goes on returning
 * the old message.
 */
#include "velmontari/platform/utilities/vm_exception.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace Utilities {

const char* const VmException::TYPENAME = "Velmontari::Utilities::VmException";

VM_DEFINE_EXCEPTION(InvalidArgumentException, "Velmontari::Utilities::InvalidArgumentException")
VM_DEFINE_EXCEPTION(IllegalStateException, "Velmontari::Utilities::IllegalStateException")
VM_DEFINE_EXCEPTION(UninitializedException, "Velmontari::Utilities::UninitializedException")
VM_DEFINE_EXCEPTION(UnsupportedException, "Velmontari::Utilities::UnsupportedException")
VM_DEFINE_EXCEPTION(UnavailableException, "Velmontari::Utilities::UnavailableException")

namespace {
// Layout of a message code: "QRX", a three-letter area, seven digits, a severity letter.
constexpr std::size_t kCodeLength = 14;
// In "QRXUTL0000504E" the digits take indexes 6 to 12 and the severity letter index 13.
constexpr std::size_t kDigitsAt = 6;
constexpr std::size_t kDigitCount = 7;

// The catalogues what() consults. Kept for the life of the process, so that an exception
// described while a library unloads still finds the lock.
struct Catalogues {
  std::mutex mutex;
  std::vector<VmException::TextCatalogue> list;
};

// Built on first use, so a library can register its catalogue during static initialisation, in
// whatever order libraries load.
Catalogues& TheCatalogues() {
  static Catalogues* catalogues = new Catalogues();
  return *catalogues;
}

// The catalogue text of the exception's code, or false when no catalogue knows it.
bool CatalogueText(const VmException& exception, std::string& text) {
  Catalogues& catalogues = TheCatalogues();
  // Held while the catalogues run, so once RemoveTextCatalogue returns, no lookup is still inside
  // the removed function. In return, a catalogue must not add or remove catalogues or call what()
  // on an exception with a code, since the mutex is not recursive.
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  // Catalogues are asked in the order of registration, and the first that knows the code wins.
  for (VmException::TextCatalogue catalogue : catalogues.list) {
    if (catalogue(exception, text)) return true;
  }
  return false;
}
}  // namespace

// Scans in order, so the first of two equal codes wins. The result points at the table's own text
// and lives as long as that does.
const char* FindMessageText(const MessageText* table, std::size_t count, const char* code) {
  if (table == nullptr || code == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(table[i].code, code) == 0) return table[i].text;
  }
  return nullptr;
}

void VmException::AddTextCatalogue(TextCatalogue catalogue) {
  if (catalogue == nullptr) return;
  Catalogues& catalogues = TheCatalogues();
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  // A catalogue is kept once however often it is added, so a single RemoveTextCatalogue takes it
  // out.
  if (std::find(catalogues.list.begin(), catalogues.list.end(), catalogue) ==
      catalogues.list.end()) {
    catalogues.list.push_back(catalogue);
  }
}

void VmException::RemoveTextCatalogue(TextCatalogue catalogue) {
  Catalogues& catalogues = TheCatalogues();
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  catalogues.list.erase(std::remove(catalogues.list.begin(), catalogues.list.end(), catalogue),
                        catalogues.list.end());
}

VmException::VmException() = default;

VmException::VmException(const char* code) { VmException::SetCode(code); }

VmException::VmException(const char* code, const VmException& cause) {
  VmException::SetCode(code);
  VmException::SetCause(cause);
}

VmException::VmException(const char* code, const std::string& detail) : m_detail(detail) {
  VmException::SetCode(code);
}

// The cause is cloned because each exception deletes its own. The composed message is not copied,
// so the copy builds its own on the first what().
VmException::VmException(const VmException& other)
    : VmObject(other),
      std::exception(other),
      m_code(other.m_code),
      m_hasCode(other.m_hasCode),
      m_cause(other.m_cause == nullptr ? nullptr : other.m_cause->Clone()),
      m_detail(other.m_detail) {}

VmException& VmException::operator=(const VmException& other) {
  if (this == &other) return *this;
  // Cloned before anything is changed, so an exception thrown by Clone leaves this object as it
  // was.
  VmException* cause = other.m_cause == nullptr ? nullptr : other.m_cause->Clone();
  delete m_cause;
  m_cause = cause;
  m_code = other.m_code;
  m_hasCode = other.m_hasCode;
  m_detail = other.m_detail;
  m_what.clear();
  return *this;
}

VmException::~VmException() { delete m_cause; }

const char* VmException::GetTypeName() const { return TYPENAME; }

// Absent parts are left out, so an exception without a code reads back without one. An empty
// detail is the same as none.
void VmException::PopulateDocument(VmDocumentWrite& document, int node) const {
  if (m_hasCode) document.AddElement(node, XmlUtilTags::CODE, m_code.c_str());
  if (!m_detail.empty()) document.AddElement(node, XmlUtilTags::DETAIL, m_detail.c_str());
  if (m_cause != nullptr) {
    // The cause element is just a wrapper without text; FromDocument takes its first child as the
    // nested exception.
    int causeNode = document.AddElement(node, XmlUtilTags::CAUSE, nullptr);
    m_cause->AddToDocument(document, causeNode);
  }
}

// "QRXUTL0000504E" gives 504. A code of another length, or with a non-digit among the seven, gives
// 0; the letters around the digits are not checked. Seven digits stay below ten million, so the
// int cannot overflow.
int VmException::ToMsgNumber() const {
  if (!m_hasCode || m_code.size() != kCodeLength) return 0;
  int number = 0;
  for (std::size_t i = kDigitsAt; i < kDigitsAt + kDigitCount; ++i) {
    char c = m_code[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

VmException* VmException::Clone() const { return new VmException(*this); }

const VmException* VmException::GetCause() const { return m_cause; }

const char* VmException::GetCode() const { return m_hasCode ? m_code.c_str() : nullptr; }

bool VmException::HasCause() const { return m_cause != nullptr; }

bool VmException::HasCode() const { return m_hasCode; }

// The pointer stays good until the exception is changed or destroyed. With code "QRXUTL0000504E",
// catalogue text "Bad name." and detail "x" the result is "QRXUTL0000504E Bad name: x"; when no
// catalogue knows the code, the type name replaces the text.
const char* VmException::what() const noexcept {
  // Empty means not composed yet: a composed message holds at least the space after the code.
  if (!m_what.empty()) return m_what.c_str();
  try {
    std::string text = m_hasCode ? m_code : std::string("(no code)");
    text += ' ';
    std::string message;
    if (m_hasCode && CatalogueText(*this, message)) {
      // "Text: detail" reads better than "Text.: detail".
      if (!m_detail.empty() && !message.empty() && message.back() == '.') message.pop_back();
      text += message;
    } else {
      text += GetTypeName();
    }
    if (!m_detail.empty()) {
      text += ": ";
      text += m_detail;
    }
    if (m_cause != nullptr) {
      text += "; caused by ";
      // Recurses down the cause chain, and each cause keeps its own message too.
      text += m_cause->what();
    }
    // Stored by swap once complete, so a failure halfway leaves m_what empty and the next call
    // tries again.
    m_what.swap(text);
    return m_what.c_str();
  } catch (...) {
    // Out of memory while composing: the bare code still identifies the failure.
    return m_hasCode ? m_code.c_str() : TYPENAME;
  }
}

// Has the VmComparer signature and ignores the flags. Walks both cause chains in step; an object
// that is not an exception casts to null and compares as different.
int VmException::Equals(const VmObject& a, const VmObject& b, int, int) {
  const VmException* x = dynamic_cast<const VmException*>(&a);
  const VmException* y = dynamic_cast<const VmException*>(&b);
  while (x != nullptr && y != nullptr) {
    if (x == y) return 1;
    // m_hasCode is compared as well because a missing code and an empty one both leave m_code
    // empty.
    if (std::strcmp(x->GetTypeName(), y->GetTypeName()) != 0 || x->m_hasCode != y->m_hasCode ||
        x->m_code != y->m_code || x->m_detail != y->m_detail) {
      return 0;
    }
    x = x->m_cause;
    y = y->m_cause;
    // Chains are equal when they end together. If one has two links and the other three, the loop
    // stops with one pointer null and the result is 0.
    if (x == nullptr && y == nullptr) return 1;
  }
  return 0;
}

// Fills the given exception in place: parts without an element keep their present value, a
// repeated element overwrites the earlier one, and children with other names are skipped.
void VmException::FromDocument(VmDocument& document, int node, VmException& exception) {
  std::unique_ptr<ConstIterator<int>> children(document.FindChildren(node, nullptr));
  while (children->HasNext()) {
    int child = children->Next();
    const char* name = document.GetName(child);
    if (std::strcmp(name, XmlUtilTags::CODE) == 0) {
      exception.SetCode(document.GetValue(child));
    } else if (std::strcmp(name, XmlUtilTags::DETAIL) == 0) {
      const char* detail = document.GetValue(child);
      exception.m_detail = detail == nullptr ? "" : detail;
      exception.m_what.clear();
    } else if (std::strcmp(name, XmlUtilTags::CAUSE) == 0 && document.GetChildCount(child) > 0) {
      // Owns the object the dispatcher created; SetCause stores a clone, so this one can be freed
      // at the end of the block.
      std::unique_ptr<VmObject> object(
          VmDisp::Get().FromDocument(document, document.GetChild(child, 0)));
      const VmException* cause = dynamic_cast<const VmException*>(object.get());
      if (cause == nullptr) {
        throw InvalidArgumentException(UtilCodes::EXCEPTION_BAD_CAUSE,
                                       std::string("the cause of an exception is a ") +
                                           object->GetTypeName() + ", not an exception");
      }
      exception.SetCause(*cause);
    }
  }
}

VmObject* VmException::FromDocument(VmDocument& document, int node) {
  // Held by unique_ptr so that it is freed if reading raises; release then hands it to the caller.
  std::unique_ptr<VmException> exception(new VmException());
  FromDocument(document, node, *exception);
  return exception.release();
}

void VmException::SetCause(const VmException& cause) {
  // Copied before the old cause is deleted, because the argument may be that cause or part of its
  // chain.
  VmException* copy = cause.Clone();
  delete m_cause;
  m_cause = copy;
  m_what.clear();
}

void VmException::SetCode(const char* code) {
  // A null code means no code, while "" counts as one. m_code is emptied for null, so Equals can
  // compare it without looking at m_hasCode first.
  m_hasCode = code != nullptr;
  m_code = code == nullptr ? "" : code;
  m_what.clear();
}

}  // namespace Utilities
}  // namespace Velmontari
