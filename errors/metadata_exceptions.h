// The library's own exceptions. MetadataException is a failure of the metadata library that
// the utilities' exceptions do not name (the record store could not be opened, a record was
// written to a metadata path...); NoMetadataException says that a record is missing and owns
// a copy of the path it is about (or null). Both carry a message code of the catalogue
// (errors/message_codes.h) and add no state beyond the path.
#ifndef VELMONTARI_ERRORS_METADATA_EXCEPTIONS_H
#define VELMONTARI_ERRORS_METADATA_EXCEPTIONS_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataException : public Utilities::VmException {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::MetadataException"

  explicit MetadataException(const char* code);
  MetadataException(const MetadataException& other);
  MetadataException& operator=(const MetadataException& other);
  ~MetadataException() override;

  const char* GetTypeName() const override;
  // Exactly what VmException writes: the code and the cause.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new MetadataException with the same code and a clone of the cause.
  Utilities::VmException* Clone() const override;

  // A new exception read from the element node that PopulateDocument filled.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);

 protected:
  MetadataException();  // no code; for the document reader
};

class VM_METADATA_API NoMetadataException : public MetadataException {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::NoMetadataException"

  // Keeps its own copy of path (null stays null).
  NoMetadataException(const char* code, const char* path);
  NoMetadataException(const NoMetadataException& other);
  NoMetadataException& operator=(const NoMetadataException& other);
  ~NoMetadataException() override;

  const char* GetTypeName() const override;
  // VmException's content, then one XmlUtilTags::NAME child holding the path.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new NoMetadataException with the same code and its own copy of the path; no cause.
  Utilities::VmException* Clone() const override;
  // The path the failure is about, owned by the exception; may be null.
  virtual const char* GetPath() const;

  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);

 protected:
  NoMetadataException();  // no code, no path; for the document reader
  // Releases the current path and takes path over without copying (it must come from the
  // suite's allocator).
  void SetPath(char* path);

 private:
  char* m_path = nullptr;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
