#include <QLineEdit>

#include "app/Uninstall.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "support/MemoryRegistry.h"
#include "support/UiFixture.h"

namespace cm::ui {
namespace {

/// Records how each input box shows what is typed, at the moment the box appears.
class EchoModeRecorder final : public QObject {
public:
    EchoModeRecorder() { qApp->installEventFilter(this); }
    ~EchoModeRecorder() override { qApp->removeEventFilter(this); }

    std::vector<QLineEdit::EchoMode> modes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QInputDialog*>(watched)) {
                const QLineEdit* edit = box->findChild<QLineEdit*>();
                modes.push_back(edit ? edit->echoMode() : QLineEdit::Normal);
            }
        }
        return false;
    }
};

// The real boxes of the uninstall mode, answered as a person would.
class UninstallWindowsTest : public test::UiFixture {
protected:
    app::UninstallOutcome run(const char* typed)
    {
        real.inputs = {QString::fromUtf8(typed)};
        app::UninstallServices uninstall{fs, registry, clock, dialogs, exeDir(), config::Settings{}};
        clock.now.minute += 5;  // clear of the re-entry guard
        return app::RunUninstallMode(uninstall);
    }

    test::MemoryRegistry registry;
    test::FakeClock clock;
    ui::Dialogs dialogs{QStringLiteral("Zelkor Cindermoor")};
    test::ModalAnswerer real;
};

TEST_F(UninstallWindowsTest, AsksInItsInputBoxAndAnswersInMessageBoxes)
{
    writeDefaultPassword();
    store::DirList list;
    store::AddDir(ctx, list, dir.makeDir("Locked"), store::kStateDecrypted, "");
    store::LockDir(ctx, list, 0, false);
    store::SaveDirList(ctx, list, itemFile());

    EXPECT_EQ(run("wrong"), app::UninstallOutcome::Refused);
    EXPECT_EQ(real.inputBoxes,
              std::vector<std::string>{"input password|Please input login password to decrypt all secure folder:"});
    EXPECT_EQ(real.texts,
              std::vector<std::string>{
                  "    Incorrect password! The security folders will be protected. If you want to visit "
                  "them,\nplease don't delete the folder of the software, and install the software again. "});
    EXPECT_TRUE(fs.directoryExists(dir / "Locked.."));

    real.texts.clear();
    EXPECT_EQ(run("tavrin"), app::UninstallOutcome::Done);
    EXPECT_EQ(real.texts,
              std::vector<std::string>{"    The security folders will not be protected. Keep on them in "
                                       "security,\nplease use Zelkor Cindermoor."});
    EXPECT_TRUE(fs.directoryExists(dir / "Locked"));
    EXPECT_FALSE(fs.directoryExists(store::DataDirectory(exeDir())));
}

TEST_F(UninstallWindowsTest, PasswordBoxHidesWhatIsTyped)
{
    writeDefaultPassword();
    const EchoModeRecorder recorder;
    EXPECT_EQ(run("wrong"), app::UninstallOutcome::Refused);
    EXPECT_EQ(recorder.modes, std::vector<QLineEdit::EchoMode>{QLineEdit::Password});
}

}  // namespace
}  // namespace cm::ui
