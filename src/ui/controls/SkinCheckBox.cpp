#include "ui/controls/SkinCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/controls/ShapedWindow.h"

namespace cm::ui {

using namespace Qt::StringLiterals;

SkinCheckBox::SkinCheckBox(QWidget* parent)
    : QCheckBox(parent)
    , m_off(ShapedWindow::renderSvg(u":/images/controls/checkbox-off.svg"_s))
    , m_on(ShapedWindow::renderSvg(u":/images/controls/checkbox-on.svg"_s))
    , m_offOver(ShapedWindow::renderSvg(u":/images/controls/checkbox-off-over.svg"_s))
    , m_onOver(ShapedWindow::renderSvg(u":/images/controls/checkbox-on-over.svg"_s))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

SkinCheckBox::SkinCheckBox(QSize fixedSize, QWidget* parent)
    : SkinCheckBox(parent)
{
    setFixedSize(fixedSize);
}

QSize SkinCheckBox::indicatorSize() const
{
    if (!m_off.isNull())
        return m_off.size();
    QStyleOptionButton option;
    option.initFrom(this);
    return {style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this),
            style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this)};
}

QRect SkinCheckBox::indicatorRect() const
{
    const QSize size = indicatorSize();
    return {QPoint(0, (height() - size.height()) / 2), size};
}

void SkinCheckBox::paintEvent(QPaintEvent*)
{
    const bool on = isChecked();
    const QPixmap& plain = on ? m_on : m_off;
    const QPixmap& over = on ? m_onOver : m_offOver;
    const QPixmap& face = m_hovered && !over.isNull() ? over : plain;

    QStylePainter painter(this);
    const QRect indicator = indicatorRect();
    if (!face.isNull()) {
        painter.drawPixmap(indicator.topLeft(), face);
    } else {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = indicator;
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = indicator.adjusted(-1, -1, 1, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool SkinCheckBox::hitButton(const QPoint& pos) const
{
    // The caption is part of the window's picture, so a click on it counts too.
    return rect().contains(pos);
}

void SkinCheckBox::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QCheckBox::enterEvent(event);
}

void SkinCheckBox::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QCheckBox::leaveEvent(event);
}

}  // namespace cm::ui
