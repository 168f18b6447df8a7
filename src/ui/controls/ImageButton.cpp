#include "ui/controls/ImageButton.h"

#include <QPainter>

#include "ui/controls/ShapedWindow.h"

namespace cm::ui {

ImageButton::ImageButton(const QString& normal, const QString& mouseOver, const QString& pressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_normal(ShapedWindow::renderSvg(normal))
    , m_mouseOver(ShapedWindow::renderSvg(mouseOver))
    , m_pressed(ShapedWindow::renderSvg(pressed))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

ImageButton::Face ImageButton::currentFace() const
{
    if (isDown())
        return Face::Pressed;
    return m_hovered ? Face::MouseOver : Face::Normal;
}

QSize ImageButton::sizeHint() const
{
    // Without a normal face, the first face there is still gives the button a size to click.
    for (const QPixmap* face : {&m_normal, &m_mouseOver, &m_pressed}) {
        if (!face->isNull())
            return face->size();
    }
    return {0, 0};
}

void ImageButton::paintEvent(QPaintEvent*)
{
    const QPixmap& face = currentFace() == Face::Pressed ? m_pressed
        : currentFace() == Face::MouseOver               ? m_mouseOver
                                                         : m_normal;
    if (face.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, face);
}

void ImageButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ImageButton* ImageButton::create(QWidget* parent, const char* objectName, const char* faces, QPoint place)
{
    const auto face = [faces](const char* state) {
        return QStringLiteral(":/images/%1-%2.svg").arg(QLatin1String(faces), QLatin1String(state));
    };
    auto* button = new ImageButton(face("normal"), face("over"), face("down"), parent);
    button->setObjectName(QLatin1String(objectName));
    button->move(place);
    return button;
}

}  // namespace cm::ui
