// VmException is the base of every exception of the suite. It carries a 14-character message
// code ("QRX" + area + seven digits + severity) and, optionally, the exception that caused it.
// The utilities' own failures use the areas "UTL" (utilities), "FSL" (file system) and "VEL"
// (record store).
#ifndef VELMONTARI_PLATFORM_UTILITIES_VM_EXCEPTION_H
#define VELMONTARI_PLATFORM_UTILITIES_VM_EXCEPTION_H

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API VmException : public VmObject, public std::exception {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::VmException"

  // A null code makes an exception without a code.
  explicit VmException(const char* code);
  VmException(const char* code, const VmException& cause);
  // A code with a diagnostic text (such as the position and reason of a parse error) that
  // what() shows after the code.
  VmException(const char* code, const std::string& detail);
  VmException(const VmException& other);
  VmException& operator=(const VmException& other);
  ~VmException() override;

  const char* GetTypeName() const override;
  // Writes the code and, as a child element, the cause (and the detail text when there is one).
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // The seven digits of the code as a number; 0 without a code.
  virtual int ToMsgNumber() const;
  // A new exception of the same class with the same code and a clone of the cause.
  virtual VmException* Clone() const;
  virtual const VmException* GetCause() const;
  virtual const char* GetCode() const;  // null without a code
  virtual bool HasCause() const;
  virtual bool HasCode() const;

  // The diagnostic text given at construction; empty when none.
  const std::string& GetDetail() const { return m_detail; }

  // The code, then its text from the message catalogues (the type name when no catalogue
  // knows the code), then the detail; for a cause chain the causes' too. Never throws.
  const char* what() const noexcept override;

  // A catalogue of message texts: sets text to the message of the exception's code, with its
  // values filled in, and returns true; false when the catalogue does not know the code.
  using TextCatalogue = bool (*)(const VmException& exception, std::string& text);
  // Each library adds its catalogue when it loads and removes it when it unloads; what()
  // asks the catalogues in the order they were added. Thread-safe.
  static void AddTextCatalogue(TextCatalogue catalogue);
  static void RemoveTextCatalogue(TextCatalogue catalogue);

  // Dispatcher comparer: equal when both are exceptions of the same type name with the same
  // code, detail and (recursively) equal causes.
  static int Equals(const VmObject& a, const VmObject& b, int, int);

  // Fills exception from the element node that PopulateDocument wrote.
  static void FromDocument(VmDocument& document, int node, VmException& exception);
  static VmObject* FromDocument(VmDocument& document, int node);

 protected:
  VmException();
  virtual void SetCause(const VmException& cause);  // keeps a clone
  virtual void SetCode(const char* code);

 private:
  std::string m_code;
  bool m_hasCode = false;
  VmException* m_cause = nullptr;
  std::string m_detail;
  mutable std::string m_what;  // built on the first what(), when the type name is known
};

// One entry of a library's message catalogue, and the lookup of a code in such a table (the
// entry's text, or null when the table has no entry for the code).
struct MessageText {
  const char* code;
  const char* text;
};
VM_PLATFORM_API const char* FindMessageText(const MessageText* table, std::size_t count,
                                            const char* code);

// Adds a catalogue for as long as the object lives: a library keeps one as a static object, so
// that its catalogue is there from its loading to its unloading.
class VM_PLATFORM_API TextCatalogueRegistration {
 public:
  explicit TextCatalogueRegistration(VmException::TextCatalogue catalogue)
      : m_catalogue(catalogue) {
    VmException::AddTextCatalogue(catalogue);
  }
  ~TextCatalogueRegistration() { VmException::RemoveTextCatalogue(m_catalogue); }
  TextCatalogueRegistration(const TextCatalogueRegistration&) = delete;
  TextCatalogueRegistration& operator=(const TextCatalogueRegistration&) = delete;

 private:
  VmException::TextCatalogue m_catalogue;
};

// Declares one standard exception class of the utilities: constructed from a code, cloned as
// its own class, named by its own TYPENAME.
#define VM_DECLARE_EXCEPTION(Name)                                                   \
  class VM_PLATFORM_API Name : public ::Velmontari::Utilities::VmException {         \
   public:                                                                           \
    static const char* const TYPENAME;                                               \
    explicit Name(const char* code) : VmException(code) {}                           \
    Name(const char* code, const ::Velmontari::Utilities::VmException& cause)        \
        : VmException(code, cause) {}                                                \
    Name(const char* code, const std::string& detail) : VmException(code, detail) {} \
    const char* GetTypeName() const override;                                        \
    ::Velmontari::Utilities::VmException* Clone() const override;                    \
    static ::Velmontari::Utilities::VmObject* FromDocument(                          \
        ::Velmontari::Utilities::VmDocument& document, int node);                    \
                                                                                     \
   protected:                                                                        \
    Name() = default;                                                                \
  }

// Defines what VM_DECLARE_EXCEPTION declared, in the namespace of the class.
#define VM_DEFINE_EXCEPTION(Name, TypeName)                                             \
  const char* const Name::TYPENAME = TypeName;                                          \
  const char* Name::GetTypeName() const { return TYPENAME; }                            \
  ::Velmontari::Utilities::VmException* Name::Clone() const { return new Name(*this); } \
  ::Velmontari::Utilities::VmObject* Name::FromDocument(                                \
      ::Velmontari::Utilities::VmDocument& document, int node) {                        \
    std::unique_ptr<Name> exception(new Name());                                        \
    ::Velmontari::Utilities::VmException::FromDocument(document, node, *exception);     \
    return exception.release();                                                         \
  }

VM_DECLARE_EXCEPTION(InvalidArgumentException);  // a caller passed an unusable argument
VM_DECLARE_EXCEPTION(IllegalStateException);     // the object's state does not allow the call
VM_DECLARE_EXCEPTION(UninitializedException);    // a needed part was never set up
VM_DECLARE_EXCEPTION(UnsupportedException);      // the operation is not offered
VM_DECLARE_EXCEPTION(UnavailableException);      // the asked-for entry does not exist

}  // namespace Utilities
}  // namespace Velmontari

#endif
