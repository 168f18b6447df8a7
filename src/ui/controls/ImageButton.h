#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace cm::ui {

/// A button drawn from three pictures of its own: normal, mouse over and pressed. It takes the
/// size of its pictures, has no caption and no focus frame, and shows its hint (tool tip) when
/// the mouse rests on it. A click closes no window by itself.
class ImageButton final : public QAbstractButton {
    Q_OBJECT

public:
    /// Resource paths of the three SVG faces; they are rendered at the picture's own size.
    ImageButton(const QString& normal, const QString& mouseOver, const QString& pressed, QWidget* parent = nullptr);

    /// A button from the faces ":/images/<faces>-normal.svg", "-over.svg" and "-down.svg", named
    /// and placed in its window.
    static ImageButton* create(QWidget* parent, const char* objectName, const char* faces, QPoint place);

    enum class Face { Normal, MouseOver, Pressed };
    /// The face the button shows now (for tests).
    Face currentFace() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_mouseOver;
    QPixmap m_pressed;
    bool m_hovered = false;
};

}  // namespace cm::ui
