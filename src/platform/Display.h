#pragma once

#include <string>

namespace cm::platform {

/// Whether a window system answers where the environment points: a display server's socket
/// accepts a connection, or Qt is told to draw without one (offscreen). A set but dead DISPLAY
/// (a closed session, ssh without forwarding) counts as no display.
bool displayReachable();

/// Keeps secrets typed into this process out of core dumps and away from debuggers of this user.
void protectProcessMemory();

}  // namespace cm::platform
