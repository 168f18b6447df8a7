// What each file manager documents, all of which is checked here:
//  - Nautilus and Caja scripts: an executable file named by its menu caption in
//    ~/.local/share/nautilus/scripts or ~/.config/caja/scripts; the selected items are its
//    arguments, relative to the current folder it runs in.
//  - Dolphin service menus (KDE's SERVICEMENUS notes, freedesktop.org Desktop Entry "The Exec
//    key"): [Desktop Entry] with Type=Service, X-KDE-ServiceTypes=KonqPopupMenu/Plugin,
//    MimeType=inode/directory; and Actions=<ids>; one [Desktop Action <id>] each with Name, Icon
//    and Exec; %f is one file. KDE 6 reads ~/.local/share/kio/servicemenus (executable files only),
//    KDE 5 ~/.local/share/kservices5/ServiceMenus.
//  - Nemo actions (Nemo wiki "Documentation", sample.nemo_action): [Nemo Action] with Active, Name,
//    Comment, Exec (%F: the selected paths), Icon-Name, Selection (s: one item) and Extensions
//    (dir;: folders only).
//  - Thunar custom actions (~/.config/Thunar/uca.xml): <actions> holding <action> elements with
//    icon, name, unique-id, command (%f: the one selected path, quoted by Thunar), description,
//    patterns and <directories/>.
// The commands are run as well, against a stand-in tool that logs its arguments. The file
// managers' argument splitting is modelled: Desktop Entry unquoting for Dolphin, sh for the GLib
// parser of Nemo and Thunar.

#include "app/FileManagerVerbs.h"

#include "app/ShellVerbs.h"
#include "platform/FileError.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cm::app {
namespace {

using Groups = std::map<std::string, std::map<std::string, std::string>>;
constexpr std::size_t npos = std::string::npos;

// The captions and verb words the file managers must show and pass, written out here on purpose.
struct Entry {
    const char* caption;
    const char* verb;
    const char* dolphinId;
};
constexpr Entry kEntries[] = {
    {"Add to security List", "AppectList", "add"},
    {"Cindermoor", "JiaMi", "lock"},
    {"Decrypt Folder", "JieMi", "unlock"},
    {"Find locked folders here\xE2\x80\xA6", "Rescue", "rescue"},
};

// A folder name that would run commands or split if it ever reached a shell unquoted.
const std::string kHostileName = "-x \"q\" it's $HOME $(touch pwned) `touch pwned` ;|& *";

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t pos = text.find(from); pos != npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::size_t countOf(std::string_view text, std::string_view what)
{
    std::size_t count = 0;
    for (std::size_t pos = text.find(what); pos != npos; pos = text.find(what, pos + 1))
        ++count;
    return count;
}

// How sh and GLib's g_shell_quote hand a path over as one word.
std::string shellWord(std::string_view text)
{
    return "'" + replaceAll(std::string(text), "'", "'\\''") + "'";
}

std::string keyFileString(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char code = value[++i];
        text += code == 's' ? ' ' : code == 'n' ? '\n' : code == 't' ? '\t' : code == 'r' ? '\r' : code;
    }
    return text;
}

// A Desktop Entry reader's view of Exec: string escapes, then quoting, then field codes (%% is a
// literal %).
std::vector<std::string> desktopExecArgs(std::string_view value)
{
    const std::string line = keyFileString(value);
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size())
                arg += line[++i];
            else if (c == '"')
                quoted = false;
            else
                arg += c;
        } else if (c == ' ') {
            if (inArg)
                args.push_back(std::exchange(arg, {}));
            inArg = false;
        } else {
            inArg = true;
            if (c == '"')
                quoted = true;
            else
                arg += c;
        }
    }
    if (inArg)
        args.push_back(arg);
    for (std::string& each : args) {
        if (each == "%f")
            continue;  // the field code, expanded by the file manager
        std::string plain;
        for (std::size_t i = 0; i < each.size(); ++i) {
            plain += each[i];
            if (each[i] == '%' && (i + 1 == each.size() || each[++i] != '%'))
                ADD_FAILURE() << "a field code inside an argument: " << each;
        }
        each = plain;
    }
    return args;
}

