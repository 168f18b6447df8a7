/*
 * Tests for the folder context-menu verbs kept under the classes root of a registry, and for
 * classifying command lines. Registering writes one command per caption: the quoted executable
 * path, the quoted %1 placeholder, then the verb word. Removing deletes those keys and their
 * command subkeys, but leaves the shared shell key and other programs' verbs alone. The
 * command-line table checks each predicate of CommandLine::parse for exact, case-sensitive word
 * matches.
 */
#include "app/ShellVerbs.h"

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "support/MemoryRegistry.h"

namespace cm::app {
namespace {

using platform::RegistryRoot;

TEST(ShellVerbs, RegistersThreeCommandsWithQuotedPathAndPlaceholder)
{
    test::MemoryRegistry registry;
    // The executable path contains a space, which is why both the path and the placeholder must be
    // quoted for the command to split into the right arguments.
    RegisterVerbs(registry, "/home/ann/My Tools/cindermoor");
    // Reads the default, empty-named value of the caption's command subkey.
    const auto command = [&](const char* caption) {
        return registry.readString(RegistryRoot::ClassesRoot, std::string("Directory\\shell\\") + caption + "\\command",
                                   "");
    };
    EXPECT_EQ(command("Add to security List"), "\"/home/ann/My Tools/cindermoor\" \"%1\" AppectList");
    EXPECT_EQ(command("Cindermoor"), "\"/home/ann/My Tools/cindermoor\" \"%1\" JiaMi");
    EXPECT_EQ(command("Decrypt Folder"), "\"/home/ann/My Tools/cindermoor\" \"%1\" JieMi");

    // Registering again overwrites the values already there; it does not fail on existing keys.
    RegisterVerbs(registry, "/opt/cm/cindermoor");  // a moved executable corrects the entries
    EXPECT_EQ(command("Cindermoor"), "\"/opt/cm/cindermoor\" \"%1\" JiaMi");
}

TEST(ShellVerbs, RemovalTakesTheEntriesWithTheirSubkeysAndKeepsTheShellKey)
{
    test::MemoryRegistry registry;
    // A verb belonging to another program is added first, to show that removal touches only this
    // program's captions.
    registry.writeString(RegistryRoot::ClassesRoot, "Directory\\shell\\Open with Editor\\command", "", "editor");
    RegisterVerbs(registry, "/opt/cm/cindermoor");
    RemoveVerbs(registry);
    RemoveVerbs(registry);  // removing what is gone is no error
    // The check is driven by kShellVerbs, so a caption added to that table is covered without
    // changing the test.
    for (const ShellVerb& verb : kShellVerbs) {
        EXPECT_FALSE(registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell\\" + std::string(verb.caption)));
        EXPECT_FALSE(
            registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell\\" + std::string(verb.caption) + "\\command"));
    }
    EXPECT_TRUE(registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell"));
    EXPECT_EQ(registry.readString(RegistryRoot::ClassesRoot, "Directory\\shell\\Open with Editor\\command", ""),
              "editor");
}

TEST(CommandLine, ClassifiesEveryFormExactly)
{
    struct Case {
        std::vector<std::string> argv;
        bool uninstall, addRequest, commandLineMode, lockOrUnlock, noSplash;
    };
    // Matching is case-sensitive: lowercase words match nothing special, and any unknown second
    // word still means command-line mode. The "-nosplash" case with the verb third shows the flag
    // is taken out before the verb is read by position.
    const Case cases[] = {
        {{}, false, false, false, false, false},
        {{"Uninstall"}, true, false, false, false, false},
        {{"Uninstall", "/x", "JiaMi"}, true, false, true, false, false},
        {{"uninstall"}, false, false, false, false, false},  // only the exact word
        {{"/home/ann/Photos", "AppectList"}, false, true, false, false, false},
        {{"/home/ann/Photos", "appectlist"}, false, false, true, false, false},
        {{"/home/ann/Photos", "JiaMi"}, false, false, true, true, false},
        {{"/home/ann/Photos", "JieMi", "extra"}, false, false, true, true, false},
        {{"/home/ann/Photos", "jiami"}, false, false, true, false, false},
        {{"/home/ann/Photos", "Other"}, false, false, true, false, false},
        {{"-nosplash"}, false, false, false, false, true},
        {{"/home/ann/Photos", "-nosplash", "JiaMi"}, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(c.argv);
        const std::string name = ::testing::PrintToString(c.argv);
        EXPECT_EQ(line.isUninstall(), c.uninstall) << name;
        EXPECT_EQ(line.isAddRequest(), c.addRequest) << name;
        EXPECT_EQ(line.isCommandLineMode(), c.commandLineMode) << name;
        EXPECT_EQ(line.isLockOrUnlock(), c.lockOrUnlock) << name;
        EXPECT_EQ(line.noSplash, c.noSplash) << name;
    }
    // argument(1) is the first element given to parse, kept whole despite its space. An index past
    // the end gives an empty string rather than failing.
    EXPECT_EQ(CommandLine::parse({"/a b/c", "JiaMi"}).argument(1), "/a b/c");
    EXPECT_EQ(CommandLine::parse({}).argument(2), "");
}

}  // namespace
}  // namespace cm::app
