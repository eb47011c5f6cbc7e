// The subcommands of vmeta, each defined in the file that holds its body.
#ifndef VELMONTARI_TOOLS_VMETA_SUBCOMMANDS_H
#define VELMONTARI_TOOLS_VMETA_SUBCOMMANDS_H

#include "command.h"

namespace Velmontari {
namespace Tools {

extern const Command kInitCommand;     // work_area_commands.cpp
extern const Command kTrackCommand;    // track_command.cpp
extern const Command kStatusCommand;   // status_command.cpp
extern const Command kMoveCommand;     // move_command.cpp
extern const Command kForgetCommand;   // work_area_commands.cpp
extern const Command kShowCommand;     // work_area_commands.cpp
extern const Command kExcludeCommand;  // exclude_command.cpp
extern const Command kBlobCommand;     // store_commands.cpp
extern const Command kStoreCommand;    // store_commands.cpp
extern const Command kDemoCommand;     // demo_command.cpp

}  // namespace Tools
}  // namespace Velmontari

#endif
