#pragma once

#include <string>

namespace cm::platform {

/// Hands a web address, a mail address or a file to the desktop's default program.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    /// The result is not reported: a missing browser or mail program is the desktop's business.
    virtual void openDocument(const std::string& target) = 0;
};

}  // namespace cm::platform
