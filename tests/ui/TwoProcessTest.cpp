// A running instance (this test's main window, logged in) meets a burst of other processes: the
// real executable handing over "add" requests, and command-line runs locking folders through the
// password window's code. No request and no change may be lost.

#include <algorithm>
#include <filesystem>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/Startup.h"
#include "store/DirListFile.h"
#include "support/UiFixture.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

class TwoProcessTest : public test::UiFixture {};

TEST_F(TwoProcessTest, BurstOfHandOffsAndCommandLineLocksLosesNothing)
{
    constexpr int kRequests = 50;
    writeDefaultPassword();
    test::TempDir runtime;
    // The running instance owns the instance mutex, as start-up makes it do.
    const auto mutex = platform::createInstanceMutex(runtime.path(), std::string(app::kInstanceMutexName));
    ASSERT_FALSE(mutex->alreadyExists());
    std::filesystem::copy_file(CINDERMOOR_EXECUTABLE, exeDir() + "cindermoor");
    std::filesystem::permissions(exeDir() + "cindermoor", std::filesystem::perms::owner_all);

    // Folders to lock from the command line, listed before the start; folders to hand over.
    std::vector<std::string> toLock, toAdd;
    {
        store::DirList list;
        for (int i = 0; i < kRequests; ++i) {
            toLock.push_back(dir.makeDir("lock-" + std::to_string(i)));
            store::AddDir(ctx, list, toLock.back(), store::kStateDecrypted, "");
            toAdd.push_back(dir.makeDir("add-" + std::to_string(i)));
        }
        store::SaveDirList(ctx, list, itemFile());
    }

    TFormNewPW newPassword(services);
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir / "config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dir / "share"));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir / "home"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    std::vector<std::unique_ptr<QProcess>> processes;
    const auto start = [&](const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        processes.push_back(std::move(process));
    };
    // Interleaved, in quick succession: an add request, then a command-line lock, and so on.
    for (int i = 0; i < kRequests; ++i) {
        start(QString::fromStdString(exeDir() + "cindermoor"),
              {QString::fromStdString(toAdd[i]), QStringLiteral("AppectList")});
        start(QStringLiteral(CLI_DRIVER),
              {QString::fromStdString(dir.path()), QString::fromStdString(toLock[i]), QStringLiteral("JiaMi"),
               QStringLiteral("tavrin")});
        // The pair is under way before the next: the burst stays interleaved, and the running
        // instance's events run in between.
        ASSERT_TRUE(waitFor(
            [&] {
                return std::none_of(processes.end() - 2, processes.end(),
                                    [](const auto& p) { return p->state() == QProcess::Starting; });
            },
            10'000));
    }
    ASSERT_TRUE(waitFor(
        [&] {
            return std::all_of(processes.begin(), processes.end(),
                               [](const auto& p) { return p->state() == QProcess::NotRunning; });
        },
        120'000));
    int failed = 0;
    for (const auto& process : processes)
        failed += process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0;
    EXPECT_EQ(failed, 0) << "every request was carried out";
    // The running instance takes the last requests and the last reload signal.
    ASSERT_TRUE(
        waitFor([&] { return !fs.fileExists(exeDir() + "Temp.Lst") && !fs.fileExists(exeDir() + "ReLoad"); }, 10'000));
    // Each handler takes its file and finishes before control comes back here; the watcher's
    // repeats still queued find nothing, but run them before the close all the same.
    QCoreApplication::sendPostedEvents(&main);
    main.close();  // the exit sequence saves the running instance's list

    store::DirList list;
    store::LoadDirList(ctx, list, itemFile(), store::kSubItemCount);
    int lostAdds = 0, lostLocks = 0;
    for (const std::string& path : toAdd)
        lostAdds += !list.findPath(path).has_value();
    for (const std::string& path : toLock) {
        const auto row = list.findPath(path);
        lostLocks += !row || list[*row].stateWord() != store::kStateEncrypted || !fs.directoryExists(path + "..");
    }
    EXPECT_EQ(lostAdds, 0);
    EXPECT_EQ(lostLocks, 0);
    EXPECT_EQ(list.size(), 2u * kRequests);
    std::printf("two processes: %d hand-offs and %d command-line locks; %d processes failed, %d adds and %d locks"
                " lost\n",
                kRequests, kRequests, failed, lostAdds, lostLocks);
}

}  // namespace
}  // namespace cm::ui
