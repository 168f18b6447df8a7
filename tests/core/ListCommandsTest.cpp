// The list's commands through its one owner, without any window: outcomes per folder, what is
// saved, who is told, and which rows stay in memory.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

// Short names for the two stored state words, so each row of the case table below fits on one
// line.
const std::string D(kStateDecrypted), E(kStateEncrypted);

// Every test drives one ListOwner over a FaultyFileSystem that wraps the fixture's real fs, so
// writes can be counted and failures injected. changes counts how often the owner tells its
// listeners.
class ListCommandsTest : public test::StoreFixture {
protected:
    ListCommandsTest()
    {
        // The listener is added here and removed in the destructor by the id it returned, so it
        // never outlives the changes counter it increments.
        m_listener = owner.addListener([this] { ++changes; });
    }
    ~ListCommandsTest() override { owner.removeListener(m_listener); }

    /// Stores open rows for these folders (made first).
    std::vector<std::string> storeOpen(std::initializer_list<const char*> names, const std::string& prefix = "")
    {
        // Each name gets a real folder, made by folder(), and a row that is open (kImageOpen,
        // state D). The whole list is saved in one call, and the returned paths follow the order
        // of names.
        DirList list;
        std::vector<std::string> paths;
        for (const char* name : names) {
            paths.push_back(folder(prefix + name));
            list.append(DirEntry(paths.back(), kImageOpen, {D, ""}));
        }
        SaveDirList(ctx, list, itemFile());
        return paths;
    }
    static std::vector<Outcome> outcomes(const CommandResult& result)
    {
        // Reduces a result to its outcomes in folder order, so a whole result compares with one
        // vector. Paths and reasons are checked separately where they matter.
        std::vector<Outcome> found;
        for (const FolderOutcome& folder : result.folders)
            found.push_back(folder.outcome);
        return found;
    }

    // faulty is declared before owner because owner is built on it, and members are initialized in
    // declaration order.
    test::FaultyFileSystem faulty{fs};
    ListOwner owner{faulty, notifier, kDefaultLineKey, itemFile()};
    int changes = 0;

private:
    std::size_t m_listener = 0;
};

