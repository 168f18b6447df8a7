// The search for locked folders that no list names, as a command-line run shows it: the password
// window, then the search window, then the rows it adds.

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "platform/FolderWalker.h"
#include "store/Locker.h"
#include "support/UiFixture.h"
#include "ui/controls/ImageButton.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"
#include "ui/rescue/TFormRescue.h"

namespace cm::ui {
namespace {

class RescueWindowTest : public test::UiFixture {
protected:
    // Locked by the real code from a list that is then thrown away.
    void lockWithoutList(const std::string& path, const std::string& disguise, bool rename)
    {
        // The list is local and thrown away, so the folder ends up locked on disk while the saved
        // item file never names it; index 0 is the one row just added.
        store::DirList list;
        // A failed ASSERT here returns only from this helper, not from the SetUp that calls it.
        ASSERT_TRUE(store::AddDir(ctx, list, path, store::kStateDecrypted, disguise));
        ASSERT_TRUE(store::LockDir(ctx, list, 0, rename));
    }

    static TFormRescue* rescueWindow()
    {
        // The test holds no pointer to the Rescue window, so it is looked for among the top-level
        // widgets; hidden ones are skipped, so a window left from an earlier loop pass is not
        // picked up.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TFormRescue*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    // A command-line Rescue of the tree: the password, then the search to its end.
    TFormRescue* searchAfterPassword(TMainForm& main)
    {
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
        // that return void; callers check the returned pointer themselves.
        TFormPassWord* password = main.passwordWindow();
        EXPECT_TRUE(password && password->commandLineMode());
        password->passwordEdit()->setText(QStringLiteral("tavrin"));
        // Return submits the password, and the Rescue window is expected to be showing as soon as
        // keyClick returns, while its search may still be running.
        QTest::keyClick(password->passwordEdit(), Qt::Key_Return);
        TFormRescue* window = rescueWindow();
        EXPECT_TRUE(window) << "the search window follows the password window";
        if (window) {
            // The search runs while the window keeps answering, so its end is polled for up to
            // five seconds before rows or status are read.
            EXPECT_TRUE(waitFor([&] { return !window->searching(); }, 5000));
        }
        return window;
    }

    // Shows a search window of its own and starts it; what it ends with is collected.
    static void showAndStart(TFormRescue& window, std::vector<std::vector<app::LockedFolder>>& finished)
    {
        // Connected before start so that an early finished signal is not missed; finished is
        // captured by reference, so the caller's vector must outlive every emission from the
        // window.
        QObject::connect(&window, &TFormRescue::finished,
                         [&finished](const std::vector<app::LockedFolder>& chosen) { finished.push_back(chosen); });
        window.show();
        window.start();
    }

    std::vector<std::string> storedPaths() const
    {
        store::DirList list;
        // Reads the item file from disk on each call, so it shows what OK saved rather than
        // anything the window holds.
        store::LoadDirList(ctx, list, itemFile(), store::kSubItemCount);
        std::vector<std::string> paths;
        for (const store::DirEntry& row : list)
            paths.emplace_back(row.path());
        return paths;
    }

    void SetUp() override
    {
        writeDefaultPassword();
        photos = dir.makeDir("tree/Photos");
        notes = dir.makeDir("tree/Notes");
        // Named like a locked folder but never locked; the searches below report only two folders,
        // so a trailing ".." alone does not make a folder count as found.
        dir.makeDir("tree/Foo..");  // the user's own
        // With no disguise and no rename, Photos shows up as Photos..; Notes, renamed under the
        // disguise Fonts, shows up as tree/Fonts.
        lockWithoutList(photos, "", false);
        lockWithoutList(notes, "Fonts", true);
        // The tree path, the word Rescue and -nosplash make each TMainForm below start the
        // command-line Rescue that searchAfterPassword drives, with the password window in
        // command-line mode.
        services.commandLine = app::CommandLine::parse({dir / "tree", "Rescue", "-nosplash"});
    }

    // Handed to ConnectPasswordChange together with each TMainForm the tests build.
    TFormNewPW newPassword{services};
    std::string photos, notes;
};

TEST_F(RescueWindowTest, FoundFoldersShowTickedAndOkListsThemAsLockedRows)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormRescue* window = searchAfterPassword(main);
    ASSERT_TRUE(window);
    // A command-line run shows only the password and Rescue windows, never the main window.
    EXPECT_FALSE(main.isVisible());
    // Rows are expected in this order: the renamed folder at tree/Fonts, then Photos..; each row's
    // text begins with the path it was found at.
    ASSERT_EQ(window->list()->count(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(window->list()->item(row)->checkState(), Qt::Checked) << row;
    EXPECT_TRUE(window->list()->item(0)->text().startsWith(QString::fromStdString(dir / "tree/Fonts")));
    EXPECT_TRUE(window->list()->item(1)->text().startsWith(QString::fromStdString(photos + "..")));
    const QString status = window->status()->text();
    // Only two of the folders looked at are reported as locked, and Foo.. is not one of them.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Looked at 4 folders in "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("found 2 locked folders."))) << status.toStdString();
    // Ticked rows change nothing until OK: no item file exists yet.
    EXPECT_FALSE(fs.fileExists(itemFile())) << "nothing is listed before OK";

    QTest::keyClick(window, Qt::Key_Return);  // OK is the default button
    EXPECT_EQ(ended, 1);
    // Fonts is stored under the path it was found at, while Photos is stored under its path
    // without the ".." suffix.
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{dir / "tree/Fonts", photos}));
    // The renamed folder gets the kStateTypeB word and the one locked in place gets Encrypted,
    // matching the rename flags given in SetUp.
    EXPECT_EQ(storedStates(), (std::vector<std::string>{std::string(store::kStateTypeB), "Encrypted"}));
    // The ReLoad file in the program folder is written together with the list.
    EXPECT_TRUE(fs.fileExists(dir / "ReLoad")) << "a running instance reads the list again";
    EXPECT_EQ(boxes.texts, std::vector<std::string>{}) << "added quietly, as a command-line lock";
    EXPECT_EQ(exitStatus, 0);
}

// Found folders that the list names already are shown, so that the count adds up, but unticked,
// greyed and marked: OK adds only the others, and no box explains afterwards.
TEST_F(RescueWindowTest, FoldersListedAlreadyAreShownUntickedAndOnlyTheOthersAdded)
{
    const std::string fonts = dir / "tree/Fonts";
    // Each entry mirrors one lockWithoutList call in SetUp: the path found, the stored path, the
    // rename flag and the disguise.
    const app::LockedFolder photosFound{photos + "..", photos, false, ""};
    const app::LockedFolder fontsFound{fonts, fonts, true, "Fonts"};
    struct Case {
        const char* name;
        std::vector<app::LockedFolder> listedBefore;
        std::vector<bool> listed;  // by row: Fonts, then Photos..
        const char* says;
    };
    const Case cases[] = {
        {"one listed", {photosFound}, {false, true}, "found 2 locked folders, 1 of them listed already."},
        {"both listed", {photosFound, fontsFound}, {true, true}, "found 2 locked folders, 2 of them listed already."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across both cases, so the item file, the collected boxes and the end
        // count are reset before each one.
        fs.deleteFile(itemFile());
        boxes.texts.clear();
        ended = 0;
        // The chosen folders are listed beforehand, and the check that all of them were added
        // means the window meets them as already listed.
        ASSERT_EQ(app::AddLockedFolders(owner, exeDir(), c.listedBefore).added, c.listedBefore.size());

        TMainForm main(services, owner);
        ConnectPasswordChange(main, newPassword);
        TFormRescue* window = searchAfterPassword(main);
        ASSERT_TRUE(window);
        ASSERT_EQ(window->list()->count(), 2);
        for (int row = 0; row < 2; ++row) {
            const QListWidgetItem* item = window->list()->item(row);
            const bool listed = c.listed[static_cast<std::size_t>(row)];
            // Listed rows come unticked and carry the "(already listed)" suffix; the others come
            // ticked.
            EXPECT_EQ(item->checkState(), listed ? Qt::Unchecked : Qt::Checked) << row;
            EXPECT_EQ(item->text().endsWith(QStringLiteral("  (already listed)")), listed) << row;
            // A listed row has neither the enabled nor the checkable flag, so it cannot be ticked;
            // any other row has at least one of the two.
            EXPECT_EQ((item->flags() & (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable)) != 0, !listed)
                << row << ": a listed one cannot be ticked";
        }
        EXPECT_TRUE(window->status()->text().endsWith(QString::fromLatin1(c.says)))
            << window->status()->text().toStdString();

        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(exitStatus, 0);
        // In both cases Photos was listed first, so it stays first and Fonts follows, whether OK
        // added it or it was listed beforehand.
        EXPECT_EQ(storedPaths(), (std::vector<std::string>{photos, fonts})) << "listed first, then the one added";
        EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    }
}

TEST_F(RescueWindowTest, OnlyTickedFoldersAreAddedAndCancelAddsNone)
{
    struct Case {
        const char* name;
        bool untickFirst;
        const char* button;
        std::vector<std::string> stored;
    };
    // Row 0 is Fonts, so unticking it leaves only Photos to be stored; Cancel stores nothing. The
    // buttons are found by their object names as they stand.
    const Case cases[] = {
        {"untick, OK", true, "O_BU_OK", {photos}},
        {"Cancel", false, "O_BU_Cancle", {}},
    };
    for (const Case& c : cases) {
        ended = 0;
        fs.deleteFile(itemFile());
        // ReLoad is removed as well, so the check on it below reflects only this pass.
        fs.deleteFile(dir / "ReLoad");
        TMainForm main(services, owner);
        ConnectPasswordChange(main, newPassword);
        TFormRescue* window = searchAfterPassword(main);
        ASSERT_TRUE(window) << c.name;
        if (c.untickFirst)
            window->list()->item(0)->setCheckState(Qt::Unchecked);
        // The button is clicked directly because only OK answers to Return.
        window->findChild<ImageButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(ended, 1) << c.name;
        EXPECT_EQ(storedPaths(), c.stored) << c.name;
        // ReLoad is written only when something was stored.
        EXPECT_EQ(fs.fileExists(dir / "ReLoad"), !c.stored.empty()) << c.name;
        // Neither OK nor Cancel unlocks or renames anything: Photos.. is still on disk.
        EXPECT_TRUE(fs.directoryExists(photos + "..")) << c.name << ": the disk is left as it is";
    }
}

// Meets made-up folders, one each tenth of a millisecond, until it is told to stop.
class EndlessWalker final : public platform::FolderWalker {
public:
    platform::WalkEnd walk(const std::string&, std::string_view, platform::FolderVisitor& visitor) override
    {
        // The same folder object is handed over again and again; the walk ends only when the
        // visitor answers Stop, which here follows Cancel.
        const Folder folder;
        for (;;) {
            if (visitor.meet(folder) == platform::WalkStep::Stop)
                return platform::WalkEnd::Stopped;
            // The pause keeps the loop from spinning at full speed while the window counts.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

private:
    class Folder final : public platform::WalkedFolder {
    public:
        const std::string& path() const override { return m_path; }
        std::string_view name() const override { return "deep"; }
        bool ownedByUser() const override { return true; }
        bool withdrawn() const override { return false; }
        bool marked() const override { return false; }
        std::optional<std::string> readFile(std::string_view, std::uint64_t) const override { return {}; }

    private:
        // Equal to the root the test passes to TFormRescue; readFile above always gives no
        // content.
        std::string m_path = "/deep";
    };
};

TEST_F(RescueWindowTest, TheSearchCountsOnWhileTheWindowAnswersAndCancelStopsIt)
{
    // Built directly with a walker that never ends on its own, so the search is certain to be
    // running when Cancel is clicked.
    TFormRescue window(fs, "/deep", std::make_unique<EndlessWalker>());
    std::vector<std::vector<app::LockedFolder>> finished;
    showAndStart(window, finished);
    // Waits for a progress line whose count is not zero, which proves the count reaches the status
    // line while the search is still going.
    const auto counted = [&] {
        const QString text = window.status()->text();
        return text.contains(QStringLiteral("folders so far")) && !text.contains(QStringLiteral(" 0 folders so far"));
    };
    ASSERT_TRUE(waitFor(counted, 10000)) << window.status()->text().toStdString();
    EXPECT_TRUE(window.searching());

    window.findChild<ImageButton*>(QStringLiteral("O_BU_Cancle"))->click();
    // Cancel ends the search but leaves the window open.
    ASSERT_TRUE(waitFor([&] { return !window.searching(); }));
    EXPECT_TRUE(window.isVisible()) << "what was found so far stays to be chosen";
    EXPECT_TRUE(window.status()->text().startsWith(QStringLiteral("Stopped after ")))
        << window.status()->text().toStdString();
    // By the time a nonzero count is shown, at least kRescueProgressStep folders have been seen.
    EXPECT_GE(window.scan().foldersSeen, app::kRescueProgressStep);
    // Stopping the search sends no finished signal; that comes only when the window closes.
    EXPECT_TRUE(finished.empty());

    // Escape closes the window and sends finished exactly once, with an empty choice.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].empty());
}

class FailingWalker final : public platform::FolderWalker {
public:
    platform::WalkEnd walk(const std::string&, std::string_view, platform::FolderVisitor&) override
    {
        // The exception leaves walk, and the test below expects its message to reach the status
        // line.
        throw std::runtime_error("out of memory");
    }
};

TEST_F(RescueWindowTest, ASearchThatFailsSaysWhyAndTheWindowStillEnds)
{
    TFormRescue window(fs, "/anywhere", std::make_unique<FailingWalker>());
    std::vector<std::vector<app::LockedFolder>> finished;
    showAndStart(window, finished);
    ASSERT_TRUE(waitFor([&] { return !window.searching(); }));
    // The window catches the exception and shows "The search stopped: " followed by the
    // exception's text.
    EXPECT_EQ(window.status()->text(), QStringLiteral("The search stopped: out of memory"));
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].empty());
}

TEST_F(RescueWindowTest, AMissingFolderIsSaidInTheWindowAndNothingIsAdded)
{
    // Replaces the SetUp command line with a folder that was never made.
    services.commandLine = app::CommandLine::parse({dir / "gone", "Rescue", "-nosplash"});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormRescue* window = searchAfterPassword(main);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status()->text().contains(QStringLiteral("does not exist")));
    EXPECT_EQ(window->list()->count(), 0);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(ended, 1);
    // Ending with OK and no rows writes no item file.
    EXPECT_FALSE(fs.fileExists(itemFile()));
}

}  // namespace
}  // namespace cm::ui
