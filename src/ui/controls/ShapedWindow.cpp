#include "ui/controls/ShapedWindow.h"

#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QFile>
#include <QWindow>

#include "ui/controls/Pictures.h"

namespace cm::ui {

namespace {

constexpr QRgb Fuchsia = 0x00FF00FF;
constexpr QRgb RgbMask = 0x00FFFFFF;

}  // namespace

ShapedWindow::ShapedWindow(const QString& background, QWidget* parent, Qt::WindowFlags extraFlags)
    // Qt::Window keeps it a window of its own even when it has an owner.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extraFlags)
    , m_backgroundResource(background)
{
    if (const QSize size = PictureSize(background); !size.isEmpty())
        setFixedSize(size);
    else
        m_backgroundResource.clear();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

namespace {

// Rows with the same runs form one band; the result is then already in QRegion's own y-x
// banded form and needs no unions. `rowRuns(y, runs)` gives a row's [left, right) runs, in order.
template <typename RowRuns> QRegion bandedRegion(int height, RowRuns&& rowRuns)
{
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> bandRuns;  // of the open band
    std::vector<std::pair<int, int>> runs;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const auto& [left, right] : bandRuns)
            rects.emplace_back(left, bandTop, right - left, bottom - bandTop);
    };
    for (int y = 0; y < height; ++y) {
        runs.clear();
        rowRuns(y, runs);
        if (runs != bandRuns) {
            closeBand(y);
            bandRuns.swap(runs);
            bandTop = y;
        }
    }
    closeBand(height);

    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

bool isFuchsia(QRgb pixel, bool premultiplied)
{
    // A pixel's colour must not depend on its alpha.
    if (premultiplied && qAlpha(pixel) != 255)
        pixel = qUnpremultiply(pixel);
    return (pixel & RgbMask) == Fuchsia;
}

}  // namespace

QRegion ShapedWindow::opaqueRegion(const QImage& picture)
{
    // Premultiplied pixels are read where they lie, each unpremultiplied where it is not opaque.
    const QImage::Format format = picture.format();
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const QImage image = premultiplied || format == QImage::Format_ARGB32 || format == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    return bandedRegion(image.height(), [&](int y, std::vector<std::pair<int, int>>& runs) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
            while (x < width && isFuchsia(line[x], premultiplied))
                ++x;
            const int left = x;
            while (x < width && !isFuchsia(line[x], premultiplied))
                ++x;
            if (x > left)
                runs.emplace_back(left, x);
        }
    });
}

QRegion ShapedWindow::opaqueRegion(const RunPicture& picture)
{
    return bandedRegion(picture.size().height(), [&](int y, std::vector<std::pair<int, int>>& runs) {
        picture.forEachRun(y, [&](int start, int end, QRgb pixel) {
            if (isFuchsia(pixel, true))
                return;
            if (!runs.empty() && runs.back().second == start)
                runs.back().second = end;
            else
                runs.emplace_back(start, end);
        });
    });
}

QPixmap ShapedWindow::renderSvg(const QString& resource, QSize size)
{
    if (!size.isValid() || size == PictureSize(resource))
        return Picture(resource);
    if (size.isEmpty())
        return {};
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = ReadSvg(file, size);
    return QPixmap::fromImage(image);
}

ShapedWindow::~ShapedWindow() = default;

void ShapedWindow::ensurePicture()
{
    if (m_backgroundResource.isEmpty() || !m_background.isNull())
        return;
    m_background = BackgroundPicture(m_backgroundResource);
    setMask(opaqueRegion(m_background));
}

void ShapedWindow::showEvent(QShowEvent* event)
{
    ensurePicture();  // before the window maps, so that it appears in its shape
    QWidget::showEvent(event);
}

void ShapedWindow::paintEvent(QPaintEvent* event)
{
    ensurePicture();
    QPainter painter(this);
    m_background.draw(painter, event->region());
}

void ShapedWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses a child left unaccepted (a label, say) arrive here too; they are not on the picture.
    if (childAt(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Window managers end a system move on the left button's release only: a move begun by
    // another button would stick to the pointer after that button is let go.
    if (event->button() != Qt::LeftButton)
        return;
    if (QWindow* window = windowHandle())
        window->startSystemMove();  // false where the system cannot move windows; nothing to do then
    Q_EMIT backgroundPressed();
}

}  // namespace cm::ui
