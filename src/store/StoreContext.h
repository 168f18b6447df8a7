#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/FileSystem.h"
#include "store/LineScrambler.h"
#include "store/UserNotifier.h"

namespace cm::store {

/// The services every store routine works with, passed in so that tests can use temporary
/// folders, fakes and a recording notifier.
struct StoreContext {
    platform::FileSystem& fs;
    UserNotifier& notifier;
    std::uint8_t lineKey = kDefaultLineKey;
};

/// A store operation that was refused because going on would damage stored data.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cm::store
