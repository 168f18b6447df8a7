// A command-line run of the tool (lock or unlock one folder behind the password window), with
// the password typed into the window by this program instead of a person.
//   cli_driver <tool folder> <folder> <JiaMi|JieMi> <password>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QLineEdit>

#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/XdgOpener.h"
#include "ui/Dialogs.h"
#include "ui/WindowServices.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

int main(int argc, char** argv)
{
    using namespace cm;
    if (argc != 5) {
        std::fprintf(stderr, "usage: cli_driver <tool folder> <folder> <JiaMi|JieMi> <password>\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    platform::LinuxFileSystem fs;
    platform::XdgOpener opener;
    ui::Dialogs dialogs(QStringLiteral("Zelkor Cindermoor"));
    bool ended = false;
    ui::WindowServices services{fs,
                                opener,
                                dialogs,
                                std::string(argv[1]) + "/",
                                std::string(argv[1]) + "/",
                                config::FillProductInfo(),
                                config::Settings{},
                                app::CommandLine::parse({argv[2], argv[3], "-nosplash"}),
                                false,
                                [&] { ended = true; }};
    ui::TFormNewPW newPassword(services);
    ui::TMainForm mainForm(services, newPassword);
    ui::TFormPassWord* window = mainForm.passwordWindow();
    if (!window)
        return 3;
    window->passwordEdit()->setText(QString::fromUtf8(argv[4]));
    window->O_BU_OKClick();
    return ended ? 0 : 4;
}
