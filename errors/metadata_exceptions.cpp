/*
 * Implements copying, cloning and document conversion for the two exceptions. VmException handles
 * the code and the cause, while the path is managed here as a heap copy belonging to one
 * exception. SetPath takes ownership of its argument, so its callers hand it a fresh StrAlloc
 * copy. The document writer and reader must agree on the NAME child that carries the path.
 */
#include "velmontari/errors/metadata_exceptions.h"

#include <memory>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace Metadata {

using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmException;
using Utilities::VmObject;

// ---------------------------------------------------------------------------------------------
// MetadataException
// ---------------------------------------------------------------------------------------------

const char* const MetadataException::TYPENAME = "Velmontari::Metadata::MetadataException";

MetadataException::MetadataException(const char* code) : VmException(code) {}
MetadataException::MetadataException() : VmException() {}
MetadataException::MetadataException(const MetadataException& other) = default;
MetadataException& MetadataException::operator=(const MetadataException& other) = default;
MetadataException::~MetadataException() = default;

const char* MetadataException::GetTypeName() const { return TYPENAME; }

void MetadataException::PopulateDocument(VmDocumentWrite& document, int node) const {
  VmException::PopulateDocument(document, node);
}

VmException* MetadataException::Clone() const { return new MetadataException(*this); }

VmObject* MetadataException::FromDocument(VmDocument& document, int node) {
  // The unique_ptr holds the exception while it is filled, so a throwing reader deletes it;
  // release() then hands it to the caller.
  std::unique_ptr<MetadataException> exception(new MetadataException());
  VmException::FromDocument(document, node, *exception);
  return exception.release();
}

// ---------------------------------------------------------------------------------------------
// NoMetadataException
// ---------------------------------------------------------------------------------------------

const char* const NoMetadataException::TYPENAME = "Velmontari::Metadata::NoMetadataException";

NoMetadataException::NoMetadataException(const char* code, const char* path)
    : MetadataException(code), m_path(StrAlloc(path)) {}

NoMetadataException::NoMetadataException() : MetadataException() {}

// Each copy needs its own path, because each destructor frees m_path; a shared pointer would be
// freed twice.
NoMetadataException::NoMetadataException(const NoMetadataException& other)
    : MetadataException(other), m_path(StrAlloc(other.m_path)) {}

NoMetadataException& NoMetadataException::operator=(const NoMetadataException& other) {
  if (this != &other) {
    // Copy first so that a failed allocation leaves the target as it was; the copy is held
    // until it is taken over, so a failing base assignment (cloning the cause) releases it.
    ScopedText path(StrAlloc(other.m_path));
    MetadataException::operator=(other);
    // Comes last because it frees the old path; once Release() lets go, this exception owns the
    // new copy.
    SetPath(path.Release());
  }
  return *this;
}

NoMetadataException::~NoMetadataException() {
  if (m_path != nullptr) OsFreeMemoryFunc(m_path, __FILE__, __LINE__);
}

const char* NoMetadataException::GetTypeName() const { return TYPENAME; }

// Calls VmException directly, which writes the same as MetadataException's override. The NAME
// child is added for a null path too, and FromDocument looks for it.
void NoMetadataException::PopulateDocument(VmDocumentWrite& document, int node) const {
  VmException::PopulateDocument(document, node);
  document.AddElement(node, Utilities::XmlUtilTags::NAME, GetPath());
}

VmException* NoMetadataException::Clone() const {
  return new NoMetadataException(GetCode(), GetPath());
}

const char* NoMetadataException::GetPath() const { return m_path; }

void NoMetadataException::SetPath(char* path) {
  // Passing the pointer already held changes nothing; without the second test it would be freed
  // and then kept.
  if (m_path != nullptr && m_path != path) OsFreeMemoryFunc(m_path, __FILE__, __LINE__);
  m_path = path;
}

VmObject* NoMetadataException::FromDocument(VmDocument& document, int node) {
  std::unique_ptr<NoMetadataException> exception(new NoMetadataException());
  VmException::FromDocument(document, node, *exception);
  int child = document.FindChild(node, Utilities::XmlUtilTags::NAME);
  // SetPath keeps the pointer it gets, so the document's text is copied first.
  exception->SetPath(StrAlloc(document.GetValue(child)));
  return exception.release();
}

}  // namespace Metadata
}  // namespace Velmontari
