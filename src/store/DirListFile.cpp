#include "store/DirListFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/LineScrambler.h"
#include "store/Messages.h"

namespace cm::store {

namespace {

// The image-index line: optional leading blanks, an optional sign, decimal digits, nothing else.
std::optional<int> parseImageIndex(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (!line.empty() && line.front() == '+')
        line.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc() || end != line.data() + line.size() || line.empty())
        return std::nullopt;
    return value;
}

// The high bit of each byte of word that equals b, and no other bit.
constexpr std::uint64_t bytesEqual(std::uint64_t word, char b) noexcept
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<std::uint8_t>(b));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The lines of a list file, as views into its bytes: a line ends at LF or CR LF, a CR not
// followed by LF is dropped, byte 26 ends the file, and reading past the end yields empty
// lines (the rules of every data file). One pass over the bytes finds whether any stray CR
// needs the slow path, and counts the lines.
class ListLines final {
public:
    explicit ListLines(std::string_view bytes)
    {
        const char* data = bytes.data();
        std::size_t size = bytes.size();
        if (const void* eof = std::memchr(data, kEndOfFile, size))
            size = static_cast<std::size_t>(static_cast<const char*>(eof) - data);
        m_at = data;
        m_end = data + size;
        // Eight bytes a step: this pass runs over the whole file before any row is read.
        std::size_t lineFeeds = 0;
        std::uint64_t strayCr = 0;
        std::uint64_t crAtTop = 0;  // the previous word ended in a CR
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            const std::uint64_t lf = bytesEqual(word, '\n');
            const std::uint64_t cr = bytesEqual(word, '\r');
            lineFeeds += static_cast<std::size_t>(((lf >> 7) * 0x0101010101010101ull) >> 56);
            // A CR is fine where the next byte is an LF.
            strayCr |= (cr & ~(lf >> 8)) & ~(std::uint64_t{0x80} << 56);
            strayCr |= crAtTop & ~lf & 0x80;
            crAtTop = cr >> 56;
        }
        bool stray = strayCr != 0 || (crAtTop != 0 && (i == size || data[i] != '\n'));
        for (; i < size; ++i) {
            lineFeeds += data[i] == '\n';
            stray |= data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n');
        }
        m_count = lineFeeds + 1;
        m_strayCr = stray;
    }

    bool atEnd() const noexcept { return m_at >= m_end; }
    std::size_t count() const noexcept { return m_count; }
    std::size_t nextNumber() const noexcept { return m_number; }

    std::string_view next()
    {
        if (atEnd())
            return {};
        ++m_number;
        const auto* lf = static_cast<const char*>(std::memchr(m_at, '\n', static_cast<std::size_t>(m_end - m_at)));
        std::string_view line(m_at, static_cast<std::size_t>((lf ? lf : m_end) - m_at));
        m_at = lf ? lf + 1 : m_end;
        if (!m_strayCr) {
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        m_scratch.clear();
        for (char c : line)
            if (c != '\r')
                m_scratch.push_back(c);
        return m_scratch;
    }

private:
    static constexpr char kEndOfFile = 26;

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::size_t m_count = 0;
    std::size_t m_number = 1;
    bool m_strayCr = false;
    std::string m_scratch;
};

std::string_view problemMessage(TextProblem problem)
{
    return problem == TextProblem::TooLong ? messages::kPathTooLong : messages::kPathUnstorable;
}

}  // namespace

ListLoadError::ListLoadError(std::string file, std::size_t line)
    : StoreError("The list file " + file + " is damaged at line " + std::to_string(line)
                 + ": a record must start with a number. The list was not loaded completely and"
                   " will not be saved over the file.")
    , m_file(std::move(file))
    , m_line(line)
{
}

bool AddDir(const StoreContext& ctx, DirList& list, std::string_view path, std::string_view stateWord,
            std::string_view disguiseName)
{
    // A drive root or the file-system root is never a protected folder.
    if (path.size() <= 3 || !ctx.fs.directoryExists(std::string(path)))
        return false;
    if (const auto problem = checkStorable(path, ctx.lineKey); problem != TextProblem::None) {
        ctx.notifier.showMessage(std::string(problemMessage(problem)));
        return false;
    }
    if (checkStorable(disguiseName, ctx.lineKey) != TextProblem::None
        || checkStorable(stateWord, ctx.lineKey) != TextProblem::None) {
        ctx.notifier.showMessage(std::string(messages::kDisguiseUnstorable));
        return false;
    }
    list.append(DirEntry(std::string(path), kImageOpen, {std::string(stateWord), std::string(disguiseName)}));
    return true;
}

void LoadDirList(const StoreContext& ctx, DirList& list, const std::string& file, int subItemCount)
{
    list.clear();
    if (!ctx.fs.fileExists(file))
        return;
    const std::string bytes = ctx.fs.readFile(file, kMaxListFileBytes);
    ListLines lines(bytes);
    const std::size_t linesPerRow = 2 + static_cast<std::size_t>(std::max(subItemCount, 0));
    DirList::Loader loader(list, lines.count() / linesPerRow + 1);
    while (!lines.atEnd()) {
        const std::size_t lineNumber = lines.nextNumber();
        const auto image = parseImageIndex(lines.next());
        if (!image) {
            loader.flush();
            list.setLoadFailure({file, lineNumber});
            throw ListLoadError(file, lineNumber);
        }
        std::string path = DecodeLine(lines.next(), ctx.lineKey);
        SubItems subItems;
        for (int i = 0; i < subItemCount; ++i)
            subItems.push_back(DecodeLine(lines.next(), ctx.lineKey));
        loader.add(DirEntry(std::move(path), *image, std::move(subItems)));
    }
}

void SaveDirList(const StoreContext& ctx, const DirList& list, const std::string& file)
{
    if (const auto& failure = list.loadFailure(); failure && failure->file == file) {
        throw StoreError("The list was not saved: " + file + " is damaged at line " + std::to_string(failure->line)
                         + ", and saving would replace the rows after the damage.");
    }
    // Every text is checked before anything is written: a cut or broken line would lose its folder.
    std::size_t size = 0;
    for (const DirEntry& row : list) {
        if (checkStorable(row.path(), ctx.lineKey) != TextProblem::None)
            throw StoreError("The list was not saved: a folder path in it cannot be stored.");
        size += 12 + 2 + row.path().size() + 2;
        for (const std::string& subItem : row.subItems) {
            if (checkStorable(subItem, ctx.lineKey) != TextProblem::None)
                throw StoreError("The list was not saved: a state or disguise name in it cannot be stored.");
            size += subItem.size() + 2;
        }
    }

    std::string bytes(size, '\0');
    char* out = bytes.data();
    const auto endLine = [&out] {
        *out++ = '\r';
        *out++ = '\n';
    };
    for (const DirEntry& row : list) {
        out = std::to_chars(out, out + 12, row.imageIndex).ptr;
        endLine();
        out = encodeInto(out, row.path(), ctx.lineKey);
        endLine();
        for (const std::string& subItem : row.subItems) {
            out = encodeInto(out, subItem, ctx.lineKey);
            endLine();
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    EnsureDataDirectory(ctx.fs, file);
    ctx.fs.writeFileAtomic(file, bytes);
}

}  // namespace cm::store
