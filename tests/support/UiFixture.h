#pragma once

#include <deque>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QtCore/qtestsupport_core.h>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/PasswordFile.h"
#include "support/FaultyFileSystem.h"
#include "support/Fakes.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "app/Prompts.h"
#include "ui/Dialogs.h"
#include "ui/WindowServices.h"
#include "ui/main/UnitMainForm.h"

namespace cm::test {

/// Stands in for the windows' boxes: records what each would have shown (line breaks as the box
/// shows them) and answers input boxes from a queue (an empty queue cancels). Nothing is shown,
/// nothing waits.
class QueuedBoxes final : public app::Prompts {
public:
    std::string askText(const std::string& caption, const std::string& prompt) override
    {
        return answer(caption, prompt);
    }
    std::string askPassword(const std::string& caption, const std::string& prompt) override
    {
        return answer(caption, prompt);
    }
    void showMessage(const std::string& text) override
    {
        texts.push_back(ui::Dialogs::displayText(text).toStdString());
    }
    void showError(const std::string& text) override { errors.push_back(ui::Dialogs::displayText(text).toStdString()); }

    std::vector<std::string> texts;
    std::vector<std::string> errors;
    std::deque<QString> inputs;
    std::vector<std::string> inputBoxes;  ///< "caption|prompt"

private:
    std::string answer(const std::string& caption, const std::string& prompt)
    {
        inputBoxes.push_back(caption + "|" + prompt);
        if (inputs.empty())
            return {};
        const QString text = inputs.front();
        inputs.pop_front();
        return text.toStdString();
    }
};

/// Answers the real boxes a test opens through ui::Dialogs: records each text and presses OK (or
/// types the next queued answer into an input box), so that no box is left open.
class ModalAnswerer final : public QObject {
public:
    ModalAnswerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }

    std::vector<std::string> texts;  ///< with the CR line breaks shown as LF
    std::vector<std::string> errors;
    std::deque<QString> inputs;
    std::vector<std::string> inputBoxes;  ///< "caption|prompt"

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            (box->icon() == QMessageBox::Critical ? errors : texts).push_back(box->text().toStdString());
            box->accept();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            inputBoxes.push_back((input->windowTitle() + u'|' + input->labelText()).toStdString());
            input->setTextValue(inputs.empty() ? QString() : inputs.front());
            if (!inputs.empty())
                inputs.pop_front();
            input->accept();
        }
    }

    QTimer m_timer;
};

/// A temporary tool folder with "Image", real files, recorded boxes and a recorded end of the tool.
class UiFixture : public ::testing::Test {
protected:
    UiFixture() { dir.makeDir("Image"); }
    ~UiFixture() override { qApp->setStyleSheet({}); }

    std::string exeDir() const { return dir.path(); }
    std::string itemFile() const { return store::ItemFilePath(exeDir()); }
    std::string optionsFile() const { return store::OptionsFilePath(exeDir()); }
    std::string userFile() const { return store::UserFilePath(exeDir()); }

    void writeDefaultPassword() { ASSERT_TRUE(store::WritePasswordFile(ctx, userFile(), "tavrin", "")); }

    /// Shows the main window and waits for the password window of its first showing.
    static ui::TFormPassWord* firstShowing(ui::TMainForm& main);
    /// The first showing, then the right password.
    static void logIn(ui::TMainForm& main);

    /// The state word of every row of the stored list file.
    std::vector<std::string> storedStates() const;

    /// Runs the event loop until the condition holds; when it still does not hold after the
    /// time-out, the test fails here too (with the time waited) and the answer is false.
    template <typename Condition> static bool waitFor(Condition condition, int milliseconds = 2000)
    {
        if (QTest::qWaitFor(condition, milliseconds))
            return true;
        ADD_FAILURE() << "the awaited condition did not hold within " << milliseconds << " ms";
        return false;
    }

    TempDir dir;
    platform::LinuxFileSystem realFs;
    FaultyFileSystem fs{realFs};  // counts whole-file writes; can fail on cue
    RecordingNotifier notifier;
    store::StoreContext ctx{fs, notifier};
    RecordingOpener opener;
    QueuedBoxes boxes;
    int ended = 0;
    int exitStatus = -1;  ///< of the last end
    ui::WindowServices services{fs,
                                opener,
                                boxes,
                                dir.path(),
                                dir.path(),
                                config::FillProductInfo(),
                                config::Settings{},
                                app::CommandLine::parse({"-nosplash"}),
                                false,
                                [this](int status) {
                                    ++ended;
                                    exitStatus = status;
                                }};
    /// The process's one owner of the list, as main() makes it; its messages are boxes.
    app::PromptsNotifier told{boxes};
    store::ListOwner owner{fs, told, services.settings.lineKey, store::ItemFilePath(dir.path())};
};

}  // namespace cm::test
