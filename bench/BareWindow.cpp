// The baseline of the start-up benchmark: a bare Qt window of the password window's size, with
// nothing of the tool in it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.resize(296, 170);
    window.show();
    return QApplication::exec();
}
