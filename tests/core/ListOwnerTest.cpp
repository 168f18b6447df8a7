/*
 * Tests ListOwner as a whole: log-in reconciles the stored list with the disk, commands catch up
 * with another process's save, the command-line lock and unlock, a failed load, reload, and the
 * nesting of HeldMessages. The notifier is a LockProbe that tries a non-blocking lock on the item
 * file's folder at each message. That lets every test check that no box was shown while the owner
 * held that lock. storeRows and storedStates write and read the item file directly, the way
 * another process would, without going through the owner.
 */
#include "store/ListOwner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

/// Records every message together with whether the list file's folder was locked when it came:
/// a box shown under the lock would keep every other process of the tool waiting on the user.
class LockProbe final : public UserNotifier {
public:
    // m_folder is the folder whose lock each message probes.
    explicit LockProbe(std::string folder)
        : m_folder(std::move(folder))
    {
    }
    void showMessage(const std::string& text) override
    {
        // The folder itself is opened as a directory descriptor. With LOCK_NB, flock fails at once
        // instead of waiting when the owner holds the exclusive lock. Closing the descriptor drops
        // the probe's own lock again, so probing never blocks the owner. If open fails, free stays
        // false and the message counts as shown under the lock.
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        messages.push_back(text);
        // Counts the messages during which the lock could not be taken. Every test expects this
        // count to be zero.
        shownUnderLock += free ? 0 : 1;
    }
    std::vector<std::string> messages;
    int shownUnderLock = 0;

private:
    std::string m_folder;
};

class ListOwnerTest : public test::StoreFixture {
protected:
    // Makes the folder that holds the item file (a damaged load below writes Image/Sub../Item.fli
    // and reads it back through itemFile()), and it is the folder the probe watches.
    ListOwnerTest() { dir.makeDir("Image/Sub.."); }

    // A row stored as decrypted gets kImageOpen, and any other state gets kImageTypeA. The list is
    // saved straight to the item file, bypassing the owner.
    void storeRows(std::initializer_list<std::pair<std::string, std::string_view>> rows)
    {
        DirList list;
        for (const auto& [path, state] : rows)
            list.append(DirEntry(path, state == kStateDecrypted ? kImageOpen : kImageTypeA, {std::string(state), ""}));
        SaveDirList(ctx, list, itemFile());
    }
    // Reports each row as "path=state", so one comparison checks both which rows are stored and in
    // what order and state.
    std::vector<std::string> storedStates()
    {
        DirList list;
        LoadDirList(ctx, list, itemFile(), kSubItemCount);
        std::vector<std::string> states;
        for (const DirEntry& row : list)
            states.push_back(std::string(row.path()) + "=" + std::string(row.stateWord()));
        return states;
    }

    // probe is declared before owner because owner takes it as its notifier, and members are built
    // in declaration order.
    LockProbe probe{dir / "Image/Sub.."};
    ListOwner owner{fs, probe, kDefaultLineKey, itemFile()};
};

TEST_F(ListOwnerTest, LogInReconcilesThenWorksAndShowsEveryMessageAfterTheLockInOrder)
{
    const std::string moved = folder("Moved");
    const std::string missing = dir / "Missing";
    // Moved is stored as open, but the rename below puts its folder under the locked name. Missing
    // is stored with no folder at all.
    storeRows({{moved, kStateDecrypted}, {missing, kStateDecrypted}});
    ASSERT_EQ(::rename(moved.c_str(), (moved + "..").c_str()), 0);  // a crash after the rename

    // logIn reconciles first and then runs the work while holding the lock. Both the
    // reconciliation's message and the work's own message are expected only after the lock is
    // released, in that order.
    owner.logIn([&] {
        owner.context().notifier.showMessage("from the work");
        // Row 0 (Moved) has been reconciled to locked, so this unlock renames Moved.. back. That
        // is why the stored state ends as Decrypted again.
        owner.unlock(Rows::at(owner.list(), std::vector<std::size_t>{0}), false);
        return true;
    });

    // Missing keeps its row and its Decrypted state: reconciliation does not drop a row whose
    // folder is absent.
    EXPECT_EQ(storedStates(), (std::vector<std::string>{moved + "=Decrypted", missing + "=Decrypted"}));
    ASSERT_EQ(probe.messages.size(), 2u);
    EXPECT_NE(probe.messages[0].find(moved + "  (locked)"), std::string::npos) << "the reconciliation comes first";
    EXPECT_EQ(probe.messages[1], "from the work");
    EXPECT_EQ(probe.shownUnderLock, 0);
}

TEST_F(ListOwnerTest, ACommandCatchesUpWithAnotherProcessesSaveAndActsOnTheChosenFolder)
{
    const std::string a = folder("A"), b = folder("B"), c = folder("C");
    storeRows({{a, kStateDecrypted}, {b, kStateDecrypted}});
    owner.logIn();
    // chosen refers to B, which is row 1 of the list the owner holds at this moment.
    const Rows chosen = Rows::at(owner.list(), std::vector<std::size_t>{1});

    // Another process adds C in front and saves.
    storeRows({{c, kStateDecrypted}, {a, kStateDecrypted}, {b, kStateDecrypted}});
    // B is now row 2 in the saved file. The lock must reread that file and act on B, not on
    // whatever sits at index 1 (now A), and must keep C's row when it saves.
    EXPECT_TRUE(owner.lock(chosen, false).allDone());

    EXPECT_EQ(storedStates(), (std::vector<std::string>{c + "=Decrypted", a + "=Decrypted", b + "=Encrypted"}));
    EXPECT_TRUE(fs.directoryExists(b + ".."));
}

