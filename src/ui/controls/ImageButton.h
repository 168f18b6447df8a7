#pragma once

#include <array>
#include <optional>

#include <QAbstractButton>
#include <QPixmap>

namespace cm::ui {

/// A button drawn from three pictures of its own: normal, mouse over and pressed. It takes the
/// size of its pictures, has no caption and no focus frame, and shows its hint (tool tip) when
/// the mouse rests on it. A click closes no window by itself. Each face is drawn the first time
/// it is shown: buttons of windows that never open, and faces never hovered, cost nothing.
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
    const QPixmap& picture(Face face) const;

    std::array<QString, 3> m_faces;  // by Face
    mutable std::array<std::optional<QPixmap>, 3> m_pictures;
    QSize m_size;
    bool m_hovered = false;
};

}  // namespace cm::ui
