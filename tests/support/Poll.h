#pragma once

#include <chrono>
#include <thread>

namespace cm::test {

/// Checks the condition every millisecond until it holds or the time is up: for what another
/// process does, where there is nothing to be woken by. Answers the condition's last value.
template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace cm::test
