#include "platform/FontWarmUp.h"

namespace cm::platform {

// Windows keeps its fonts loaded for every program: there is nothing to warm up, and no thread.
FontWarmUp::FontWarmUp() = default;

}  // namespace cm::platform
