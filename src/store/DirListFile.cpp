#include "store/DirListFile.h"

#include <algorithm>
#include <charconv>

#include "platform/FileSystem.h"
#include "platform/ListPathCodePage.h"
#include "platform/TextLines.h"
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

// Decodes a line that lies inside bytes where it stands; a line that reads past the end is
// empty and lies nowhere.
std::string_view decodeInPlace(std::span<char> bytes, std::string_view line, std::uint8_t key)
{
    if (line.empty())
        return {};
    char* at = bytes.data() + (line.data() - bytes.data());
    const std::size_t size = std::min(line.size(), kMaxStoredText);
    encodeInto(at, {at, size}, key);
    return {at, size};
}

std::string_view problemMessage(TextProblem problem)
{
    return problem == TextProblem::TooLong ? messages::kPathTooLong : messages::kPathUnstorable;
}

#ifdef _WIN32
// The file with every path line turned from the ANSI code page into UTF-8, ahead of the load that
// decodes it in place. A path the code page cannot give, or that would no longer fit its line,
// stays as it was: its row then names no folder, and a save refuses it rather than damage it.
std::string pathsToUtf8(const std::string& bytes, std::size_t linesPerRow, std::uint8_t key)
{
    platform::TextLineReader lines(bytes);
    std::string converted;
    converted.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t index = 0; !lines.atEnd(); ++index) {
        std::string line = lines.readLine();
        if (index % linesPerRow == 1) {
            const std::optional<std::string> path = platform::pathFromListPath(DecodeLine(line, key));
            if (path && checkStorable(*path, key) == TextProblem::None)
                line = EncodeLine(*path, key);
        }
        converted += line;
        converted += "\r\n";
    }
    return converted;
}
#endif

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
    // Locking it would bury it one suffix deeper, and an unlock could not tell the two apart.
    if (path.ends_with("..")) {
        ctx.notifier.showMessage(std::string(messages::kLockedLookingName) + "\r" + std::string(path));
        return false;
    }
#ifdef _WIN32
    const std::optional<std::string> stored = platform::listPathFromPath(path);
    if (!stored) {
        ctx.notifier.showMessage(std::string(messages::kPathUnstorable) + "\r" + std::string(path));
        return false;
    }
    const std::string_view storedPath = *stored;
#else
    const std::string_view storedPath = path;
#endif
    if (const auto problem = checkStorable(storedPath, ctx.lineKey); problem != TextProblem::None) {
        ctx.notifier.showMessage(std::string(problemMessage(problem)) + "\r" + std::string(path));
        return false;
    }
    if (checkStorable(disguiseName, ctx.lineKey) != TextProblem::None
        || checkStorable(stateWord, ctx.lineKey) != TextProblem::None) {
        ctx.notifier.showMessage(std::string(messages::kDisguiseUnstorable));
        return false;
    }
    list.append(DirEntry(path, kImageOpen, {stateWord, disguiseName}));
    return true;
}

void LoadDirList(const StoreContext& ctx, DirList& list, const std::string& file, int subItemCount)
{
    list.clear();
    if (!ctx.fs.fileExists(file))
        return;
    // The rows refer to the file's bytes, decoded in place: no allocation per row.
    const std::size_t textsPerRow = 1 + static_cast<std::size_t>(std::max(subItemCount, 0));
#ifdef _WIN32
    DirList::Loader loader(list, pathsToUtf8(ctx.fs.readFile(file, kMaxListFileBytes), textsPerRow + 1, ctx.lineKey));
#else
    DirList::Loader loader(list, ctx.fs.readFile(file, kMaxListFileBytes));
#endif
    platform::TextLineReader lines(platform::TextLineReader::InPlace{}, loader.text());
    loader.reserve(lines.lineCount() / (textsPerRow + 1) + 1);
    std::vector<std::string_view> texts(textsPerRow);
    while (!lines.atEnd()) {
        const std::size_t lineNumber = lines.nextLineNumber();
        const auto image = parseImageIndex(lines.readLineView());
        if (!image) {
            loader.flush();
            list.setLoadFailure({file, lineNumber});
            throw ListLoadError(file, lineNumber);
        }
        for (std::string_view& text : texts)
            text = decodeInPlace(loader.text(), lines.readLineView(), ctx.lineKey);
        loader.add(texts[0], *image, std::span(texts).subspan(1));
    }
}

void SaveDirList(const StoreContext& ctx, const DirList& list, const std::string& file)
{
    if (const auto& failure = list.loadFailure(); failure && failure->file == file) {
        throw StoreError("The list was not saved: " + file + " is damaged at line " + std::to_string(failure->line)
                         + ", and saving would replace the rows after the damage.");
    }
    const std::string unstorable = "The list was not saved: a folder path in it cannot be stored.";
#ifdef _WIN32
    std::vector<std::string> storedPaths;
    storedPaths.reserve(list.size());
    for (const DirEntry& row : list) {
        std::optional<std::string> stored = platform::listPathFromPath(row.path());
        if (!stored)
            throw StoreError(unstorable);
        storedPaths.push_back(std::move(*stored));
    }
    const auto storedPath = [&storedPaths](std::size_t row) -> std::string_view { return storedPaths[row]; };
#else
    const auto storedPath = [&list](std::size_t row) { return list[row].path(); };
#endif
    // Every text is checked before anything is written: a cut or broken line would lose its folder.
    std::size_t size = 0;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const DirEntry& row = list[index];
        if (checkStorable(storedPath(index), ctx.lineKey) != TextProblem::None)
            throw StoreError(unstorable);
        size += 12 + 2 + storedPath(index).size() + 2;
        for (std::size_t i = 0; i < row.subItemCount(); ++i) {
            const std::string_view subItem = row.subItem(i);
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
    for (std::size_t index = 0; index < list.size(); ++index) {
        const DirEntry& row = list[index];
        out = std::to_chars(out, out + 12, row.imageIndex).ptr;
        endLine();
        out = encodeInto(out, storedPath(index), ctx.lineKey);
        endLine();
        for (std::size_t i = 0; i < row.subItemCount(); ++i) {
            out = encodeInto(out, row.subItem(i), ctx.lineKey);
            endLine();
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    EnsureDataDirectory(ctx.fs, file);
    ctx.fs.writeFileAtomic(file, bytes);
}

}  // namespace cm::store
