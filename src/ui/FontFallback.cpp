#include "ui/FontFallback.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace cm::ui {

QString CjkFallbackFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

void InstallCjkFallback()
{
    const QString cjk = CjkFallbackFamily();
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    if (!families.contains(cjk)) {
        families << cjk;
        font.setFamilies(families);
        QApplication::setFont(font);
    }
    // Fonts chosen by name elsewhere (the menus' platform font, DejaVu Sans in the pictures)
    // try their substitutes for a missing glyph before any other font.
    for (const QString& family : {families.first(), QStringLiteral("DejaVu Sans")}) {
        if (!QFont::substitutes(family).contains(cjk))
            QFont::insertSubstitution(family, cjk);
    }
}

}  // namespace cm::ui
