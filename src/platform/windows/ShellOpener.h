#pragma once

#include "platform/DocumentOpener.h"

namespace cm::platform {

/// Opens documents with the shell's "open" verb, as a double click in Explorer would.
class ShellOpener final : public DocumentOpener {
public:
    void openDocument(const std::string& target) override;
};

}  // namespace cm::platform
