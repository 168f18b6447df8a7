#include "ui/Dialogs.h"

#include <exception>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace cm::ui {

Dialogs::Dialogs(QString title)
    : m_title(std::move(title))
{
}

QString Dialogs::displayText(const std::string& text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::string Dialogs::ask(const std::string& caption, const std::string& prompt, QLineEdit::EchoMode echo)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), displayText(caption), displayText(prompt),
                                               echo, QString(), &ok);
    return ok ? text.toStdString() : std::string();
}

std::string Dialogs::askText(const std::string& caption, const std::string& prompt)
{
    return ask(caption, prompt, QLineEdit::Normal);
}

std::string Dialogs::askPassword(const std::string& caption, const std::string& prompt)
{
    return ask(caption, prompt, QLineEdit::Password);
}

void Dialogs::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Information, m_title, displayText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void Dialogs::showError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, m_title, displayText(text), QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

}  // namespace cm::ui
