// How vmeta writes a path for people and for line-based scripts: as it is when it is valid
// UTF-8 that cannot be misread, else in double quotes with C escapes, as git quotes paths.
//
//   path                          written
//   src/a.c, café.txt             as it is
//   a"b, a\b                      "a\"b", "a\\b"
//   line break, tab, other bytes  "a\nb", "a\tb", "\001" (octal for the rest below 0x20, 0x7f)
//     below 0x20 and 0x7f
//   bytes that are not UTF-8      "\377" (octal, each byte)
//   a -> b                        "a -> b" (it would read as a move)
//   " a", "a "                    quoted (the spaces would be lost)
#ifndef VELMONTARI_TOOLS_VMETA_QUOTED_NAME_H
#define VELMONTARI_TOOLS_VMETA_QUOTED_NAME_H

#include <string>

namespace Velmontari {
namespace Tools {

// Whether text is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& text);
// The path as the table above writes it.
std::string QuotedName(const std::string& path);

}  // namespace Tools
}  // namespace Velmontari

#endif