TEST_F(ListCommandsTest, EachCommandActsOnTheGivenRowsSaysWhatCameOfEachAndSavesOnlyAChange)
{
    using Command = std::function<CommandResult(ListOwner&)>;
    // Resolves row 0 of the owner's list when the command runs, not when the table is built.
    const auto first = [](ListOwner& o) { return Rows::at(o.list(), std::vector<std::size_t>{0}); };
    // before and after give the stored state row by row. outcomes has one entry per folder the
    // command acted on, so rows already in the wanted state add nothing: the two "nothing to do"
    // cases expect an empty vector. saved says whether the item file must be written.
    struct Case {
        const char* name;
        std::vector<std::string> before;  // stored states of One, Two, Three
        Command command;
        std::vector<Outcome> outcomes;
        std::vector<std::string> after;
        bool saved;
    };
    const Case cases[] = {
        {"lock one",
         {D, D, D},
         [&](ListOwner& o) { return o.lock(first(o), false); },
         {Outcome::Done},
         {E, D, D},
         true},
        {"lock a locked one: nothing to do",
         {E, D, D},
         [&](ListOwner& o) { return o.lock(first(o), false); },
         {},
         {E, D, D},
         false},
        {"lock all",
         {E, D, D},
         [](ListOwner& o) { return o.lockAll(false); },
         {Outcome::Done, Outcome::Done},
         {E, E, E},
         true},
        {"lock all with everything locked",
         {E, E, E},
         [](ListOwner& o) { return o.lockAll(false); },
         {},
         {E, E, E},
         false},
        {"unlock all",
         {E, D, E},
         [](ListOwner& o) { return o.unlockAll(false); },
         {Outcome::Done, Outcome::Done, Outcome::Done},
         {D, D, D},
         true},
        {"toggle",
         {E, D, D},
         [](ListOwner& o) {
             return o.toggle(Rows::at(o.list(), std::vector<std::size_t>{0, 1}), false);
         },
         {Outcome::Done, Outcome::Done},
         {D, E, D},
         true},
        {"remove", {E, D, D}, [&](ListOwner& o) { return o.remove(first(o), false); }, {Outcome::Done}, {D, D}, true},
        {"remove nothing", {D, D, D}, [](ListOwner& o) { return o.remove(Rows::of({}), false); }, {}, {D, D, D}, false},
    };
    // Gives each case its own folder names, "1-One" for the first case, "2-One" for the second and
    // so on, so folders left by earlier cases never collide. storeOpen rewrites the item file each
    // time.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeOpen({"One", "Two", "Three"}, std::to_string(++n) + "-");
        // logIn loads the freshly stored rows. The logOut at the end of the iteration lets the
        // next case start again from its own file.
        owner.logIn();
        owner.edit([&](DirList& list) {  // the states the case starts from, on the disk as well
            for (std::size_t row = 0; row < list.size(); ++row)
                if (c.before[row] == E)
                    LockDirs(owner.context(), list, std::vector<std::size_t>{row}, false);
        });
        ASSERT_EQ(storedStates(), c.before);
        // Writes and notices are counted from here on, so saves made during setup do not count
        // toward the command.
        const int writes = faulty.writes;
        changes = 0;

        const CommandResult result = c.command(owner);
        EXPECT_EQ(outcomes(result), c.outcomes);
        EXPECT_EQ(storedStates(), c.after);
        // saved needs at least one write after the snapshot. A command that changes nothing must
        // not write at all.
        EXPECT_EQ(faulty.writes > writes, c.saved);
        EXPECT_EQ(changes, 1) << "the listeners are told once per command";
        // Every row that is left has its folder at its plain path exactly when its state is D. A
        // locked folder no longer sits at its plain path.
        for (const DirEntry& row : owner.list())
            EXPECT_EQ(fs.directoryExists(std::string(row.path())), row.stateWord() == D) << row.path();
        EXPECT_TRUE(notifier.messages.empty());
        owner.logOut();
    }
}

TEST_F(ListCommandsTest, ARefusalCarriesTheWordsTheUserWasShownAndANameFoundNowhereIsNotFound)
{
    const std::vector<std::string> paths = storeOpen({"Taken", "Gone", "Fine"});
    // With Taken.. present, the rename of Taken is refused.
    dir.makeDir("Taken..");  // another folder has the locked name
    // Gone's folder moves out from under its row, so lockAll reports NotFound for it rather than
    // Refused.
    ASSERT_EQ(std::rename(paths[1].c_str(), (dir / "elsewhere").c_str()), 0);
    owner.logIn();
    const CommandResult result = owner.lockAll(false);
    EXPECT_EQ(outcomes(result), (std::vector<Outcome>{Outcome::Refused, Outcome::NotFound, Outcome::Done}));
    // The reason is the shown message without its first three characters, then a space and the
    // path, instead of the box's "\r".
    EXPECT_EQ(result.folders[0].reason, std::string(messages::kLockNameTaken).substr(3) + " " + paths[0]);
    EXPECT_EQ(result.folders[0].path, paths[0]);
    EXPECT_FALSE(result.allDone());
    // Only Fine is locked. The refused row and the missing row keep state D.
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, D, E}));
}