// "[group]" and "key=value" lines, comments and blank lines; any other line fails the test.
Groups parseKeyFile(const std::string& text)
{
    Groups groups;
    std::string group;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            EXPECT_EQ(groups.count(group), 0u) << "group twice: " << group;
            groups[group];
            continue;
        }
        const std::size_t eq = line.find('=');
        if (group.empty() || eq == npos || eq == 0) {
            ADD_FAILURE() << "not a key=value line: " << line;
            continue;
        }
        EXPECT_TRUE(groups[group].emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "key twice: " << line;
    }
    return groups;
}

std::string valueOf(const Groups& groups, const std::string& group, const std::string& key)
{
    const auto g = groups.find(group);
    if (g == groups.end())
        return "<no group " + group + ">";
    const auto k = g->second.find(key);
    return k == g->second.end() ? "<no key " + key + ">" : k->second;
}

std::vector<std::string> keysOf(const Groups& groups, const std::string& group)
{
    std::vector<std::string> keys;
    if (const auto g = groups.find(group); g != groups.end())
        for (const auto& [key, value] : g->second)
            keys.push_back(key);
    return keys;
}

std::string xmlText(std::string_view text)
{
    static const std::pair<const char*, const char*> kEntities[]
        = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string plain(text);
    for (const auto& [entity, c] : kEntities)
        plain = replaceAll(plain, entity, c);
    return plain;
}

// Every '&' must start an entity, or Thunar cannot read the file at all.
bool ampersandsEscaped(std::string_view xml)
{
    for (std::size_t pos = xml.find('&'); pos != npos; pos = xml.find('&', pos + 1)) {
        const std::string_view rest = xml.substr(pos);
        bool entity = false;
        for (std::string_view name : {"&lt;", "&gt;", "&quot;", "&apos;", "&amp;"})
            entity = entity || rest.substr(0, name.size()) == name;
        if (!entity)
            return false;
    }
    return true;
}

std::string childText(std::string_view element, const std::string& name)
{
    const std::size_t open = element.find("<" + name + ">");
    const std::size_t close = element.find("</" + name + ">");
    if (open == npos || close == npos)
        return "<no " + name + ">";
    const std::size_t begin = open + name.size() + 2;
    return std::string(element.substr(begin, close - begin));
}

