#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/Registry.h"

namespace cm::test {

/// A registry in memory, with the same key rules as the real one (parts split at "\", empty
/// parts dropped, ASCII case ignored), and a switch that makes every call fail.
class MemoryRegistry final : public platform::Registry {
public:
    std::string takeRepairNotice() override { return std::exchange(repairNotice, {}); }
    std::string repairNotice;  ///< what a test wants the next start to be told

    void createKey(platform::RegistryRoot root, const std::string& key) override
    {
        failIfBroken();
        std::string path;
        for (const std::string& part : parts(key)) {
            path += (path.empty() ? "" : "\\") + part;
            m_keys[{root, path}];
        }
    }
    std::optional<std::string> readString(platform::RegistryRoot root, const std::string& key,
                                          const std::string& name) const override
    {
        failIfBroken();
        const auto it = m_keys.find({root, normal(key)});
        if (it == m_keys.end())
            return std::nullopt;
        const auto value = it->second.find(lower(name));
        return value == it->second.end() ? std::nullopt : std::optional(value->second);
    }
    void writeString(platform::RegistryRoot root, const std::string& key, const std::string& name,
                     const std::string& data) override
    {
        createKey(root, key);
        m_keys[{root, normal(key)}][lower(name)] = data;
    }
    void deleteKey(platform::RegistryRoot root, const std::string& key) override
    {
        failIfBroken();
        const std::string path = normal(key);
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            const bool below
                = it->first.first == root && (it->first.second == path || it->first.second.starts_with(path + "\\"));
            it = below ? m_keys.erase(it) : std::next(it);
        }
    }

    bool hasKey(platform::RegistryRoot root, const std::string& key) const
    {
        return m_keys.count({root, normal(key)}) != 0;
    }
    /// Every call throws FileError, as a damaged or unwritable registry file does.
    bool broken = false;

private:
    void failIfBroken() const;
    static std::string lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    static std::vector<std::string> parts(const std::string& key)
    {
        std::vector<std::string> result;
        std::string part;
        for (char c : key + "\\") {
            if (c != '\\') {
                part += c;
            } else if (!part.empty()) {
                result.push_back(lower(part));
                part.clear();
            }
        }
        return result;
    }
    static std::string normal(const std::string& key)
    {
        std::string path;
        for (const std::string& part : parts(key))
            path += (path.empty() ? "" : "\\") + part;
        return path;
    }

    std::map<std::pair<platform::RegistryRoot, std::string>, std::map<std::string, std::string>> m_keys;
};

}  // namespace cm::test

#include "platform/FileError.h"

inline void cm::test::MemoryRegistry::failIfBroken() const
{
    if (broken)
        throw platform::FileError("registry.reg", "registry file is damaged at line 3");
}
