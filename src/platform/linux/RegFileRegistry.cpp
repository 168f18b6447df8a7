#include "platform/linux/RegFileRegistry.h"

#include "platform/FileError.h"
#include "platform/linux/LinuxFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace cm::platform {

namespace {

constexpr std::uint64_t kMaxFileBytes = 16U * 1024U * 1024U;
constexpr std::string_view kFirstLine = "REGEDIT4";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct RootName {
    RegistryRoot root;
    std::string_view name;
};
constexpr std::array<RootName, 3> kRootNames{{
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
}};

FileError systemError(const std::string& path, int error)
{
    return FileError(path, std::strerror(error));
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string_view rootName(RegistryRoot root)
{
    for (const RootName& entry : kRootNames) {
        if (entry.root == root)
            return entry.name;
    }
    throw std::invalid_argument("unknown registry root");
}

std::optional<RegistryRoot> rootFromName(std::string_view name)
{
    for (const RootName& entry : kRootNames) {
        if (equalNoCase(entry.name, name))
            return entry.root;
    }
    return std::nullopt;
}

using KeyPath = std::vector<std::string>;

KeyPath splitKey(std::string_view key)
{
    KeyPath parts;
    while (!key.empty()) {
        const std::size_t end = std::min(key.find('\\'), key.size());
        if (end > 0)
            parts.emplace_back(key.substr(0, end));
        key.remove_prefix(std::min(end + 1, key.size()));
    }
    return parts;
}

/// True when path is top itself or lies below it, compared part by part.
bool isWithin(const KeyPath& path, const KeyPath& top)
{
    return path.size() >= top.size()
        && std::equal(top.begin(), top.end(), path.begin(),
                      [](const std::string& a, const std::string& b) { return equalNoCase(a, b); });
}

bool samePath(const KeyPath& a, const KeyPath& b)
{
    return a.size() == b.size() && isWithin(a, b);
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

/// One line of a key's block (or several, for a value continued with a trailing backslash).
struct Entry {
    enum class Kind { String, Other, Comment };
    Kind kind = Kind::Comment;
    std::string name;  ///< unescaped; empty for the default value and comments
    std::string data;  ///< unescaped; String entries only
    std::vector<std::string> lines;  ///< as found in the file, so that unknown lines survive
};

struct Key {
    RegistryRoot root;
    KeyPath path;  ///< spelled as when first made
    std::vector<Entry> entries;
};

struct Document {
    std::vector<std::string> leadingComments;
    std::vector<Key> keys;  ///< in the order they were made
};

Entry stringEntry(const std::string& name, const std::string& data)
{
    return Entry{
        Entry::Kind::String, name, data, {(name.empty() ? std::string("@") : quoted(name)) + "=" + quoted(data)}};
}

std::size_t keyIndex(const Document& doc, RegistryRoot root, const KeyPath& path)
{
    const auto found = std::find_if(doc.keys.begin(), doc.keys.end(),
                                    [&](const Key& key) { return key.root == root && samePath(key.path, path); });
    return found == doc.keys.end() ? kNone : static_cast<std::size_t>(found - doc.keys.begin());
}

std::size_t valueIndex(const Key& key, std::string_view name)
{
    const auto found = std::find_if(key.entries.begin(), key.entries.end(), [&](const Entry& entry) {
        return entry.kind != Entry::Kind::Comment && equalNoCase(entry.name, name);
    });
    return found == key.entries.end() ? kNone : static_cast<std::size_t>(found - key.entries.begin());
}

/// Adds a value, or replaces the one of the same name where it stands; returns its index.
std::size_t putValue(Key& key, Entry entry)
{
    const std::size_t at = valueIndex(key, entry.name);
    if (at != kNone) {
        key.entries[at] = std::move(entry);
        return at;
    }
    key.entries.push_back(std::move(entry));
    return key.entries.size() - 1;
}

/// Makes the key and every missing parent, each with its own line as regedit would list them;
/// true when anything was added. A key known only from its subkeys' lines exists already, so
/// it gets a line of its own only when withBlock asks for one (to hold a value).
bool ensureKey(Document& doc, RegistryRoot root, const KeyPath& path, bool withBlock)
{
    bool added = false;
    KeyPath spelled;
    for (std::size_t n = path.empty() ? 0 : 1; n <= path.size(); ++n) {
        const KeyPath wanted(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
        const auto known = std::find_if(doc.keys.begin(), doc.keys.end(),
                                        [&](const Key& key) { return key.root == root && isWithin(key.path, wanted); });
        if (known != doc.keys.end())
            spelled.assign(known->path.begin(), known->path.begin() + static_cast<std::ptrdiff_t>(n));
        else if (n > 0)
            spelled.push_back(path[n - 1]);
        const bool exists = known != doc.keys.end() || n == 0;  // a root always exists
        const bool needsBlock = withBlock && n == path.size() && keyIndex(doc, root, spelled) == kNone;
        if (exists && !needsBlock)
            continue;
        doc.keys.push_back(Key{root, spelled, {}});
        added = true;
    }
    return added;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Reads the quoted string that starts at text[pos]; on success pos is past its closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos)
{
    std::string out;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"'))
            ++i;
        out += text[i];  // any other backslash stands for itself
    }
    return std::nullopt;
}

void skipBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

/// The file is there but cannot be understood.
class DamagedFile final : public FileError {
public:
    using FileError::FileError;
};

class Parser final {
public:
    explicit Parser(const std::string& path)
        : m_path(path)
    {
    }

    Document parse(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++m_lineNumber;
            handleLine(line);
        }
        return std::move(m_doc);
    }

private:
    [[noreturn]] void fail(std::string_view what) const
    {
        // Only the line number: the line itself may hold data the user wants kept private.
        throw DamagedFile(
            m_path, "registry file is damaged at line " + std::to_string(m_lineNumber) + ": " + std::string(what));
    }

    void handleLine(std::string_view line)
    {
        const std::string_view bare = trimmed(line);
        if (m_continued != kNone) {
            if (!bare.empty()) {
                m_doc.keys[m_key].entries[m_continued].lines.emplace_back(line);
                if (bare.back() != '\\')
                    m_continued = kNone;
                return;
            }
            m_continued = kNone;
        }
        if (bare.empty())
            return;
        if (!m_started) {
            if (bare != kFirstLine)
                fail("the first line is not REGEDIT4");
            m_started = true;
            return;
        }
        switch (bare.front()) {
        case ';':
            if (m_key == kNone)
                m_doc.leadingComments.emplace_back(line);
            else
                m_doc.keys[m_key].entries.push_back(Entry{Entry::Kind::Comment, {}, {}, {std::string(line)}});
            return;
        case '[':
            m_key = keyLine(bare);
            return;
        case '"':
        case '@':
            if (m_key == kNone)
                fail("a value comes before the first key");
            valueLine(line, bare);
            return;
        default:
            fail("unexpected text");
        }
    }

    std::size_t keyLine(std::string_view bare)
    {
        if (bare.size() < 2 || bare.back() != ']')
            fail("a key line does not end with ]");
        const std::string_view inner = bare.substr(1, bare.size() - 2);
        const std::size_t slash = inner.find('\\');
        const std::optional<RegistryRoot> root = rootFromName(inner.substr(0, slash));
        if (!root)
            fail("unknown root key");
        const KeyPath path = slash == std::string_view::npos ? KeyPath() : splitKey(inner.substr(slash + 1));
        // A key listed twice is one key; later lines add to the first block.
        const std::size_t index = keyIndex(m_doc, *root, path);
        if (index != kNone)
            return index;
        m_doc.keys.push_back(Key{*root, path, {}});
        return m_doc.keys.size() - 1;
    }

    void valueLine(std::string_view line, std::string_view bare)
    {
        Entry entry;
        std::size_t pos = 1;
        if (bare.front() == '"') {
            pos = 0;
            std::optional<std::string> name = readQuoted(bare, pos);
            if (!name)
                fail("unterminated string");
            entry.name = std::move(*name);
        }
        skipBlanks(bare, pos);
        if (pos == bare.size() || bare[pos] != '=')
            fail("a value line has no =");
        ++pos;
        skipBlanks(bare, pos);
        bool continues = false;
        if (pos < bare.size() && bare[pos] == '"') {
            std::optional<std::string> data = readQuoted(bare, pos);
            if (!data)
                fail("unterminated string");
            if (pos != bare.size())
                fail("unexpected text after a value");
            entry.kind = Entry::Kind::String;
            entry.data = std::move(*data);
        } else {
            if (pos == bare.size())
                fail("a value has no data");
            // dword:, hex:, hex(2): and the like are kept as written; hex runs over lines.
            entry.kind = Entry::Kind::Other;
            continues = bare.back() == '\\';
        }
        entry.lines.emplace_back(line);
        const std::size_t at = putValue(m_doc.keys[m_key], std::move(entry));
        if (continues)
            m_continued = at;
    }

    const std::string& m_path;
    Document m_doc;
    std::size_t m_lineNumber = 0;
    bool m_started = false;
    std::size_t m_key = kNone;  ///< the key whose block the lines belong to
    std::size_t m_continued = kNone;  ///< the value whose next line continues it
};

std::string serialize(const Document& doc)
{
    std::string out;
    out.append(kFirstLine).append(kLineEnd).append(kLineEnd);
    for (const std::string& line : doc.leadingComments)
        out.append(line).append(kLineEnd);
    if (!doc.leadingComments.empty())
        out.append(kLineEnd);
    for (const Key& key : doc.keys) {
        out.append("[").append(rootName(key.root));
        for (const std::string& part : key.path)
            out.append("\\").append(part);
        out.append("]").append(kLineEnd);
        for (const Entry& entry : key.entries) {
            for (const std::string& line : entry.lines)
                out.append(line).append(kLineEnd);
            // A value still open after its last line (a blank line or the end closed it when
            // read) would swallow the next line: a blank line keeps it closed.
            if (entry.kind == Entry::Kind::Other && !trimmed(entry.lines.back()).empty()
                && trimmed(entry.lines.back()).back() == '\\')
                out.append(kLineEnd);
        }
        out.append(kLineEnd);
    }
    return out;
}

bool fileMissing(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return false;
    if (errno == ENOENT)
        return true;
    throw systemError(path, errno);
}

// Keeps a damaged file whole beside the new one, under a dated name that no later repair takes.
std::string setAside(const std::string& path)
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n < 100; ++n) {
        std::string aside = path + "." + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".damaged";
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            throw systemError(path, errno);
    }
    throw FileError(path, "no free name to keep the damaged registry file under");
}

