// A second reference for the start-up benchmark: the two windows the tool shows at start-up,
// at their sizes, with the same kinds and numbers of controls and the skin the tool starts
// with, built from plain Qt widgets: no pictures, no list, no password file, none of the tool's
// start-up. What the tool costs beyond this is its own; what this costs beyond the bare window
// is the price of showing those windows with Qt at all.
//   plain_windows <folder holding skins/>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>

#include "ui/controls/SkinEngine.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    cm::ui::SkinEngine skin(argc > 1 ? QString::fromLocal8Bit(argv[1]) + u'/' : QString());
    skin.skinAllForms();

    // The main window: thirteen buttons, the two-column list with its header hidden, the tray
    // icon with its menu.
    QWidget main(nullptr, Qt::FramelessWindowHint);
    main.setWindowTitle(QStringLiteral("Plain Main Window"));
    main.setFixedSize(672, 508);
    for (int i = 0; i < 13; ++i)
        (new QPushButton(QString::number(i + 1), &main))->setGeometry(20 + 50 * i, 60, 44, 44);
    auto* list = new QTreeView(&main);
    list->setGeometry(27, 130, 605, 272);
    list->setRootIsDecorated(false);
    list->setHeaderHidden(true);
    list->setModel(new QStandardItemModel(0, 2, list));
    QMenu trayMenu;
    for (const char* item : {"Show Window", "Encrypt All", "Decrypt All", "Close"})
        trayMenu.addAction(QLatin1String(item));
    QPixmap trayPicture(22, 22);
    trayPicture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(trayPicture)};
    tray.setContextMenu(&trayMenu);
    tray.show();
    main.show();
    main.setEnabled(false);

    // The password window: two banners, the password line, three buttons.
    QWidget password(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    password.setWindowTitle(QStringLiteral("Input Password"));
    password.setFixedSize(296, 174);
    (new QLabel(QStringLiteral("Please input login password:"), &password))->setGeometry(20, 40, 256, 17);
    (new QLabel(QStringLiteral("The default password is tavrin"), &password))->setGeometry(20, 57, 256, 17);
    auto* edit = new QLineEdit(&password);
    edit->setGeometry(96, 84, 180, 24);
    edit->setEchoMode(QLineEdit::Password);
    for (int i = 0; i < 3; ++i)
        (new QPushButton(QString::number(i + 1), &password))->setGeometry(20 + 68 * i, 128, 60, 30);
    // Shown once the main window is, as the tool does.
    QTimer::singleShot(0, &password, [&] {
        password.show();
        edit->setFocus();
    });
    return QApplication::exec();
}
