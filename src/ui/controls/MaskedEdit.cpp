#include "ui/controls/MaskedEdit.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace cm::ui {

namespace {

class StarMaskStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QLineEdit* CreateMaskedEdit(QWidget* parent, const char* objectName, QRect geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setGeometry(geometry);
    // The style goes with the field; an application style sheet wraps it and keeps its answer.
    auto* style = new StarMaskStyle;
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace cm::ui
