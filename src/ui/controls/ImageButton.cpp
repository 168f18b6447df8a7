/*
 * Makes a caption-less button from three SVG faces (normal, mouse over, pressed) and draws
 * whichever one fits its state. Each face is loaded through Picture on first paint and kept. The
 * size comes from the first face with a known size. The hover flag is set by the enter and leave
 * events, while the pressed state comes from QAbstractButton::isDown.
 */
#include "ui/controls/ImageButton.h"

#include <QPainter>

#include "ui/controls/Pictures.h"

namespace cm::ui {

ImageButton::ImageButton(const QString& normal, const QString& mouseOver, const QString& pressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_faces{normal, mouseOver, pressed}
{
    setFocusPolicy(Qt::NoFocus);
    // Without a normal face, the first face there is still gives the button a size to click.
    for (const QString& face : m_faces) {
        if (const QSize size = PictureSize(face); !size.isEmpty()) {
            m_size = size;
            break;
        }
    }
    setFixedSize(sizeHint());
}

const QPixmap& ImageButton::picture(Face face) const
{
    std::optional<QPixmap>& slot = m_pictures[static_cast<std::size_t>(face)];
    // Only a face that has been painted is ever loaded; the slot keeps the result even when it is
    // null.
    if (!slot)
        slot = Picture(m_faces[static_cast<std::size_t>(face)]);
    return *slot;
}

ImageButton::Face ImageButton::currentFace() const
{
    if (isDown())
        return Face::Pressed;
    return m_hovered ? Face::MouseOver : Face::Normal;
}

QSize ImageButton::sizeHint() const
{
    // When no face had a size, the button becomes 0×0.
    return m_size.isValid() ? m_size : QSize(0, 0);
}

void ImageButton::paintEvent(QPaintEvent*)
{
    const QPixmap& face = picture(currentFace());
    // A missing face leaves the button unpainted.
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
        // For example, faces "main/close" and state "over" give ":/images/main/close-over.svg".
        return QStringLiteral(":/images/%1-%2.svg").arg(QLatin1String(faces), QLatin1String(state));
    };
    auto* button = new ImageButton(face("normal"), face("over"), face("down"), parent);
    button->setObjectName(QLatin1String(objectName));
    button->move(place);
    return button;
}

}  // namespace cm::ui
