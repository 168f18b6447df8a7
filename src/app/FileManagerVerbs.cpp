#include "app/FileManagerVerbs.h"

#include "app/ShellVerbs.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

// How each file manager starts the tool; the folder always arrives as an argument of its own:
//  - Nautilus/Caja run a script with the selected items as arguments; the script loops, so several
//    selected folders give one run each.
//  - Dolphin: Exec=<exe> %f <verb>. KIO launches a command that takes one file once per selected
//    item, so the tool again gets one folder per run.
//  - Nemo puts the whole selection in place of %F, so the entry is offered for one folder only
//    (Selection=s).
//  - Thunar puts the selected item, quoted, in place of %f, and shows an action whose command
//    takes one file (%f) only while one item is selected: with two folders selected the entries
//    are not offered at all.
// A '%' in the executable's path is doubled for Dolphin (Desktop Entry rules). Nemo and Thunar
// document no such escape: a '%' followed by one of their field letters would be replaced there.
// Every entry first checks that the executable is still there: removing the package leaves each
// user's entries behind, and they must say so rather than do nothing. Dolphin, Nemo and Thunar
// take a command line, so theirs runs /bin/sh -c with a fixed script; the executable, the folder
// and the verb are its arguments, never part of the script.

namespace cm::app {
namespace {

using platform::FileAccess;
using platform::FileError;
using platform::FileSystem;

constexpr std::size_t npos = std::string_view::npos;
constexpr std::uint64_t kOwnFileMaxBytes = 64 * 1024;  // ours are a few hundred bytes
constexpr std::uint64_t kUcaMaxBytes = 4 * 1024 * 1024;
constexpr std::string_view kIcon = "cindermoor";
constexpr std::string_view kNemoPrefix = "cindermoor-";

struct VerbText {
    std::string_view verb;
    std::string_view actionId;  ///< Dolphin's [Desktop Action <id>]
    std::string_view description;
};

constexpr std::array<VerbText, 4> kVerbTexts{{
    {kVerbAdd, "add", "Adds the folder to the Cindermoor security list"},
    {kVerbLock, "lock", "Locks the folder with Cindermoor"},
    {kVerbUnlock, "unlock", "Unlocks a folder locked by Cindermoor"},
    {kVerbRescue, "rescue", "Finds the folders below this one that Cindermoor locked and lists them again"},
}};

const VerbText& textOf(std::string_view verb)
{
    for (const VerbText& text : kVerbTexts)
        if (text.verb == verb)
            return text;
    throw std::logic_error("no file-manager text for verb " + std::string(verb));
}

struct Locations {
    std::string nautilusScripts;
    std::string cajaScripts;
    std::array<std::string, 2> serviceMenus;  ///< KDE 6, KDE 5
    std::string nemoActions;
    std::string thunar;
};

Locations locate(const FileManagerHome& where)
{
    // An empty base would put the files below "/"; such a location is skipped instead.
    const auto base = [&](const std::string& xdg, std::string_view fallback) {
        if (!xdg.empty())
            return xdg;
        return where.home.empty() ? std::string() : where.home + std::string(fallback);
    };
    const std::string data = base(where.dataHome, "/.local/share");
    const std::string config = base(where.configHome, "/.config");
    const auto below = [](const std::string& root, std::string_view rest) {
        return root.empty() ? std::string() : root + std::string(rest);
    };
    return {below(data, "/nautilus/scripts"),
            below(config, "/caja/scripts"),
            {below(data, "/kio/servicemenus"), below(data, "/kservices5/ServiceMenus")},
            below(data, "/nemo/actions"),
            below(config, "/Thunar")};
}

// ---- quoting -----------------------------------------------------------------------------------

// For sh, and for the GLib parser Nemo and Thunar use, which follows the same rules.
std::string shellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// An Exec argument by the Desktop Entry rules: double quotes, with " ` $ \ escaped and % doubled.
std::string desktopExecQuote(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// Key-file string escapes (Desktop Entry and GKeyFile alike); readers undo them before anything else.
std::string keyFileValue(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string xmlEscape(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// ---- file contents -----------------------------------------------------------------------------

// sh that tells the user the tool is gone and fails. One line, without '%' (a field code for Nemo
// and Thunar); a notifier that is missing or fails (no notification daemon, no display) hands on.
std::string toolGoneSh()
{
    return "m='" + std::string(kToolGoneMessage)
        + "'; "
          "{ command -v notify-send >/dev/null 2>&1 && notify-send -i cindermoor Cindermoor \"$m\"; } || "
          "{ command -v zenity >/dev/null 2>&1 && zenity --info --title=Cindermoor --text=\"$m\"; } || "
          "{ command -v kdialog >/dev/null 2>&1 && kdialog --title Cindermoor --msgbox \"$m\"; } || "
          "{ command -v xmessage >/dev/null 2>&1 && xmessage -center \"$m\"; }; "
          "echo \"$m\" >&2; exit 1";
}

// Run as /bin/sh -c <this> cindermoor <tool> <folder> <verb>: starts the tool with the folder and
// the verb, or tells the user it is gone. ($0, "cindermoor", is the name sh puts before its errors.)
std::string toolOrGoneScript()
{
    return "[ -x \"$1\" ] || { " + toolGoneSh() + "; }; exec \"$@\"";
}

std::string scriptText(const std::string& exePath, std::string_view verb)
{
    // Nautilus passes the selection relative to the current folder; the tool needs absolute paths.
    return "#!/bin/sh\n" + std::string(kFileManagerMarker) + "\n" + "tool=" + shellQuote(exePath) + "\n"
        + "[ -x \"$tool\" ] || { " + toolGoneSh() + "; }\n"
        + "for folder in \"$@\"; do\n"
          "    case $folder in /*) ;; *) folder=$PWD/$folder ;; esac\n"
          "    \"$tool\" \"$folder\" "
        + std::string(verb) + "\n" + "done\n";
}

// For Nemo and Thunar, which split the line as sh does; fileCode is their field code.
std::string shellCommand(const std::string& exePath, std::string_view fileCode, std::string_view verb)
{
    return "/bin/sh -c " + shellQuote(toolOrGoneScript()) + " cindermoor " + shellQuote(exePath) + " "
        + std::string(fileCode) + " " + std::string(verb);
}

// For Dolphin, which splits the line by the Desktop Entry rules.
std::string desktopCommand(const std::string& exePath, std::string_view verb)
{
    return "/bin/sh -c " + desktopExecQuote(toolOrGoneScript()) + " cindermoor " + desktopExecQuote(exePath) + " %f "
        + std::string(verb);
}

std::string serviceMenuText(const std::string& exePath)
{
    std::string actions;
    std::string groups;
    for (const ShellVerb& verb : kFileManagerVerbs) {
        const VerbText& text = textOf(verb.verb);
        actions += std::string(text.actionId) + ";";
        groups += "\n[Desktop Action " + std::string(text.actionId) + "]\n" + "Name=" + keyFileValue(verb.caption)
            + "\n" + "Icon=" + std::string(kIcon) + "\n" + "Exec=" + keyFileValue(desktopCommand(exePath, verb.verb))
            + "\n";
    }
    return std::string(kFileManagerMarker) + "\n"
        + "[Desktop Entry]\n"
          "Type=Service\n"
          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
          "MimeType=inode/directory;\n"
          "Actions="
        + actions + "\n" + groups;
}

std::string nemoActionText(const std::string& exePath, const ShellVerb& verb)
{
    return std::string(kFileManagerMarker) + "\n"
        + "[Nemo Action]\n"
          "Active=true\n"
          "Name="
        + keyFileValue(verb.caption) + "\n" + "Comment=" + keyFileValue(textOf(verb.verb).description) + "\n" + "Exec="
        + keyFileValue(shellCommand(exePath, "%F", verb.verb)) + "\n" + "Icon-Name=" + std::string(kIcon) + "\n"
        + "Selection=s\n"
          "Extensions=dir;\n";
}

std::vector<std::string> thunarActions(const std::string& exePath)
{
    std::vector<std::string> actions;
    for (const ShellVerb& verb : kFileManagerVerbs) {
        actions.push_back("<action>\n"
                          "\t<icon>"
                          + std::string(kIcon)
                          + "</icon>\n"
                            "\t<name>"
                          + xmlEscape(verb.caption)
                          + "</name>\n"
                            "\t<unique-id>"
                          + std::string(kThunarIdPrefix) + std::string(verb.verb)
                          + "</unique-id>\n"
                            "\t<command>"
                          + xmlEscape(shellCommand(exePath, "%f", verb.verb))
                          + "</command>\n"
                            "\t<description>"
                          + xmlEscape(textOf(verb.verb).description)
                          + "</description>\n"
                            "\t<patterns>*</patterns>\n"
                            "\t<directories/>\n"
                            "</action>");
    }
    return actions;
}

// ---- uca.xml -----------------------------------------------------------------------------------
// Only as much XML as Thunar writes: a root <actions> holding <action> elements. Comments, CDATA
// sections and declarations are skipped so that text inside them is never taken for an element.

bool startsWithAt(std::string_view text, std::size_t pos, std::string_view prefix)
{
    return pos <= text.size() && text.substr(pos, prefix.size()) == prefix;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when a tag name ends at pos, so that "<action" does not match "<actions".
bool nameEndsAt(std::string_view text, std::size_t pos)
{
    return pos < text.size() && (text[pos] == '>' || text[pos] == '/' || isSpace(text[pos]));
}

bool tagAt(std::string_view text, std::size_t pos, std::string_view tag)
{
    return startsWithAt(text, pos, tag) && nameEndsAt(text, pos + tag.size());
}

// Past a comment, CDATA section, processing instruction or declaration at pos; pos when none
// starts there; npos when it is not closed.
std::size_t skipNonElement(std::string_view xml, std::size_t pos)
{
    static constexpr std::pair<std::string_view, std::string_view> kNonElements[]
        = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    for (const auto& [open, close] : kNonElements) {
        if (startsWithAt(xml, pos, open)) {
            const std::size_t end = xml.find(close, pos + open.size());
            return end == npos ? npos : end + close.size();
        }
    }
    return pos;
}

// The '<' of the next start or end tag from pos; npos when there is none.
std::size_t nextTag(std::string_view xml, std::size_t pos)
{
    while ((pos = xml.find('<', pos)) != npos) {
        const std::size_t after = skipNonElement(xml, pos);
        if (after == pos)
            return pos;
        pos = after;
    }
    return npos;
}

// Past the element starting at pos; npos when it is not closed.
std::size_t elementEnd(std::string_view xml, std::size_t pos, std::string_view closeTag)
{
    const std::size_t startEnd = xml.find('>', pos);
    if (startEnd == npos)
        return npos;
    if (xml[startEnd - 1] == '/')
        return startEnd + 1;
    for (pos = nextTag(xml, startEnd + 1); pos != npos; pos = nextTag(xml, pos + 1)) {
        if (tagAt(xml, pos, closeTag)) {
            const std::size_t end = xml.find('>', pos);
            return end == npos ? npos : end + 1;
        }
    }
    return npos;
}

// Judged by the element's own <unique-id> child; text in a CDATA section or comment does not count.
bool isOurAction(std::string_view element)
{
    for (std::size_t pos = nextTag(element, 1); pos != npos; pos = nextTag(element, pos + 1)) {
        if (!tagAt(element, pos, "<unique-id"))
            continue;
        const std::size_t open = element.find('>', pos);
        if (open == npos)
            return false;
        std::string_view id = element.substr(open + 1);
        id = id.substr(0, id.find('<'));
        while (!id.empty() && isSpace(id.front()))
            id.remove_prefix(1);
        return id.substr(0, kThunarIdPrefix.size()) == kThunarIdPrefix;
    }
    return false;
}

struct UcaLayout {
    std::size_t rootBegin = 0;
    std::size_t rootOpenEnd = 0;  ///< past the '>' of <actions>
    bool emptyRoot = false;  ///< <actions/>
    std::size_t rootClose = 0;  ///< the '<' of </actions>
    std::vector<std::pair<std::size_t, std::size_t>> ours;
};

// Nothing when the file is not an action list this code understands.
std::optional<UcaLayout> parseUca(std::string_view xml)
{
    UcaLayout layout;
    layout.rootBegin = nextTag(xml, 0);
    if (layout.rootBegin == npos || !tagAt(xml, layout.rootBegin, "<actions"))
        return std::nullopt;
    const std::size_t openEnd = xml.find('>', layout.rootBegin);
    if (openEnd == npos)
        return std::nullopt;
    layout.rootOpenEnd = openEnd + 1;
    if (xml[openEnd - 1] == '/') {
        layout.emptyRoot = true;
        return layout;
    }
    for (std::size_t pos = nextTag(xml, layout.rootOpenEnd); pos != npos; pos = nextTag(xml, pos)) {
        if (tagAt(xml, pos, "</actions")) {
            layout.rootClose = pos;
            return layout;
        }
        if (tagAt(xml, pos, "<action")) {
            const std::size_t end = elementEnd(xml, pos, "</action");
            if (end == npos)
                return std::nullopt;
            if (isOurAction(xml.substr(pos, end - pos)))
                layout.ours.emplace_back(pos, end);
            pos = end;
        } else {
            ++pos;
        }
    }
    return std::nullopt;
}

// Our actions come out together with their indentation and one line break, which is exactly what
// insertion adds; so write-then-remove gives back the user's bytes. Neighbouring ones go as one.
std::string withoutOurs(std::string_view xml, const UcaLayout& layout, std::size_t& rootClose)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (const auto& [begin, end] : layout.ours) {
        if (!runs.empty()) {
            const std::string_view gap = xml.substr(runs.back().second, begin - runs.back().second);
            if (gap.find_first_not_of(" \t\r\n") == npos) {
                runs.back().second = end;
                continue;
            }
        }
        runs.emplace_back(begin, end);
    }

    std::string result;
    std::size_t copied = 0;
    rootClose = layout.rootClose;
    for (auto [begin, end] : runs) {
        std::size_t lineStart = begin;
        while (lineStart > 0 && (xml[lineStart - 1] == ' ' || xml[lineStart - 1] == '\t'))
            --lineStart;
        const bool ownLine = lineStart == 0 || xml[lineStart - 1] == '\n';
        if (ownLine)
            begin = lineStart;
        if (startsWithAt(xml, end, "\n"))
            end += 1;
        else if (ownLine && begin > 0) {
            --begin;
            if (begin > 0 && xml[begin - 1] == '\r')
                --begin;
        }
        result.append(xml.substr(copied, begin - copied));
        copied = end;
        rootClose -= end - begin;
    }
    result.append(xml.substr(copied));
    return result;
}

std::string withActions(std::string text, std::size_t rootClose, const std::vector<std::string>& actions)
{
    std::size_t lineStart = rootClose;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
        --lineStart;
    std::string block;
    if (lineStart == 0 || text[lineStart - 1] == '\n') {
        for (const std::string& action : actions)
            block += action + "\n";
        return text.insert(lineStart, block);
    }
    for (const std::string& action : actions)
        block += "\n" + action;
    return text.insert(rootClose, block);
}

// Nothing when the file must be left as it is.
std::optional<std::string> editedUca(std::string_view xml, const std::vector<std::string>& actions);

constexpr std::string_view kEmptyUca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// What Thunar reads for a user without a uca.xml: the first system file, else no actions.
std::string ucaWithoutOwnFile(const platform::FileSystem& fs, const FileManagerHome& where)
{
    const std::vector<std::string> dirs
        = where.configDirs.empty() ? std::vector<std::string>{"/etc/xdg"} : where.configDirs;
    for (const std::string& dir : dirs) {
        const std::string system = dir + "/Thunar/uca.xml";
        if (!fs.fileExists(system))
            continue;
        try {
            std::string text = fs.readFile(system, kUcaMaxBytes);
            if (parseUca(text))
                return text;
        } catch (const platform::FileError&) {
        }
        break;  // Thunar takes the first one there is
    }
    return std::string(kEmptyUca);
}

std::optional<std::string> editedUca(std::string_view xml, const std::vector<std::string>& actions)
{
    const std::optional<UcaLayout> layout = parseUca(xml);
    if (!layout)
        return std::nullopt;
    if (layout->emptyRoot) {
        if (actions.empty())
            return std::nullopt;
        std::string text(xml);
        constexpr std::string_view kOpen = "<actions>\n";
        return text.replace(layout->rootBegin, layout->rootOpenEnd - layout->rootBegin,
                            withActions(std::string(kOpen) + "</actions>", kOpen.size(), actions));
    }
    std::size_t rootClose = 0;
    std::string kept = withoutOurs(xml, *layout, rootClose);
    std::string text = withActions(std::move(kept), rootClose, actions);
    if (text == xml)
        return std::nullopt;
    return text;
}

// ---- files -------------------------------------------------------------------------------------

// Keeps a failing file manager from stopping the others; the first failure is reported at the end.
class Attempts final {
public:
    template <class Part> void run(Part&& part)
    {
        try {
            part();
        } catch (const FileError&) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }

    void rethrowFirst() const
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::exception_ptr m_first;
};

// The file managers' folders often do not exist before their first use.
void ensureDirectories(FileSystem& fs, const std::string& path)
{
    if (fs.directoryExists(path))
        return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ensureDirectories(fs, path.substr(0, slash));
    if (!fs.createDirectory(path) && !fs.directoryExists(path))
        throw FileError(path, "cannot create the folder");
}

bool hasMarkerLine(std::string_view text)
{
    for (std::size_t pos = text.find(kFileManagerMarker); pos != npos; pos = text.find(kFileManagerMarker, pos + 1)) {
        const std::size_t end = pos + kFileManagerMarker.size();
        const bool lineStart = pos == 0 || text[pos - 1] == '\n';
        const bool lineEnd = end == text.size() || text[end] == '\n' || startsWithAt(text, end, "\r\n");
        if (lineStart && lineEnd)
            return true;
    }
    return false;
}

bool isOurFile(const FileSystem& fs, const std::string& path)
{
    if (!fs.fileExists(path))
        return false;
    try {
        return hasMarkerLine(fs.readFile(path, kOwnFileMaxBytes));
    } catch (const FileError&) {
        return false;  // too large or unreadable: not one of ours
    }
}

// Scripts must be executable, and KDE 6 loads only executable service menus. FileSystem writes
// shared files as 0644; std::filesystem adds the execute bits on any platform (Windows has none
// and ignores the request), so no platform code is needed here.
void makeExecutable(const std::string& path)
{
    namespace stdfs = std::filesystem;
    std::error_code error;
    stdfs::permissions(path, stdfs::perms::owner_exec | stdfs::perms::group_exec | stdfs::perms::others_exec,
                       stdfs::perm_options::add, error);
    if (error)
        throw FileError(path, error.message());
}

enum class Mode { Plain, Executable };

void writeOwnFile(FileSystem& fs, const std::string& path, std::string_view bytes, Mode mode)
{
    if (fs.directoryExists(path) || (fs.fileExists(path) && !isOurFile(fs, path)))
        return;  // the user's own entry of the same name
    // Every start comes here: an entry that is as it should be is not written (and flushed) again.
    if (!fs.fileExists(path) || fs.readFile(path, kOwnFileMaxBytes) != bytes)
        fs.writeFileAtomic(path, bytes, FileAccess::Shared);
    if (mode == Mode::Executable)
        makeExecutable(path);
}

void removeOwnFile(FileSystem& fs, const std::string& path)
{
    if (isOurFile(fs, path) && !fs.deleteFile(path) && fs.fileExists(path))
        throw FileError(path, "cannot delete the file");
}

// Calls visit(folder, file name, contents, mode) for every file written apart from uca.xml.
template <class Visit> void forEachOwnFile(const Locations& at, const std::string& exePath, Visit&& visit)
{
    for (const std::string* folder : {&at.nautilusScripts, &at.cajaScripts}) {
        for (const ShellVerb& verb : kFileManagerVerbs)
            visit(*folder, std::string(verb.caption), scriptText(exePath, verb.verb), Mode::Executable);
    }
    for (const std::string& folder : at.serviceMenus)
        visit(folder, std::string("cindermoor.desktop"), serviceMenuText(exePath), Mode::Executable);
    for (const ShellVerb& verb : kFileManagerVerbs) {
        visit(at.nemoActions, std::string(kNemoPrefix) + std::string(verb.verb) + ".nemo_action",
              nemoActionText(exePath, verb), Mode::Plain);
    }
}

}  // namespace

void WriteFileManagerVerbs(platform::FileSystem& fs, const FileManagerHome& where, const std::string& exePath)
{
    if (where.servesNone())
        return;
    const Locations at = locate(where);
    Attempts attempts;
    forEachOwnFile(at, exePath,
                   [&](const std::string& folder, const std::string& name, const std::string& bytes, Mode mode) {
                       if (folder.empty())
                           return;
                       attempts.run([&] {
                           ensureDirectories(fs, folder);
                           writeOwnFile(fs, folder + "/" + name, bytes, mode);
                       });
                   });
    if (!at.thunar.empty()) {
        attempts.run([&] {
            const std::string path = at.thunar + "/uca.xml";
            const std::vector<std::string> actions = thunarActions(exePath);
            if (fs.directoryExists(path))
                return;
            if (!fs.fileExists(path)) {
                // Thunar reads the system's file until the user has one: start from it.
                const std::string start = ucaWithoutOwnFile(fs, where);
                ensureDirectories(fs, at.thunar);
                fs.writeFileAtomic(path, editedUca(start, actions).value_or(start), FileAccess::OwnerOnly);
                return;
            }
            if (const auto text = editedUca(fs.readFile(path, kUcaMaxBytes), actions))
                fs.writeFileAtomic(path, *text, FileAccess::OwnerOnly);
        });
    }
    attempts.rethrowFirst();
}

void RemoveFileManagerVerbs(platform::FileSystem& fs, const FileManagerHome& where)
{
    if (where.servesNone())
        return;
    const Locations at = locate(where);
    Attempts attempts;
    forEachOwnFile(at, std::string(),
                   [&](const std::string& folder, const std::string& name, const std::string&, Mode) {
                       if (!folder.empty())
                           attempts.run([&] { removeOwnFile(fs, folder + "/" + name); });
                   });
    if (!at.thunar.empty()) {
        attempts.run([&] {
            const std::string path = at.thunar + "/uca.xml";
            if (!fs.fileExists(path))
                return;
            const std::optional<std::string> text = editedUca(fs.readFile(path, kUcaMaxBytes), {});
            if (!text)
                return;
            // Without our actions it says what Thunar would read without it: it was only ours.
            const std::optional<std::string> fallback = editedUca(ucaWithoutOwnFile(fs, where), {});
            if (*text == fallback.value_or(ucaWithoutOwnFile(fs, where)))
                fs.deleteFile(path);
            else
                fs.writeFileAtomic(path, *text, FileAccess::OwnerOnly);
        });
    }
    attempts.rethrowFirst();
}

}  // namespace cm::app
