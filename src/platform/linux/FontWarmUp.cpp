#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace cm::platform {

// What Qt's font database asks first; once loaded, its own call finds the configuration there.
FontWarmUp::FontWarmUp()
    : m_thread([] { FcInit(); })
{
}

}  // namespace cm::platform
