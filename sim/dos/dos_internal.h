// What the files of the DOS model share among themselves and show nobody else.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sim/dos/drive.h"

namespace sim {

struct DosPath;

// The longest path a call takes in DS:DX, its closing zero included.
constexpr size_t kMaxPath = 128;

// Thrown by the terminate address of a child, the return into its parent's exec call, which
// catches it: a child's end unwinds the host stack of the child's run back to that call.
struct ChildEnded {};

// Whether a name holds the wildcards of a search, * or ?.
bool HasWildcard(const std::string& name);

// Whether a path can name an entry to be made, opened or removed: 0 when it has a last part,
// no wildcards and an existing directory before it; else path not found.
uint16_t CheckPlace(const DosPath& path, const Drive& drive);

// The directory a path is in: all of its parts but the last.
PathParts ParentOf(const PathParts& path);

}  // namespace sim