TEST_F(ListCommandsTest, AddListsEachSpellingOnceAndLocksWhenAsked)
{
    const std::vector<std::string> listed = storeOpen({"Listed"});
    const std::string fresh = folder("Fresh");
    folder("work/rel");
    owner.logIn();
    // Both spellings of Listed, with a trailing slash and with ".." appended, must resolve to the
    // listed row. "rel" is relative and starts at dir/work. missing does not exist. With these
    // options the two added rows are stored locked.
    const CommandResult result = owner.add({listed[0] + "/", listed[0] + "..", fresh, "rel", dir / "missing"},
                                           dir / "work", {true, false, ""});
    EXPECT_EQ(outcomes(result),
              (std::vector<Outcome>{Outcome::AlreadyListed, Outcome::AlreadyListed, Outcome::Done, Outcome::Done,
                                    Outcome::NotFound}));
    EXPECT_EQ(result.folders[0].path, listed[0]) << "named as the list names it";
    EXPECT_EQ(result.folders[3].path, dir / "work/rel") << "a relative path starts at the working folder";
    // The listed row stays open. Fresh and rel are appended in argument order, both locked.
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, E, E}));
    EXPECT_TRUE(fs.directoryExists(fresh + ".."));
    // One box for one kind of message, naming the folder for each spelling that met it.
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{std::string(messages::kAlreadyListed) + "\r" + listed[0] + "\r" + listed[0]});
}

TEST_F(ListCommandsTest, WithoutALogInACommandLoadsTheListForItselfAndForgetsTheRows)
{
    storeOpen({"One", "Two"});
    ASSERT_FALSE(owner.holdsRows());
    // Without a log-in, lockAll loads the two stored rows itself, acts on both, saves, and then
    // drops the rows.
    EXPECT_EQ(owner.lockAll(false).folders.size(), 2u);
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, E}));
    EXPECT_TRUE(owner.list().empty()) << "no folder name stays in memory";
    EXPECT_EQ(changes, 1);

    owner.logIn();
    EXPECT_EQ(owner.list().size(), 2u);
    owner.unlockAll(false);
    // After logIn the rows stay held through commands until logOut.
    EXPECT_EQ(owner.list().size(), 2u) << "held for the logged-in user";
    owner.logOut();
    EXPECT_TRUE(owner.list().empty());
}

TEST_F(ListCommandsTest, CommandsInsideTheLogInRunUnderItsLockAndTheirMessagesComeAfterIt)
{
    storeOpen({"One"});
    // One.. exists, so lockAll is refused and produces one box.
    dir.makeDir("One..");
    // The command runs inside logIn's callback, while the log-in holds its lock, and the refusal's
    // box may only appear once logIn returns.
    owner.logIn([&] {
        EXPECT_EQ(owner.lockAll(false).count(Outcome::Refused), 1u);
        EXPECT_TRUE(notifier.messages.empty()) << "held until the log-in's lock is released";
        return false;
    });
    EXPECT_EQ(notifier.messages.size(), 1u);
}

TEST_F(ListCommandsTest, MessagesGoWhereTheCallerSendsThemWhileItAsks)
{
    storeOpen({"One"});
    dir.makeDir("One..");
    test::RecordingNotifier collector;
    {
        // While diverted lives, the owner's messages go to collector. Leaving the scope sends them
        // back to the owner's notifier. Both lockAll calls are refused, because One.. is still
        // there.
        const ListOwner::MessagesTo diverted(owner, collector);
        owner.lockAll(false);
    }
    EXPECT_EQ(collector.messages.size(), 1u);
    EXPECT_TRUE(notifier.messages.empty());
    owner.lockAll(false);
    EXPECT_EQ(notifier.messages.size(), 1u) << "back to the owner's own notifier";
}

TEST_F(ListCommandsTest, RowsWhoseSaveFailedAreSavedByTheNextCommandThatChangesNothing)
{
    storeOpen({"One"});
    owner.logIn();
    // Arms the faulty file system so this command's save throws FileError, after the row has
    // already changed in memory.
    faulty.failWrite(1);
    EXPECT_THROW(owner.lockAll(false), platform::FileError);
    EXPECT_EQ(storedStates(), std::vector<std::string>{D}) << "the file as it was";
    // The row is already locked in memory, so the second lockAll has no folder to act on. It still
    // writes the unsaved row.
    EXPECT_TRUE(owner.lockAll(false).folders.empty()) << "nothing left to lock";
    EXPECT_EQ(storedStates(), std::vector<std::string>{E}) << "but the locked row is saved now";
}

}  // namespace
}  // namespace cm::store