/// The file's content. A damaged file is set aside and the registry starts afresh: everything in
/// it is written again by the tool's next start, and a lost uninstall stamp only lifts a wait.
Document load(const std::string& path, std::string& repairNotice)
{
    if (fileMissing(path))
        return {};
    try {
        return Parser(path).parse(LinuxFileSystem().readFile(path, kMaxFileBytes));
    } catch (const DamagedFile& damage) {
        if (fileMissing(path))
            return {};  // another process set it aside a moment ago
        const std::string aside = setAside(path);
        repairNotice = "   The registry file " + path + " was damaged (" + damage.systemMessage() + "). It was kept as "
            + aside + ", and a new one was written.";
        return {};
    }
}

/// Whether a pipe, socket, device or folder stands where the file should be and the user has been
/// told so already. The first time only records the telling: the read that follows refuses it
/// with its own message. Later calls take it as a missing file and never replace it, so that the
/// user hears of it once per start. (A link is refused by every read and replaced by a write.)
bool toldNotAFile(const std::string& path, bool& told)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
        return false;
    return std::exchange(told, true);
}

/// Makes the folder and any missing parents, each private to the user.
void makeFolder(const std::string& folder)
{
    if (folder.empty() || ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return;
    const std::size_t slash = folder.rfind('/');
    if (errno != ENOENT || slash == std::string::npos || slash == 0)
        throw systemError(folder, errno);
    makeFolder(folder.substr(0, slash));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw systemError(folder, errno);
}

/// An flock on the lock file beside the registry file, held for the object's lifetime. The
/// registry file itself cannot carry the lock: writers replace it by rename.
class FileLock final {
public:
    FileLock(const std::string& path, int operation)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, operation) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                ::close(std::exchange(m_fd, -1));
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const noexcept { return m_fd >= 0; }
    int error() const noexcept { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};

/// Reads the file again under the exclusive lock, lets edit change it and writes it back when
/// edit reports a change, so that concurrent writers never lose each other's values.
template <typename Edit> void change(const std::string& path, std::string& repairNotice, bool& notAFileTold, Edit edit)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeFolder(path.substr(0, slash));
    const std::string lockPath = path + ".lock";
    const FileLock lock(lockPath, LOCK_EX);
    if (!lock.held())
        throw systemError(lockPath, lock.error());

    if (toldNotAFile(path, notAFileTold))
        return;
    Document doc = load(path, repairNotice);
    if (!edit(doc) && repairNotice.empty())
        return;
    const std::string bytes = serialize(doc);
    // A file this large could not be read back.
    if (bytes.size() > kMaxFileBytes)
        throw FileError(path, "registry file would grow larger than " + std::to_string(kMaxFileBytes) + " bytes");
    LinuxFileSystem().writeFileAtomic(path, bytes, FileAccess::OwnerOnly);
}