// The last <action> element with this unique id: ours stand after the user's, whose CDATA text
// may look like ours.
std::string thunarAction(std::string_view uca, const std::string& uniqueId)
{
    const std::size_t id = uca.rfind("<unique-id>" + uniqueId + "</unique-id>");
    if (id == npos)
        return {};
    const std::size_t begin = uca.rfind("<action>", id);
    const std::size_t end = uca.find("</action>", id);
    return std::string(uca.substr(begin, end + 9 - begin));
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<char*> nullEnded(const std::vector<std::string>& strings)
{
    std::vector<char*> raw;
    for (const std::string& text : strings)
        raw.push_back(const_cast<char*>(text.c_str()));
    raw.push_back(nullptr);
    return raw;
}

// Where a command runs: only this environment when one is given, standard error to this file
// when one is named.
struct Surroundings {
    std::vector<std::string> environment{};
    std::string errorFile{};
};

// Runs argv[0] (a path) with these arguments in the folder and waits; returns the exit status.
int runIn(const std::string& folder, const std::vector<std::string>& argv, const Surroundings& around = {})
{
    std::vector<char*> raw = nullEnded(argv);
    std::vector<char*> environment = nullEnded(around.environment);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!around.errorFile.empty()) {
            const int fd = ::open(around.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 2) < 0)
                ::_exit(126);
        }
        if (::chdir(folder.c_str()) == 0) {
            if (around.environment.empty())
                ::execv(raw[0], raw.data());
            else
                ::execve(raw[0], raw.data(), environment.data());
        }
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileManagerVerbs : public ::testing::Test {
protected:
    FileManagerVerbs()
    {
        tmp.makeDir("home");
        where = {tmp / "home", tmp / "home/.local/share", tmp / "home/.config", {tmp / "etc/xdg"}};
        // Every character that needs care in sh, Desktop Entry and XML quoting.
        const std::string toolRelative = "my tools/it's \"cm\" $x\\y & <z> 100%/cindermoor";
        tmp.makeDir("my tools/it's \"cm\" $x\\y & <z> 100%");
        exe = tmp.writeFile(toolRelative,
                            "#!/bin/sh\n"
                            "for arg in \"$@\"; do printf '[%s]' \"$arg\"; done >> "
                                + shellWord(log)
                                + "\n"
                                  "echo >> "
                                + shellWord(log) + "\n");
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        hostile = tmp.makeDir(kHostileName);
    }

    std::string data(const std::string& rest) const { return where.dataHome + rest; }
    std::string config(const std::string& rest) const { return where.configHome + rest; }
    std::string uca() const { return config("/Thunar/uca.xml"); }

    /// One line "[arg][arg]..." per run of the stand-in tool since the last call.
    std::vector<std::string> toolRuns() const
    {
        std::vector<std::string> runs;
        if (!exists(log))
            return runs;
        std::istringstream lines(test::TempDir::readFile(log));
        for (std::string line; std::getline(lines, line);)
            runs.push_back(line);
        std::filesystem::remove(log);
        return runs;
    }

    static std::string run(const std::string& folder, const std::string& verb)
    {
        return "[" + folder + "][" + verb + "]";
    }

    struct OwnFile {
        std::string path;
        bool executable;
    };
    std::vector<OwnFile> ownFiles() const
    {
        std::vector<OwnFile> files;
        for (const Entry& entry : kEntries) {
            files.push_back({data("/nautilus/scripts/") + entry.caption, true});
            files.push_back({config("/caja/scripts/") + entry.caption, true});
            files.push_back({data("/nemo/actions/cindermoor-") + entry.verb + ".nemo_action", false});
        }
        files.push_back({data("/kio/servicemenus/cindermoor.desktop"), true});
        files.push_back({data("/kservices5/ServiceMenus/cindermoor.desktop"), true});
        return files;
    }

    // One entry started by its file manager for one folder, the way that file manager splits
    // the command line; the field code is given the folder.
    struct Launch {
        std::string label;
        std::vector<std::string> argv;
    };
    std::vector<Launch> launches(const std::string& folder) const
    {
        std::vector<Launch> all;
        const Groups dolphin = parseKeyFile(test::TempDir::readFile(data("/kio/servicemenus/cindermoor.desktop")));
        const std::string thunar = test::TempDir::readFile(uca());
        for (const Entry& entry : kEntries) {
            for (const std::string& scripts : {data("/nautilus/scripts/"), config("/caja/scripts/")})
                all.push_back({scripts + entry.caption, {scripts + entry.caption, folder}});

            std::vector<std::string> args
                = desktopExecArgs(valueOf(dolphin, std::string("Desktop Action ") + entry.dolphinId, "Exec"));
            std::replace(args.begin(), args.end(), std::string("%f"), folder);
            all.push_back({std::string("Dolphin ") + entry.dolphinId, args});

            const std::string nemo = data("/nemo/actions/cindermoor-") + entry.verb + ".nemo_action";
            const std::string exec
                = keyFileString(valueOf(parseKeyFile(test::TempDir::readFile(nemo)), "Nemo Action", "Exec"));
            all.push_back({nemo, {"/bin/sh", "-c", replaceAll(exec, "%F", shellWord(folder))}});

            const std::string action = thunarAction(thunar, std::string("cindermoor-") + entry.verb);
            const std::string command = xmlText(childText(action, "command"));
            all.push_back(
                {std::string("Thunar ") + entry.verb, {"/bin/sh", "-c", replaceAll(command, "%f", shellWord(folder))}});
        }
        return all;
    }

    test::TempDir tmp;
    platform::LinuxFileSystem fs;
    FileManagerHome where;
    std::string log = tmp / "tool.log";
    std::string exe;
    std::string hostile;  ///< an existing folder named kHostileName
};

