#pragma once

#include <string>
#include <vector>

#include "store/UserNotifier.h"

namespace cm::test {

/// Keeps every message the store wanted to show.
class RecordingNotifier final : public store::UserNotifier {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace cm::test
