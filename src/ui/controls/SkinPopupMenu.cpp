#include "ui/controls/SkinPopupMenu.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace cm::ui {

namespace {

constexpr int BorderWidth = 1;
constexpr int TextIndent = 8;  // between the side bar and the text
constexpr int RightMargin = 20;  // room for a submenu arrow
constexpr int IconSize = 16;

// A style rather than a paintEvent alone: QMenu asks its style for the item sizes, and only
// then are actionGeometry() and the menu's own size right.
class MenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth:
            return BorderWidth;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                if (item->menuItemType == QStyleOptionMenuItem::Separator)
                    return {SkinPopupMenu::SideBarWidth, SkinPopupMenu::SeparatorHeight};
                // QMenu adds the shortcut column itself.
                return {SkinPopupMenu::SideBarWidth + TextIndent + size.width() + RightMargin,
                        SkinPopupMenu::ItemHeight};
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        switch (element) {
        case PE_PanelMenu:
            paintPanel(option->rect, painter);
            return;
        case PE_FrameMenu:
            painter->save();
            painter->setPen(Qt::black);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuEmptyArea) {
            paintPanel(option->rect, painter);
            return;
        }
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                paintItem(*item, painter);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static void paintPanel(const QRect& menuRect, QPainter* painter)
    {
        painter->fillRect(menuRect, Qt::white);
        painter->fillRect(
            QRect(menuRect.left() + BorderWidth, menuRect.top(), SkinPopupMenu::SideBarWidth, menuRect.height()),
            SkinPopupMenu::colorFromNumber(SkinPopupMenu::SideBarColor));
    }

    static void paintItem(const QStyleOptionMenuItem& item, QPainter* painter)
    {
        const QRect r = item.rect;
        const QColor separator = SkinPopupMenu::colorFromNumber(SkinPopupMenu::SeparatorColor);
        const QColor selectedColor = SkinPopupMenu::colorFromNumber(SkinPopupMenu::SelectedColor);
        painter->save();
        painter->fillRect(r, Qt::white);
        painter->fillRect(QRect(r.left(), r.top(), SkinPopupMenu::SideBarWidth, r.height()),
                          SkinPopupMenu::colorFromNumber(SkinPopupMenu::SideBarColor));

        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = r.top() + r.height() / 2;
            painter->setPen(separator);
            painter->drawLine(r.left() + SkinPopupMenu::SideBarWidth + TextIndent / 2, y, r.right() - 2, y);
            painter->restore();
            return;
        }

        const bool enabled = item.state & QStyle::State_Enabled;
        const bool selected = enabled && (item.state & QStyle::State_Selected);
        if (selected) {
            painter->setPen(selectedColor);
            painter->setBrush(selectedColor);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QColor textColor = !enabled ? separator : selected ? QColor(Qt::white) : QColor(Qt::black);

        const QRect bar(r.left(), r.top(), SkinPopupMenu::SideBarWidth, r.height());
        if (!item.icon.isNull()) {
            const QPixmap icon = item.icon.pixmap(IconSize, enabled ? QIcon::Normal : QIcon::Disabled);
            QRect target(QPoint(), QSize(IconSize, IconSize));
            target.moveCenter(bar.center());
            painter->drawPixmap(target, icon);
        } else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
            const QPoint c = bar.center();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(textColor, 2));
            painter->drawPolyline(QPolygon({c + QPoint(-4, 0), c + QPoint(-1, 3), c + QPoint(4, -3)}));
            painter->setRenderHint(QPainter::Antialiasing, false);
        }

        painter->setPen(textColor);
        painter->setFont(item.font);
        const int left = r.left() + SkinPopupMenu::SideBarWidth + TextIndent;
        const QRect textRect(left, r.top(), r.right() - left - RightMargin / 2, r.height());
        const qsizetype tab = item.text.indexOf(u'\t');
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        painter->drawText(textRect, flags | Qt::AlignLeft, item.text.left(tab));
        if (tab >= 0)
            painter->drawText(textRect, flags | Qt::AlignRight, item.text.mid(tab + 1));

        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            const QPoint tip(r.right() - 6, r.center().y());
            painter->setPen(Qt::NoPen);
            painter->setBrush(textColor);
            painter->drawPolygon(QPolygon({tip + QPoint(-4, -4), tip, tip + QPoint(-4, 4)}));
        }
        painter->restore();
    }
};

}  // namespace

SkinPopupMenu::SkinPopupMenu(QWidget* parent)
    : QMenu(parent)
{
    auto* style = new MenuStyle;
    style->setParent(this);
    setStyle(style);
    setFont(QApplication::font("QMenu"));
}

QColor SkinPopupMenu::colorFromNumber(int number)
{
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

void SkinPopupMenu::setItemEnabled(int position, bool enabled)
{
    const QList<QAction*> entries = actions();
    if (position >= 0 && position < entries.size())
        entries.at(position)->setEnabled(enabled);
}

}  // namespace cm::ui