TEST_F(FileManagerVerbs, WritesEveryFileCreatingTheMissingFolders)
{
    ASSERT_FALSE(exists(tmp / "home/.local"));
    WriteFileManagerVerbs(fs, where, exe);
    for (const OwnFile& file : ownFiles()) {
        ASSERT_TRUE(exists(file.path)) << file.path;
        EXPECT_EQ(modeOf(file.path), file.executable ? 0755u : 0644u) << file.path;
    }
    EXPECT_TRUE(exists(uca()));
}

TEST_F(FileManagerVerbs, ScriptsStartTheToolOncePerFolderWithTheFolderAsOneArgument)
{
    WriteFileManagerVerbs(fs, where, "/old/place/cindermoor");  // a moved executable is followed
    WriteFileManagerVerbs(fs, where, exe);
    const std::string parent = tmp / "";
    const std::string other = tmp.makeDir("other folder");
    // sh makes a relative name absolute with the physical path of the folder it runs in.
    const std::string hostileThere = std::filesystem::canonical(hostile).string();
    for (const std::string& scripts : {data("/nautilus/scripts/"), config("/caja/scripts/")}) {
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(scripts + entry.caption);
            // The file manager passes names relative to the folder the script runs in.
            ASSERT_EQ(runIn(parent, {scripts + entry.caption, kHostileName, other}), 0);
            EXPECT_EQ(toolRuns(), (std::vector<std::string>{run(hostileThere, entry.verb), run(other, entry.verb)}));
        }
    }
    EXPECT_FALSE(exists(tmp / "pwned"));
}

TEST_F(FileManagerVerbs, DolphinServiceMenuHasTheDocumentedKeysAndStartsTheToolPerFolder)
{
    WriteFileManagerVerbs(fs, where, exe);
    const std::string text = test::TempDir::readFile(data("/kio/servicemenus/cindermoor.desktop"));
    EXPECT_EQ(test::TempDir::readFile(data("/kservices5/ServiceMenus/cindermoor.desktop")), text);

    const Groups groups = parseKeyFile(text);
    EXPECT_EQ(groups.size(), 1 + std::size(kEntries));
    EXPECT_EQ(valueOf(groups, "Desktop Entry", "Type"), "Service");
    EXPECT_EQ(valueOf(groups, "Desktop Entry", "X-KDE-ServiceTypes"), "KonqPopupMenu/Plugin");
    EXPECT_EQ(valueOf(groups, "Desktop Entry", "MimeType"), "inode/directory;");
    EXPECT_EQ(valueOf(groups, "Desktop Entry", "Actions"), "add;lock;unlock;rescue;");
    for (const Entry& entry : kEntries) {
        const std::string group = std::string("Desktop Action ") + entry.dolphinId;
        SCOPED_TRACE(group);
        EXPECT_EQ(valueOf(groups, group, "Name"), entry.caption);
        EXPECT_EQ(valueOf(groups, group, "Icon"), "cindermoor");
        std::vector<std::string> args = desktopExecArgs(valueOf(groups, group, "Exec"));
        // sh runs a fixed script; the tool, the folder and the verb are arguments of their own.
        ASSERT_EQ(args.size(), 7u);
        EXPECT_EQ((std::vector<std::string>{args[0], args[1], args[3]}),
                  (std::vector<std::string>{"/bin/sh", "-c", "cindermoor"}));
        ASSERT_EQ((std::vector<std::string>(args.begin() + 4, args.end())),
                  (std::vector<std::string>{exe, "%f", entry.verb}));
        args[5] = hostile;  // Dolphin gives one absolute path per run
        ASSERT_EQ(runIn(tmp.path(), args), 0);
        EXPECT_EQ(toolRuns(), std::vector<std::string>{run(hostile, entry.verb)});
    }
}