KeyPath checkedKey(const std::string& path, const std::string& key)
{
    if (hasLineBreak(key))
        throw FileError(path, "a registry key name cannot hold a line break");
    return splitKey(key);
}

}  // namespace

RegFileRegistry::RegFileRegistry(std::string path)
    : m_path(std::move(path))
{
}

void RegFileRegistry::createKey(RegistryRoot root, const std::string& key)
{
    const KeyPath path = checkedKey(m_path, key);
    change(m_path, m_repairNotice, m_notAFileTold, [&](Document& doc) { return ensureKey(doc, root, path, false); });
}

std::optional<std::string> RegFileRegistry::readString(RegistryRoot root, const std::string& key,
                                                       const std::string& valueName) const
{
    // Without the lock (no folder yet, read-only folder) a read is still whole: writers rename.
    const FileLock lock(m_path + ".lock", LOCK_SH);
    if (toldNotAFile(m_path, m_notAFileTold))
        return std::nullopt;
    const Document doc = load(m_path, m_repairNotice);
    const std::size_t index = keyIndex(doc, root, splitKey(key));
    if (index == kNone)
        return std::nullopt;
    const Key& found = doc.keys[index];
    const std::size_t at = valueIndex(found, valueName);
    if (at == kNone || found.entries[at].kind != Entry::Kind::String)
        return std::nullopt;
    return found.entries[at].data;
}

