// What the main window does, driven without any window or QApplication.

#include "app/MainController.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/HandOff.h"
#include "app/ShellVerbs.h"
#include "config/ProductInfo.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "support/Fakes.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

// Stored state words for an unlocked and a locked row, so a result of {D, E} from storedStates()
// reads as first row unlocked and second row locked.
const std::string D(store::kStateDecrypted), E(store::kStateEncrypted);

// Fields are built in declaration order: services refers to faulty, opener and prompts, owner to
// faulty and told, and controller to services and owner. Moving a field above one it uses would
// hand it a reference to an object not yet constructed.
class MainControllerTest : public test::StoreFixture {
protected:
    void storeRows(const std::vector<std::string>& paths)
    {
        store::DirList list;
        for (const std::string& path : paths)
            list.append(store::DirEntry(path, store::kImageOpen, {D, ""}));
        // The rows are saved through ctx rather than through owner or controller, so the
        // controller first sees them when logIn loads the list.
        store::SaveDirList(ctx, list, itemFile());
    }
    void storeOptions(const store::Options& options)
    {
        store::SaveOptions(ctx, options, store::OptionsFilePath(exeDir()));
    }

    test::FaultyFileSystem faulty{fs};
    test::ScriptedPrompts prompts;
    test::RecordingOpener opener;
    // The command line holds only -nosplash, so logIn runs no start request unless a test replaces
    // services.commandLine first, as the second test does.
    ToolServices services{faulty,
                          opener,
                          prompts,
                          exeDir(),
                          exeDir(),
                          config::FillProductInfo(),
                          config::Settings{},
                          CommandLine::parse({"-nosplash"}),
                          false,
                          [](int) {},
                          exeDir()};
    PromptsNotifier told{prompts};
    // The owner writes through faulty, so its saves count in faulty.writes and can be made to fail
    // with failWrite.
    store::ListOwner owner{faulty, told, store::kDefaultLineKey, itemFile()};
    MainController controller{services, owner};
};

TEST_F(MainControllerTest, EveryCommandWaitsForTheLogIn)
{
    const std::string one = folder("One");
    storeRows({one});
    const std::string fresh = folder("Fresh");
    // Write count before any command, compared after the six calls below to show that none of them
    // saved anything.
    const int writes = faulty.writes;
    // Each command is tried while logged out: the stored row must stay D, the folder must remain
    // and add must return false.
    controller.lockAll();
    controller.lock(store::Rows::all());
    controller.toggle(store::Rows::all());
    controller.remove(store::Rows::all());
    EXPECT_FALSE(controller.add({fresh}, true));
    controller.takeHandOff();
    EXPECT_EQ(faulty.writes, writes) << "nothing written before the password";
    EXPECT_TRUE(fs.directoryExists(one));
    EXPECT_EQ(storedStates(), std::vector<std::string>{D});

    // After logIn the same lockAll takes effect and turns the one row from D to E.
    ASSERT_TRUE(controller.logIn());
    controller.lockAll();
    EXPECT_EQ(storedStates(), std::vector<std::string>{E});
}

TEST_F(MainControllerTest, TheFirstLogInRunsTheStartsRequestAndUnlocksAllWhenTheOptionsSaySo)
{
    const std::string locked = folder("Locked");
    storeRows({locked});
    // Locks the row through the owner, so the list starts as {E} before the controller logs in.
    ASSERT_TRUE(owner.lockAll(false).allDone());
    const std::string requested = folder("Requested");
    store::Options options = store::Options::defaults();
    options.jieMi = true;
    storeOptions(options);
    // A start request to add the folder; together with jieMi it should leave {D, D}: the first row
    // unlocked and the requested folder appended as row 1.
    services.commandLine = CommandLine::parse({requested, std::string(kVerbAdd)});

    ASSERT_TRUE(controller.logIn());
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, D})) << "the request's add and the unlock, saved";
    EXPECT_EQ(controller.list()[1].path(), requested);

    // A log-in after a session lock: the request does not run again, and the rows come back.
    services.settings.logoutOnSessionLock = true;
    // With logoutOnSessionLock set, logOut is allowed and empties the list; the lockAll that
    // follows runs while logged out and saves nothing.
    ASSERT_TRUE(controller.logOut());
    EXPECT_TRUE(controller.list().empty());
    controller.lockAll();
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, D})) << "logged out: no command runs";
    // The second logIn reloads the two rows without running the add again, so the size stays 2 and
    // not 3.
    ASSERT_TRUE(controller.logIn());
    EXPECT_EQ(controller.list().size(), 2u);

    // The exit sequence locks everything again when the options say so.
    controller.exit("Default");
    // After the exit sequence both rows are stored locked.
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, E}));
}

TEST_F(MainControllerTest, ALogOutIsRefusedWhenTheSettingsKeepTheUserLoggedIn)
{
    storeRows({folder("One")});
    ASSERT_TRUE(controller.logIn());
    // With the setting cleared, logOut returns false and leaves the user logged in with the one
    // row.
    services.settings.logoutOnSessionLock = false;
    EXPECT_FALSE(controller.logOut());
    EXPECT_TRUE(controller.loggedIn());
    EXPECT_EQ(controller.list().size(), 1u);
}

TEST_F(MainControllerTest, OptionsThatCannotBeSavedAreNotTaken)
{
    storeRows({});
    ASSERT_TRUE(controller.logIn());
    const store::Options before = controller.options();
    store::Options chosen = before;
    // Flips one flag so that chosen differs from before.
    chosen.jiaMiNow = !chosen.jiaMiNow;
    // The next write fails, so applyOptions returns false, keeps the earlier options and raises
    // exactly one error; the retry below has no fault left and succeeds.
    faulty.failWrite(1);
    EXPECT_FALSE(controller.applyOptions(chosen));
    EXPECT_EQ(controller.options(), before);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_TRUE(controller.applyOptions(chosen));
    EXPECT_EQ(controller.options(), chosen);
}

TEST_F(MainControllerTest, AHandOffIsTakenOnceAndAddsItsFolderOpen)
{
    storeRows({});
    store::Options options = store::Options::defaults();
    options.jiaMiNow = true;  // drops and the browser would lock at once; a hand-off does not
    storeOptions(options);
    ASSERT_TRUE(controller.logIn());
    const std::string handed = folder("Handed");
    // Writes the hand-off request the controller picks up, asking to add the folder.
    WriteHandOffRequest(faulty, exeDir(), {std::string(kVerbAdd), handed});
    controller.takeHandOff();
    // The second call finds nothing left to take: the list still holds the one row, stored D
    // despite jiaMiNow, and no message was shown.
    controller.takeHandOff();
    EXPECT_EQ(storedStates(), std::vector<std::string>{D});
    EXPECT_TRUE(prompts.messages.empty());

    // addAsOptionsSay follows jiaMiNow, so the dropped folder is stored E after the handed
    // folder's D.
    controller.addAsOptionsSay({folder("Dropped")});
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, E}));
}

}  // namespace
}  // namespace cm::app