TEST_F(FileManagerVerbs, NemoActionsHaveTheDocumentedKeysAndStartTheToolForOneFolder)
{
    WriteFileManagerVerbs(fs, where, exe);
    for (const Entry& entry : kEntries) {
        const std::string path = data("/nemo/actions/cindermoor-") + entry.verb + ".nemo_action";
        SCOPED_TRACE(path);
        const Groups groups = parseKeyFile(test::TempDir::readFile(path));
        EXPECT_EQ(groups.size(), 1u);
        EXPECT_EQ(
            keysOf(groups, "Nemo Action"),
            (std::vector<std::string>{"Active", "Comment", "Exec", "Extensions", "Icon-Name", "Name", "Selection"}));
        EXPECT_EQ(valueOf(groups, "Nemo Action", "Active"), "true");
        EXPECT_EQ(valueOf(groups, "Nemo Action", "Name"), entry.caption);
        EXPECT_FALSE(valueOf(groups, "Nemo Action", "Comment").empty());
        EXPECT_EQ(valueOf(groups, "Nemo Action", "Icon-Name"), "cindermoor");
        EXPECT_EQ(valueOf(groups, "Nemo Action", "Selection"), "s");
        EXPECT_EQ(valueOf(groups, "Nemo Action", "Extensions"), "dir;");

        const std::string exec = keyFileString(valueOf(groups, "Nemo Action", "Exec"));
        ASSERT_EQ(countOf(exec, "%F"), 1u) << exec;
        ASSERT_EQ(runIn(tmp.path(), {"/bin/sh", "-c", replaceAll(exec, "%F", shellWord(hostile))}), 0);
        EXPECT_EQ(toolRuns(), std::vector<std::string>{run(hostile, entry.verb)});
    }
    EXPECT_FALSE(exists(tmp / "pwned"));
}

TEST_F(FileManagerVerbs, EntriesOfARemovedToolTellTheUserAndFailWithoutRunningAnything)
{
    WriteFileManagerVerbs(fs, where, tmp / "removed/cindermoor");
    // Stand-ins for the notifiers, each logging "name[arg]..." and ending with its exit code.
    struct Notifier {
        const char* name;
        int exitCode;
    };
    struct Case {
        const char* name;
        std::vector<Notifier> installed;
        std::vector<std::string> called;  ///< in order; the last one showed the message
    };
    const Case cases[] = {
        {"a notification where one can be sent",
         {{"notify-send", 0}, {"zenity", 0}, {"kdialog", 0}, {"xmessage", 0}},
         {"notify-send"}},
        {"a box when the notification fails", {{"notify-send", 1}, {"zenity", 0}}, {"notify-send", "zenity"}},
        {"KDE's box", {{"kdialog", 0}, {"xmessage", 0}}, {"kdialog"}},
        {"the plain X box", {{"xmessage", 0}}, {"xmessage"}},
        {"standard error alone", {}, {}},
    };
    const std::string calls = tmp / "notifier.log";
    const std::string errors = tmp / "stderr.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = tmp.makeDir(std::string("bin-") + std::to_string(&c - cases));
        for (const Notifier& notifier : c.installed) {
            const std::string stub
                = tmp.writeFile(bin.substr(tmp.path().size()) + "/" + notifier.name,
                                std::string("#!/bin/sh\n{ printf ") + notifier.name
                                    + "; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> " + shellWord(calls)
                                    + "\nexit " + std::to_string(notifier.exitCode) + "\n");
            std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        }
        for (const Launch& launch : launches(hostile)) {
            SCOPED_TRACE(launch.label);
            EXPECT_EQ(runIn(tmp.path(), launch.argv, {{"PATH=" + bin}, errors}), 1);
            std::vector<std::string> called;
            if (exists(calls)) {
                std::istringstream lines(test::TempDir::readFile(calls));
                for (std::string line; std::getline(lines, line);) {
                    EXPECT_NE(line.find(kToolGoneMessage), npos) << line;
                    called.push_back(line.substr(0, line.find('[')));
                }
                std::filesystem::remove(calls);
            }
            EXPECT_EQ(called, c.called);
            EXPECT_NE(test::TempDir::readFile(errors).find(kToolGoneMessage), npos);
        }
    }
    EXPECT_FALSE(exists(tmp / "pwned"));
}

