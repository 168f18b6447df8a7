#pragma once

#include <string>

namespace cm::store {

/// Where the store's routines send what the user must be told (a refused lock, a text that
/// cannot be stored). The windows show it in a modal box; tests record it.
class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    virtual void showMessage(const std::string& text) = 0;
};

}  // namespace cm::store
