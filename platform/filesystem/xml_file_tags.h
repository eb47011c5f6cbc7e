// The tag names the file-system library and its callers use in documents.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_XML_FILE_TAGS_H
#define VELMONTARI_PLATFORM_FILESYSTEM_XML_FILE_TAGS_H

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

struct VM_PLATFORM_API XmlFileTags {
  static const char* const METADATA;  // "metadata"
  static const char* const STAT;      // "stat"
  static const char* const FOLDER;    // "folder"
  static const char* const FILE;      // "file"
  static const char* const read;      // "read"
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
