#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui/controls/RunPicture.h"

namespace cm::ui {

/// A borderless window drawn from a background picture. Every fuchsia (255, 0, 255) pixel of the
/// picture is cut out of the window's shape; pressing the left mouse button on the picture (not
/// on a child control) starts the system's window move. The picture is drawn, and the shape cut,
/// when the window is first shown: windows made at start-up and never opened cost next to nothing.
class ShapedWindow : public QWidget {
    Q_OBJECT

public:
    /// `background` is the resource path of an SVG picture; the window takes its size.
    explicit ShapedWindow(const QString& background, QWidget* parent = nullptr, Qt::WindowFlags extraFlags = {});
    ~ShapedWindow() override;

    /// The region of non-fuchsia pixels of a picture.
    static QRegion opaqueRegion(const QImage& picture);
    static QRegion opaqueRegion(const RunPicture& picture);

    /// An SVG resource's picture at its own size (made once, see Picture), or rendered at `size`.
    static QPixmap renderSvg(const QString& resource, QSize size = {});

Q_SIGNALS:
    /// A left press on the background picture (the move has been asked of the system).
    void backgroundPressed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ensurePicture();

    QString m_backgroundResource;
    RunPicture m_background;  // from the first showing on
};

}  // namespace cm::ui