TEST_F(FileManagerVerbs, ThunarActionsGoIntoANewUcaFile)
{
    WriteFileManagerVerbs(fs, where, exe);
    const std::string text = test::TempDir::readFile(uca());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "</actions>\n");
    EXPECT_EQ(countOf(text, "<action>"), std::size(kEntries));
    EXPECT_TRUE(ampersandsEscaped(text)) << text;
    for (const Entry& entry : kEntries) {
        const std::string action = thunarAction(text, std::string("cindermoor-") + entry.verb);
        SCOPED_TRACE(entry.verb);
        ASSERT_FALSE(action.empty()) << text;
        EXPECT_EQ(childText(action, "icon"), "cindermoor");
        EXPECT_EQ(childText(action, "name"), entry.caption);
        EXPECT_FALSE(childText(action, "description").empty());
        EXPECT_EQ(childText(action, "patterns"), "*");
        EXPECT_NE(action.find("<directories/>"), npos);

        const std::string command = xmlText(childText(action, "command"));
        ASSERT_EQ(countOf(command, "%f"), 1u) << command;
        ASSERT_EQ(runIn(tmp.path(), {"/bin/sh", "-c", replaceAll(command, "%f", shellWord(hostile))}), 0);
        EXPECT_EQ(toolRuns(), std::vector<std::string>{run(hostile, entry.verb)});
    }
}

// An action as Thunar writes it, and one edited by hand: the command before the unique id (which
// holds "cindermoor", though not at the start) and a CDATA section that looks like one of ours.
const std::string kOpenTerminal = "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
                                  "\t<unique-id>1431031259295058-1</unique-id>\n"
                                  "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
                                  "\t<description>Example for a custom action</description>\n\t<patterns>*</patterns>\n"
                                  "\t<startup-notify/>\n\t<directories/>\n</action>";
const std::string kSearch
    = "<action>\n\t<icon></icon>\n\t<name>Find &amp; grep</name>\n"
      "\t<command><![CDATA[echo '<x> <action><unique-id>cindermoor-JiaMi</unique-id></action>' %f]]></command>\n"
      "\t<unique-id>1-cindermoor-2</unique-id>\n"
      "\t<description></description>\n\t<patterns>*.txt</patterns>\n\t<text-files/>\n</action>";