TEST_F(ListOwnerTest, CommandLineLockAndUnlock)
{
    const std::string open = folder("Open");
    const std::string busy = folder("Busy");
    const std::string locked = folder("Locked");
    storeRows({{locked, kStateDecrypted}});

    // Open is not listed, so commandLineLock adds a row for it and locks it. Locked is listed
    // already and is simply locked. New rows go after the existing one, as the stored order below
    // shows.
    owner.commandLineLock(open);
    owner.commandLineLock(locked);
    dir.makeDir("Busy..");  // the locked name is taken: this lock fails
    // Busy.. exists, so the rename is refused. The row is still added, and one kLockNameTaken box
    // names Busy.
    owner.commandLineLock(busy);
    EXPECT_EQ(storedStates(),
              (std::vector<std::string>{locked + "=Encrypted", open + "=Encrypted", busy + "=Decrypted"}))
        << "a lock that failed leaves its new row open";
    EXPECT_EQ(probe.messages, std::vector<std::string>{std::string(messages::kLockNameTaken) + "\r" + busy});

    for (const std::string& argument : {open + "../", locked}) {
        // Each unlock uses a fresh owner, as separate command-line runs would. open + "../" is the
        // locked spelling with a trailing separator, and it still resolves to Open's row.
        ListOwner again(fs, probe, kDefaultLineKey, itemFile());
        again.commandLineUnlock(argument);
    }
    EXPECT_EQ(storedStates(),
              (std::vector<std::string>{locked + "=Decrypted", open + "=Decrypted", busy + "=Decrypted"}));
    EXPECT_EQ(TempDir::readFile(open + "/file.txt"), "Open");
    EXPECT_EQ(probe.shownUnderLock, 0);
}

TEST_F(ListOwnerTest, AUsersOwnFolderOfTheLockedNameIsNeverTakenForOurLock)
{
    const std::string path = folder("P");
    // theirs is a real folder named P.., made by the user before any lock.
    const std::string theirs = folder("P..");
    for (const char* attempt : {"first", "second"}) {
        SCOPED_TRACE(attempt);
        probe.messages.clear();
        // Each attempt uses a fresh owner. The second finds P already listed from the first, and
        // is refused the same way without touching either folder's file.
        ListOwner fresh(fs, probe, kDefaultLineKey, itemFile());
        EXPECT_EQ(fresh.commandLineLock(path), ListOwner::Outcome::Refused);
        EXPECT_EQ(probe.messages, std::vector<std::string>{std::string(messages::kLockNameTaken) + "\r" + path});
        EXPECT_EQ(storedStates(), std::vector<std::string>{path + "=Decrypted"});
        EXPECT_EQ(TempDir::readFile(path + "/file.txt"), "P");
        EXPECT_EQ(TempDir::readFile(theirs + "/file.txt"), "P..");
    }
}

TEST_F(ListOwnerTest, AFailedLoadPassesTheErrorOnWithTheLockReleasedAndNothingSaved)
{
    // "x\r\n" is item-file content that LoadDirList rejects.
    const std::string damaged = "x\r\n";
    dir.writeFile("Image/Sub../Item.fli", damaged);
    EXPECT_THROW(owner.logIn([] { return true; }), ListLoadError);
    // After the failed load the owner refuses to save, so edit throws instead of writing over the
    // damaged bytes.
    EXPECT_THROW(owner.edit([](DirList&) {}), StoreError) << "the damaged file is never saved over";
    EXPECT_EQ(TempDir::readFile(itemFile()), damaged);

    // The lock is free again: another owner can take it at once.
    ListOwner other(fs, probe, kDefaultLineKey, itemFile());
    // With the file emptied, another owner logs in without throwing, which shows that the first
    // owner released the folder lock when its load failed.
    dir.writeFile("Image/Sub../Item.fli", "");
    EXPECT_NO_THROW(other.logIn());
}

TEST_F(ListOwnerTest, ReloadReadsWhatAnotherProcessSaved)
{
    const std::string a = folder("A");
    owner.logIn();
    // Saved after logIn, so the owner only sees this row after reload rereads the file.
    storeRows({{a, kStateEncrypted}});
    owner.reload();
    ASSERT_EQ(owner.list().size(), 1u);
    EXPECT_EQ(owner.list()[0].stateWord(), kStateEncrypted);
}

TEST(HeldMessages, KeepsMessagesUntilTheOutermostHoldEnds)
{
    test::RecordingNotifier target;
    // hold and release nest like a counter. A message shown with no hold active goes straight to
    // the target, and messages shown while any hold is active queue up. They are delivered in
    // order only when the outermost release brings the count back to zero, which is why "two",
    // shown after the inner release, is still held.
    HeldMessages held(target);
    held.showMessage("now");
    held.hold();
    held.hold();
    held.showMessage("one");
    held.release();
    held.showMessage("two");
    EXPECT_EQ(target.messages, std::vector<std::string>{"now"});
    held.release();
    EXPECT_EQ(target.messages, (std::vector<std::string>{"now", "one", "two"}));
}

}  // namespace
}  // namespace cm::store
