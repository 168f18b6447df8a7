#pragma once

#include <QCheckBox>
#include <QPixmap>

namespace cm::ui {

/// A check box without a caption (the window's picture carries the text) on a transparent
/// background. Its indicator comes from the pictures under ":/images/controls/"; without them
/// the style draws it. The whole box takes clicks, Tab reaches it and Space toggles it.
class SkinCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    explicit SkinCheckBox(QWidget* parent = nullptr);
    /// `fixedSize` is the area the window gives the box (for instance 249 × 19).
    explicit SkinCheckBox(QSize fixedSize, QWidget* parent = nullptr);

    /// Where the indicator is drawn: at the left, vertically centred.
    QRect indicatorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSize indicatorSize() const;

    QPixmap m_off;
    QPixmap m_on;
    QPixmap m_offOver;
    QPixmap m_onOver;
    bool m_hovered = false;
};

}  // namespace cm::ui
