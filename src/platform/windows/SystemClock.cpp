/*
 * Reads the local time of day, down to milliseconds, from Windows.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace cm::platform {

LocalTime SystemClock::localNow() const
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace cm::platform
