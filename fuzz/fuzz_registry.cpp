// The REGEDIT4 file behind the registry: every call on any file content either works or
// throws FileError, a damaged file is kept aside whole, and a written value reads back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/FileError.h"
#include "platform/linux/RegFileRegistry.h"

namespace {

using namespace cm;
using platform::RegistryRoot;

// One folder per process: the registry needs a real file (it renames and locks).
struct TempFolder {
    TempFolder()
    {
        // Memory-backed when possible: every write is flushed to disk, which would slow the run.
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
        std::string pattern = (base / "cindermoor-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& registryFile()
{
    static const TempFolder folder;
    static const std::string file = folder.path + "/registry.reg";
    return file;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// A key path as the registry compares it: parts between backslashes, empty parts dropped,
// ASCII letter case folded.
std::string keyIdentity(std::string_view key)
{
    std::string out;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        if (end > start)
            out.append(lowered(key.substr(start, end - start))).push_back('\\');
        start = end + 1;
    }
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Place {
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string key;
};

// Keys, value names and free texts as the file spells them, to read and write with.
struct Names {
    std::vector<Place> keys;
    std::vector<std::string> values;
    std::vector<std::string> texts;
};

Names namesIn(std::string_view bytes)
{
    Names names;
    std::size_t start = 0;
    while (start < bytes.size() && names.keys.size() + names.values.size() + names.texts.size() < 24) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string_view line = trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line = trimmed(line.substr(0, line.size() - 1));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view inner = line.substr(1, line.size() - 2);
            const std::size_t slash = std::min(inner.find('\\'), inner.size());
            const std::string root = lowered(inner.substr(0, slash));
            Place place;
            if (root == "hkey_classes_root")
                place.root = RegistryRoot::ClassesRoot;
            else if (root == "hkey_local_machine")
                place.root = RegistryRoot::LocalMachine;
            place.key = std::string(inner.substr(std::min(slash + 1, inner.size())));
            names.keys.push_back(std::move(place));
        } else if (!line.empty() && line.front() == '"') {
            std::string name;
            for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"'))
                    ++i;
                name += line[i];
            }
            names.values.push_back(std::move(name));
        } else if (!line.empty() && line.front() == '@') {
            names.values.emplace_back();
        } else if (!line.empty() && line.front() == ';') {
            names.texts.emplace_back(line.substr(1));
        }
    }
    return names;
}

std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

template <typename Call> bool throwsFileError(Call call)
{
    try {
        call();
    } catch (const platform::FileError&) {
        return true;
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    return false;
}

std::optional<std::string> readFresh(const std::string& file, const Place& place, const std::string& name)
{
    try {
        return platform::RegFileRegistry(file).readString(place.root, place.key, name);
    } catch (const std::exception& error) {
        // The tool wrote this file itself a moment ago: it must read.
        fuzz::unexpectedException(error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = registryFile();
    const std::string original(reinterpret_cast<const char*>(data), size);
    writeBytes(file, original);

    const Names names = namesIn(original);
    const std::uint64_t hash = hashOf(original);
    Place place = names.keys.empty() ? Place{RegistryRoot::CurrentUser, "Software\\Cindermoor"}
                                     : names.keys[hash % names.keys.size()];
    if ((hash >> 8) % 4 == 0)
        place.key += "\\Sub";
    std::string name = "Value";
    if (!names.values.empty())
        name = names.values[(hash >> 16) % names.values.size()];
    else if (!names.texts.empty())
        name = names.texts.front();
    const std::string value
        = names.texts.empty() ? std::string("a \"quoted\\ value\\") : names.texts[(hash >> 24) % names.texts.size()];

    platform::RegFileRegistry registry(file);
    std::optional<std::string> before;
    FUZZ_CHECK(!throwsFileError([&] { before = registry.readString(place.root, place.key, name); }));

    if (!registry.takeRepairNotice().empty()) {
        // A damaged file is kept aside whole, and the registry starts afresh.
        FUZZ_CHECK(!before);
        FUZZ_CHECK(!std::filesystem::exists(file));
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
            if (entry.path().string().ends_with(".damaged")) {
                FUZZ_CHECK(readBytes(entry.path().string()) == original);
                std::filesystem::remove(entry.path());
                ++kept;
            }
        }
        FUZZ_CHECK(kept == 1);
        if (!hasLineBreak(place.key) && !hasLineBreak(name) && !hasLineBreak(value)) {
            FUZZ_CHECK(!throwsFileError([&] { registry.writeString(place.root, place.key, name, value); }));
            FUZZ_CHECK(readFresh(file, place, name) == value);
        }
        return 0;
    }

    // Every other value the file holds, to see that a write leaves them alone.
    struct Known {
        Place place;
        std::string name;
        std::optional<std::string> data;
    };
    std::vector<Known> known;
    for (const Place& other : names.keys)
        for (const std::string& otherName : names.values) {
            if (known.size() >= 16)
                break;
            known.push_back({other, otherName, readFresh(file, other, otherName)});
        }

    if (hasLineBreak(place.key) || hasLineBreak(name) || hasLineBreak(value)) {
        FUZZ_CHECK(throwsFileError([&] { registry.writeString(place.root, place.key, name, value); }));
        FUZZ_CHECK(readBytes(file) == original);
        return 0;
    }
    FUZZ_CHECK(!throwsFileError([&] { registry.writeString(place.root, place.key, name, value); }));
    FUZZ_CHECK(readFresh(file, place, name) == value);
    for (const Known& other : known) {
        const bool same = other.place.root == place.root && keyIdentity(other.place.key) == keyIdentity(place.key)
            && lowered(other.name) == lowered(name);
        if (!same && readFresh(file, other.place, other.name) != other.data) {
            std::fprintf(stderr, "value \"%s\" in \"%s\" changed by writing \"%s\" in \"%s\"\n", other.name.c_str(),
                         other.place.key.c_str(), name.c_str(), place.key.c_str());
            FUZZ_CHECK(!"a write leaves other values alone");
        }
    }

    // Making a key changes no value; a deleted key takes its values and subkeys with it.
    const Place made{place.root, place.key + "\\Made"};
    const std::optional<std::string> madeBefore = readFresh(file, made, name);
    FUZZ_CHECK(!throwsFileError([&] { registry.createKey(made.root, made.key); }));
    FUZZ_CHECK(readFresh(file, made, name) == madeBefore);
    FUZZ_CHECK(readFresh(file, place, name) == value);
    if (!keyIdentity(place.key).empty()) {
        FUZZ_CHECK(!throwsFileError([&] { registry.deleteKey(place.root, place.key); }));
        FUZZ_CHECK(!readFresh(file, place, name).has_value());
        FUZZ_CHECK(!readFresh(file, made, name).has_value());
    } else {
        FUZZ_CHECK(throwsFileError([&] { registry.deleteKey(place.root, place.key); }));
    }
    return 0;
}