// Looks like one of ours, but is a comment.
const std::string kComment = "<!-- older > <action><unique-id>cindermoor-old</unique-id></action> -->";
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST_F(FileManagerVerbs, ThunarKeepsTheUsersActionsByteForByte)
{
    const std::string lines
        = kHeader + "<actions>\n" + kOpenTerminal + "\n" + kComment + "\n" + kSearch + "\n</actions>\n";
    struct Case {
        const char* name;
        std::string original;
    };
    const Case cases[] = {
        {"one element a line", lines},
        {"no line breaks between elements",
         "<?xml version=\"1.0\"?><actions>" + kOpenTerminal + kComment + kSearch + "</actions>"},
        {"CRLF line ends", replaceAll(lines, "\n", "\r\n")},
        {"indented closing tag, no last line end", "<actions>\n  " + kOpenTerminal + "\n  </actions>"},
    };
    std::filesystem::create_directories(config("/Thunar"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.writeFile("home/.config/Thunar/uca.xml", c.original);

        WriteFileManagerVerbs(fs, where, exe);
        const std::string written = test::TempDir::readFile(uca());
        std::string rest = written;
        for (const Entry& entry : kEntries) {
            const std::string action = thunarAction(written, std::string("cindermoor-") + entry.verb);
            EXPECT_EQ(countOf(written, action), 1u) << written;
            rest = replaceAll(rest, action, "");
        }
        // Without our actions and line breaks, the file is the user's again.
        EXPECT_EQ(replaceAll(replaceAll(rest, "\r", ""), "\n", ""),
                  replaceAll(replaceAll(c.original, "\r", ""), "\n", ""));

        const std::string stamp = fs.fileStamp(uca());
        WriteFileManagerVerbs(fs, where, exe);
        EXPECT_EQ(fs.fileStamp(uca()), stamp) << "an unchanged file is not written again";
        EXPECT_EQ(test::TempDir::readFile(uca()), written);

        RemoveFileManagerVerbs(fs, where);
        EXPECT_EQ(test::TempDir::readFile(uca()), c.original);
    }
}

TEST_F(FileManagerVerbs, ThunarReplacesOurEarlierActionsWhereverTheyStand)
{
    const std::string earlier
        = "<action>\n\t<icon>cindermoor</icon>\n\t<name>Cindermoor</name>\n\t<unique-id>cindermoor-JiaMi</unique-id>\n"
          "\t<command>'/old/place/cindermoor' %f JiaMi</command>\n\t<description></description>\n"
          "\t<patterns>*</patterns>\n\t<directories/>\n</action>";
    tmp.makeDir("home/.config/Thunar");
    tmp.writeFile("home/.config/Thunar/uca.xml",
                  kHeader + "<actions>\n" + kOpenTerminal + "\n  " + earlier + "\n" + kSearch + "\n</actions>\n");

    WriteFileManagerVerbs(fs, where, exe);
    const std::string written = test::TempDir::readFile(uca());
    EXPECT_EQ(written.find("/old/place"), npos) << written;
    for (const Entry& entry : kEntries)
        EXPECT_EQ(countOf(replaceAll(written, kSearch, ""), std::string("<unique-id>cindermoor-") + entry.verb + "<"),
                  1u)
            << written;

    RemoveFileManagerVerbs(fs, where);
    EXPECT_EQ(test::TempDir::readFile(uca()),
              kHeader + "<actions>\n" + kOpenTerminal + "\n" + kSearch + "\n</actions>\n");

    // An empty list written as one tag gets our actions as well.
    tmp.writeFile("home/.config/Thunar/uca.xml", kHeader + "<actions />\n");
    WriteFileManagerVerbs(fs, where, exe);
    const std::string filled = test::TempDir::readFile(uca());
    for (const Entry& entry : kEntries)
        EXPECT_FALSE(thunarAction(filled, std::string("cindermoor-") + entry.verb).empty()) << filled;
    RemoveFileManagerVerbs(fs, where);
    EXPECT_FALSE(exists(uca())) << "no actions left and no system file: as if there were none";
}

TEST_F(FileManagerVerbs, ThunarLeavesAFileWithoutAnActionListAlone)
{
    const char* const contents[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\"?>\n<menu><action><unique-id>cindermoor-JiaMi</unique-id></action></menu>\n",
        "<actions>\n<action><unique-id>cindermoor-JiaMi</unique-id></action>\n",  // never closed
        "<actions><action><unique-id>cindermoor-JiaMi</unique-id>\n</actions>",  // action not closed
        "<!-- <actions></actions> -->\n",
        "<actionsx></actionsx>",
    };
    tmp.makeDir("home/.config/Thunar");
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        tmp.writeFile("home/.config/Thunar/uca.xml", content);
        EXPECT_NO_THROW(WriteFileManagerVerbs(fs, where, exe));
        EXPECT_EQ(test::TempDir::readFile(uca()), content);
        EXPECT_NO_THROW(RemoveFileManagerVerbs(fs, where));
        EXPECT_EQ(test::TempDir::readFile(uca()), content);
    }
}

