#pragma once

#include <string>
#include <string_view>

namespace cm::test {

/// A private temporary folder, removed with everything in it when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The folder, with a trailing separator.
    const std::string& path() const noexcept { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + std::string(name); }

    /// Creates a folder (and its parents) below this one; returns its full path.
    std::string makeDir(std::string_view relative) const;
    /// Writes a file below this one; returns its full path.
    std::string writeFile(std::string_view relative, std::string_view bytes) const;
    /// Reads a whole file; throws when it cannot.
    static std::string readFile(const std::string& path);

private:
    std::string m_path;
};

}  // namespace cm::test