void RegFileRegistry::writeString(RegistryRoot root, const std::string& key, const std::string& valueName,
                                  const std::string& data)
{
    const KeyPath path = checkedKey(m_path, key);
    if (hasLineBreak(valueName) || hasLineBreak(data))
        throw FileError(m_path, "a registry value cannot hold a line break");
    change(m_path, m_repairNotice, m_notAFileTold, [&](Document& doc) {
        const bool added = ensureKey(doc, root, path, true);
        Key& target = doc.keys[keyIndex(doc, root, path)];
        const std::size_t at = valueIndex(target, valueName);
        if (at != kNone && target.entries[at].kind == Entry::Kind::String && target.entries[at].data == data)
            return added;
        // An existing value keeps the spelling of its name.
        putValue(target, stringEntry(at == kNone ? valueName : target.entries[at].name, data));
        return true;
    });
}

std::string RegFileRegistry::takeRepairNotice()
{
    return std::exchange(m_repairNotice, {});
}

void RegFileRegistry::deleteKey(RegistryRoot root, const std::string& key)
{
    const KeyPath path = splitKey(key);
    if (path.empty())
        throw FileError(m_path, "a root key cannot be deleted");
    // Nothing to delete; also spares making the folder just for the lock.
    if (fileMissing(m_path))
        return;
    change(m_path, m_repairNotice, m_notAFileTold, [&](Document& doc) {
        return std::erase_if(doc.keys, [&](const Key& k) { return k.root == root && isWithin(k.path, path); }) > 0;
    });
}

}  // namespace cm::platform
