#pragma once

#include <stdexcept>
#include <string>

namespace cm::platform {

/// A failure of the file system: which file, and what the operating system said. The windows
/// catch it at one place and show a standard error box.
class FileError : public std::runtime_error {
public:
    FileError(std::string path, std::string systemMessage)
        : std::runtime_error(systemMessage + ": " + path)
        , m_path(std::move(path))
        , m_systemMessage(std::move(systemMessage))
    {
    }

    const std::string& path() const noexcept { return m_path; }
    const std::string& systemMessage() const noexcept { return m_systemMessage; }

private:
    std::string m_path;
    std::string m_systemMessage;
};

}  // namespace cm::platform