TEST_F(FileManagerVerbs, AnotherStartLeavesUnchangedEntriesUntouched)
{
    WriteFileManagerVerbs(fs, where, exe);
    std::vector<std::string> stamps;
    for (const OwnFile& file : ownFiles())
        stamps.push_back(fs.fileStamp(file.path));
    WriteFileManagerVerbs(fs, where, exe);
    for (std::size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(fs.fileStamp(ownFiles()[i].path), stamps[i]) << ownFiles()[i].path << " was written again";

    WriteFileManagerVerbs(fs, where, exe + "-moved");  // the program moved: every entry changes
    for (std::size_t i = 0; i < stamps.size(); ++i)
        EXPECT_NE(fs.fileStamp(ownFiles()[i].path), stamps[i]) << ownFiles()[i].path;
}

TEST_F(FileManagerVerbs, RemoveDeletesOurFilesAndNothingElse)
{
    WriteFileManagerVerbs(fs, where, exe);
    const std::string mine = tmp.writeFile("home/.local/share/nautilus/scripts/My Script", "#!/bin/sh\n");
    RemoveFileManagerVerbs(fs, where);
    for (const OwnFile& file : ownFiles())
        EXPECT_FALSE(exists(file.path)) << file.path;
    EXPECT_TRUE(exists(mine));
    EXPECT_FALSE(exists(uca())) << "a uca.xml that only we made goes";
    EXPECT_NO_THROW(RemoveFileManagerVerbs(fs, where));  // nothing left to remove
}

TEST_F(FileManagerVerbs, ThunarStartsFromTheSystemsActionsWhenTheUserHasNone)
{
    // Thunar shows the system's actions until the user has a uca.xml; ours must not hide them.
    const std::string system = kHeader + "<actions>\n" + kOpenTerminal + "\n</actions>\n";
    tmp.makeDir("etc/xdg/Thunar");
    tmp.writeFile("etc/xdg/Thunar/uca.xml", system);
    where.configDirs.insert(where.configDirs.begin(), tmp / "empty/xdg");  // the first that has one counts

    WriteFileManagerVerbs(fs, where, exe);
    const std::string written = test::TempDir::readFile(uca());
    EXPECT_EQ(thunarAction(written, "1431031259295058-1"), kOpenTerminal);
    EXPECT_EQ(countOf(written, "<unique-id>cindermoor-"), std::size(kEntries));

    RemoveFileManagerVerbs(fs, where);
    EXPECT_FALSE(exists(uca())) << "without ours it said what the system's says: Thunar reads that again";
    EXPECT_EQ(test::TempDir::readFile(tmp / "etc/xdg/Thunar/uca.xml"), system);

    // An action the user added meanwhile keeps the file.
    WriteFileManagerVerbs(fs, where, exe);
    const std::string withTheirs = test::TempDir::readFile(uca());
    tmp.writeFile("home/.config/Thunar/uca.xml",
                  withTheirs.substr(0, withTheirs.rfind("</actions>")) + kSearch + "\n</actions>\n");
    RemoveFileManagerVerbs(fs, where);
    ASSERT_TRUE(exists(uca()));
    const std::string kept = test::TempDir::readFile(uca());
    EXPECT_EQ(countOf(kept, "<unique-id>cindermoor-"), 1u) << "only the look-alike inside the user's command";
    EXPECT_NE(kept.find(kSearch), npos) << kept;
    EXPECT_NE(kept.find(kOpenTerminal), npos) << kept;
}

TEST_F(FileManagerVerbs, SameNamedFilesOfTheUserAreNeitherReplacedNorDeleted)
{
    std::vector<std::string> theirs;
    for (const OwnFile& file : ownFiles()) {
        std::filesystem::create_directories(std::filesystem::path(file.path).parent_path());
        // Our marker, but not as a line of its own.
        theirs.push_back(
            tmp.writeFile(file.path.substr(tmp.path().size()), "mine, not " + std::string(kFileManagerMarker) + "\n"));
    }
    WriteFileManagerVerbs(fs, where, exe);
    RemoveFileManagerVerbs(fs, where);
    for (const std::string& path : theirs)
        EXPECT_EQ(test::TempDir::readFile(path), "mine, not " + std::string(kFileManagerMarker) + "\n") << path;
}

TEST_F(FileManagerVerbs, AFailingPlaceDoesNotKeepTheOthersFromBeingWritten)
{
    tmp.writeFile("home/.config", "a file where the folder belongs");
    EXPECT_THROW(WriteFileManagerVerbs(fs, where, exe), platform::FileError);
    for (const OwnFile& file : ownFiles()) {
        if (file.path.rfind(where.dataHome, 0) == 0) {
            EXPECT_TRUE(exists(file.path)) << file.path;
        }
    }
}

TEST_F(FileManagerVerbs, EmptyXdgFoldersMeanTheDefaultsBelowHome)
{
    WriteFileManagerVerbs(fs, {where.home, "", ""}, exe);
    EXPECT_TRUE(exists(tmp / "home/.local/share/nautilus/scripts/Cindermoor"));
    EXPECT_TRUE(exists(tmp / "home/.config/Thunar/uca.xml"));
}

}  // namespace
}  // namespace cm::app
