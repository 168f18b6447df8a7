#include "platform/Clock.h"

#include <sys/time.h>

#include <ctime>

namespace cm::platform {

LocalTime SystemClock::localNow() const
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000)};
}

}  // namespace cm::platform
