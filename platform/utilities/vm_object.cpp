/*
 * Turns objects into documents and XML text, and reads two simple ones back. AddToDocument creates
 * the element and hands its node to the virtual PopulateDocument, so a class normally overrides
 * only the content. AsDocument builds a fresh document around that step, and AsString renders the
 * result. VmNULL writes no content, while VmBool stores its flag as the element's text.
 */
#include "velmontari/platform/utilities/vm_object.h"

#include <cstring>
#include <memory>

#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

const char* const VmObject::TYPENAME = "Velmontari::Utilities::VmObject";
const char* const VmNULL::TYPENAME = "Velmontari::Utilities::VmNULL";
const char* const VmBool::TYPENAME = "Velmontari::Utilities::VmBool";

namespace {
const char* const kTrue = "true";
const char* const kFalse = "false";
}  // namespace

VmObject::~VmObject() = default;

void VmObject::AddToDocument(VmDocumentWrite& document, int node) const {
  int element = document.AddElement(node, GetTypeName(), nullptr);
  PopulateDocument(document, element);
}

VmDocumentWrite* VmObject::AsDocument() const {
  // The smart pointer frees the document if a PopulateDocument override throws; release() hands it
  // to the caller only once it is complete.
  std::unique_ptr<VmDocumentWrite> document(new VmDocumentWrite());
  AddToDocument(*document, VmDocument::ROOT);
  return document.release();
}

char* VmObject::AsString() const {
  std::unique_ptr<VmDocumentWrite> document(AsDocument());
  return document->ToXml();
}

void VmObject::PopulateDocument(VmDocumentWrite&, int) const {}

const VmNULL& VmNULL::Get() {
  static const VmNULL instance;
  return instance;
}

bool VmNULL::Is(const VmObject& object) { return dynamic_cast<const VmNULL*>(&object) != nullptr; }

const char* VmNULL::GetTypeName() const { return TYPENAME; }

VmObject* VmNULL::FromDocument(VmDocument&, int) { return new VmNULL(); }

int VmNULL::Equals(const VmObject& a, const VmObject& b, int, int) { return Is(a) && Is(b); }

const char* VmBool::GetTypeName() const { return TYPENAME; }

void VmBool::PopulateDocument(VmDocumentWrite& document, int node) const {
  document.SetValue(node, m_value ? kTrue : kFalse);
}

VmObject* VmBool::FromDocument(VmDocument& document, int node) {
  // The match is exact: "True", " true" and an element without text end in the exception.
  const char* text = document.GetValue(node);
  if (text != nullptr && std::strcmp(text, kTrue) == 0) return new VmBool(true);
  if (text != nullptr && std::strcmp(text, kFalse) == 0) return new VmBool(false);
  throw InvalidArgumentException(
      UtilCodes::DOC_BAD_CONTENT,
      std::string("a flag element holds \"true\" or \"false\", not ") +
          (text == nullptr ? "no text" : "\"" + std::string(text) + "\""));
}

int VmBool::Equals(const VmObject& a, const VmObject& b, int, int) {
  // Casting pointers yields null for another type, so a comparison with a different class gives 0
  // instead of throwing.
  const VmBool* x = dynamic_cast<const VmBool*>(&a);
  const VmBool* y = dynamic_cast<const VmBool*>(&b);
  return x != nullptr && y != nullptr && x->m_value == y->m_value;
}

}  // namespace Utilities
}  // namespace Velmontari
