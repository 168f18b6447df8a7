#pragma once

namespace cm::platform {

/// A moment of the local time, split as the uninstall guard needs it.
struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime localNow() const = 0;
};

/// The system's clock.
class SystemClock final : public Clock {
public:
    LocalTime localNow() const override;
};

}  // namespace cm::platform
