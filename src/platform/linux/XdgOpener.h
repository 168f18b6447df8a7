#pragma once

#include "platform/DocumentOpener.h"

namespace cm::platform {

/// Opens documents with xdg-open. The target travels as one argument, never through a shell.
class XdgOpener final : public DocumentOpener {
public:
    void openDocument(const std::string& target) override;
};

}  // namespace cm::platform
