/*
 * Defines the tag-name constants out of class, so that users of the library share one pointer per
 * name.
 */
#include "velmontari/platform/filesystem/xml_file_tags.h"

namespace Velmontari {
namespace FileSystem {

const char* const XmlFileTags::METADATA = "metadata";
const char* const XmlFileTags::STAT = "stat";
const char* const XmlFileTags::FOLDER = "folder";
const char* const XmlFileTags::FILE = "file";
const char* const XmlFileTags::read = "read";

}  // namespace FileSystem
}  // namespace Velmontari
