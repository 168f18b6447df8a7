// The skinned controls: picture buttons, shaped windows, the check box and the pop-up menu.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QDirIterator>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/controls/ImageButton.h"
#include "ui/controls/Pictures.h"
#include "ui/controls/RunPicture.h"
#include "ui/controls/ShapedWindow.h"
#include "ui/controls/SkinCheckBox.h"
#include "ui/controls/SkinPopupMenu.h"

namespace cm::ui {
namespace {

using namespace Qt::StringLiterals;

// Opaque ARGB colours. Fuchsia is the colour the shaped-window tests expect to be cut away; the
// others fill button faces and inner rectangles.
constexpr QRgb Fuchsia = 0xFFFF00FF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF00FF00;
constexpr QRgb Blue = 0xFF0000FF;

/// SVG pictures written for the test, so nothing depends on the artist's resources.
class Pictures {
public:
    /// A picture of `size` filled with `fill`, with an optional inner rectangle in `innerFill`.
    QString write(const QString& name, QSize size, QRgb fill, QRect inner = {}, QRgb innerFill = 0) const
    {
        // Each arg call replaces every occurrence of the lowest remaining marker, so both %1 and
        // both %2 take the size. QColor::name gives "#rrggbb" and drops the alpha, so every fill
        // is written as opaque.
        QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                      "<rect width=\"%1\" height=\"%2\" fill=\"%3\"/>"_s.arg(size.width())
                          .arg(size.height())
                          .arg(QColor(fill).name());
        // A default QRect has zero size and is invalid, so without an inner rectangle only the
        // full-size fill is written.
        if (inner.isValid()) {
            svg += u"<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>"_s.arg(inner.x())
                       .arg(inner.y())
                       .arg(inner.width())
                       .arg(inner.height())
                       .arg(QColor(innerFill).name());
        }
        svg += u"</svg>"_s;
        return writeBytes(name, svg.toUtf8());
    }

    // A failed open is recorded as a test failure, but the path is still returned and the test
    // goes on.
    QString writeBytes(const QString& name, const QByteArray& bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A path inside the temporary folder that is never written, for tests of faces and pictures
    // that cannot be loaded.
    QString missing() const { return m_dir.filePath(u"missing.svg"_s); }

private:
    // The folder and its files are removed when the Pictures object is destroyed, so each test
    // keeps its Pictures alive for as long as it uses the paths.
    QTemporaryDir m_dir;
};

/// What a widget paints by itself, on a transparent ground.
QImage Painted(QWidget& widget)
{
    // The transparent fill means a pixel the widget leaves unpainted reads as 0, which the tests
    // compare with 0u. Passing only DrawChildren leaves out DrawWindowBackground, so the widget's
    // own background is not drawn.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void SendEnter(QWidget& widget)
{
    // Sent straight to the widget instead of moving the real pointer, so the hover state changes
    // the same way on any display. The centre serves as both the local and the window position.
    const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter(inside, inside, widget.mapToGlobal(inside));
    QApplication::sendEvent(&widget, &enter);
}

void SendLeave(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// ---- ImageButton --------------------------------------------------------------------------------

TEST(ImageButtonTest, TakesTheSizeOfItsNormalFaceAsFixedSize)
{
    // The over and pressed faces are a different size (30x10) from the normal face, to show that
    // only the normal face sets the size.
    Pictures pictures;
    ImageButton button(pictures.write(u"n.svg"_s, {40, 24}, Red), pictures.write(u"o.svg"_s, {30, 10}, Green),
                       pictures.write(u"p.svg"_s, {30, 10}, Blue));
    EXPECT_EQ(button.size(), QSize(40, 24));
    EXPECT_EQ(button.minimumSize(), QSize(40, 24));
    EXPECT_EQ(button.maximumSize(), QSize(40, 24));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST(ImageButtonTest, FaceFollowsMouseOverAndPressWithPressWinning)
{
    Pictures pictures;
    ImageButton button(pictures.write(u"n.svg"_s, {40, 24}, Red), pictures.write(u"o.svg"_s, {40, 24}, Green),
                       pictures.write(u"p.svg"_s, {40, 24}, Blue));
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    using Face = ImageButton::Face;
    // One step of the walk: an action, then the face and the colour of the centre pixel it should
    // leave.
    struct Step {
        const char* what;
        std::function<void()> act;
        Face face;
        QRgb color;
    };
    // Each step starts from the state the previous step left. A press shows the pressed face with
    // or without hover, entering while pressed keeps it, and a release always returns to the over
    // face.
    const std::vector<Step> steps = {
        {"at rest", [] {}, Face::Normal, Red},
        {"mouse enters", [&] { SendEnter(button); }, Face::MouseOver, Green},
        {"pressed while over", [&] { QTest::mousePress(&button, Qt::LeftButton); }, Face::Pressed, Blue},
        {"released over", [&] { QTest::mouseRelease(&button, Qt::LeftButton); }, Face::MouseOver, Green},
        {"mouse leaves", [&] { SendLeave(button); }, Face::Normal, Red},
        {"pressed without over", [&] { QTest::mousePress(&button, Qt::LeftButton); }, Face::Pressed, Blue},
        {"mouse enters while pressed", [&] { SendEnter(button); }, Face::Pressed, Blue},
        {"released", [&] { QTest::mouseRelease(&button, Qt::LeftButton); }, Face::MouseOver, Green},
        {"mouse leaves again", [&] { SendLeave(button); }, Face::Normal, Red},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(button.currentFace(), step.face);
        // (20, 12) is the centre of the 40x24 faces.
        EXPECT_EQ(Painted(button).pixel(20, 12), step.color);
    }
    // Both presses are released inside the button, so each press-release pair gives one click.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(ImageButtonTest, OneClickEmitsClickedOnce)
{
    Pictures pictures;
    const QString face = pictures.write(u"n.svg"_s, {20, 20}, Red);
    // One picture serves as all three faces, so only the count of clicks is being checked.
    ImageButton button(face, face, face);
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ImageButtonTest, MissingOrBrokenFacesDrawNothingAndKeepASize)
{
    Pictures pictures;
    const QString normal = pictures.write(u"n.svg"_s, {40, 24}, Red);
    const QString over = pictures.write(u"o.svg"_s, {32, 16}, Green);
    const QString broken = pictures.writeBytes(u"broken.svg"_s, "<svg this is not");
    const QString missing = pictures.missing();
    struct Case {
        const char* name;
        QString normal, over, pressed;
        QSize size;
    };
    // With normal missing, the 32x16 over face gives the size. With every face missing, the button
    // is 0x0 and the paint checks are skipped.
    const std::vector<Case> cases = {
        {"over and pressed missing", normal, missing, missing, {40, 24}},
        {"over and pressed broken", normal, broken, broken, {40, 24}},
        {"normal missing: the next face gives the size", missing, over, missing, {32, 16}},
        {"all missing", missing, missing, missing, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageButton button(c.normal, c.over, c.pressed);
        button.show();
        EXPECT_EQ(button.size(), c.size);
        // QSize(0, 0) counts as empty, so only the "all missing" case skips the pixel checks.
        if (c.size.isEmpty())
            continue;
        const QPoint centre(c.size.width() / 2, c.size.height() / 2);
        // A face that is missing or broken is expected to paint nothing, so the centre keeps the
        // transparent ground of Painted.
        const bool normalThere = c.normal == normal;
        EXPECT_EQ(Painted(button).pixel(centre), normalThere ? Red : 0u);
        SendEnter(button);
        const bool overThere = c.over == over;
        EXPECT_EQ(Painted(button).pixel(centre), overThere ? Green : 0u);
        QTest::mousePress(&button, Qt::LeftButton, {}, centre);
        // The pressed face is missing or broken in every case, so a press always leaves the centre
        // transparent.
        EXPECT_EQ(Painted(button).pixel(centre), 0u);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
    }
}

// ---- ShapedWindow -------------------------------------------------------------------------------

/// A picture drawn in characters: '#' fuchsia, 'h' half-transparent fuchsia, '.' black,
/// 'n' #FE00FF, 'g' #FF01FF, 'b' #FF00FE.
QImage Picture(const std::vector<std::string>& rows, QImage::Format format)
{
    // The width comes from the first row, so every row must be at least as long as the first. With
    // no rows, the picture is 0x0.
    const int width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    // The picture is always built in ARGB32 and converted at the end, so the same characters give
    // the same colours in every format asked for.
    QImage image(width, static_cast<int>(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            switch (rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) {
            case '#':
                image.setPixel(x, y, Fuchsia);
                break;
            case 'h':
                // Fuchsia at alpha 128: the shape tests expect it to be cut away like '#', both
                // plain and premultiplied.
                image.setPixel(x, y, qRgba(255, 0, 255, 128));
                break;
            case 'n':
                // Each of 'n', 'g' and 'b' is one step away from fuchsia in one channel, so these
                // pixels check that only an exact match is cut away.
                image.setPixel(x, y, qRgb(0xFE, 0, 0xFF));
                break;
            case 'g':
                image.setPixel(x, y, qRgb(0xFF, 1, 0xFF));
                break;
            case 'b':
                image.setPixel(x, y, qRgb(0xFF, 0, 0xFE));
                break;
            default:
                image.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    // Converting to RGB32 drops alpha, which turns 'h' into plain opaque fuchsia.
    return image.convertToFormat(format);
}

/// The expected shape, one pixel at a time.
QRegion PixelByPixel(const std::vector<std::string>& rows)
{
    // One 1x1 rectangle for each pixel other than '#' or 'h': the slowest but most plain way to
    // build the expected shape.
    QRegion region;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] != '#' && rows[y][x] != 'h')
                region += QRect(static_cast<int>(x), static_cast<int>(y), 1, 1);
        }
    }
    return region;
}

TEST(ShapedWindowTest, OpaqueRegionIsEveryPixelThatIsNotExactlyFuchsia)
{
    // The cases include rows whose holes and runs differ from row to row, a single column, and an
    // empty picture, whose expected region is empty.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"fuchsia border, near-fuchsia stays",
         {"######",  //
          "#....#",  //
          "#.ngb#",  //
          "#....#",  //
          "######"}},
        {"holes and rows of different runs",
         {"#..#..",  //
          "#..#..",  //
          "..##.#",  //
          "h....#",  //
          "......",  //
          "......"}},
        {"all fuchsia", {"###", "###"}},
        {"no fuchsia", {"...", "...", "..."}},
        {"one column", {"#", ".", ".", "#"}},
        {"empty picture", {}},
    };
    for (const auto& [name, rows] : cases) {
        // Premultiplying changes the stored channels of 'h', so both formats are run to check that
        // 'h' is still treated as fuchsia.
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
            SCOPED_TRACE(std::string(name) + (format == QImage::Format_ARGB32 ? " plain" : " premultiplied"));
            // An empty symmetric difference means the two regions cover the same pixels, however
            // their rectangles are split.
            const QRegion region = ShapedWindow::opaqueRegion(Picture(rows, format));
            // QRegion's == compares rectangle lists; the same area may be split differently.
            EXPECT_TRUE((region ^ PixelByPixel(rows)).isEmpty());
            EXPECT_EQ(region.boundingRect(), PixelByPixel(rows).boundingRect());
            // The same shape from the picture's runs, as a window cuts it.
            const QRegion fromRuns = ShapedWindow::opaqueRegion(RunPicture::fromImage(Picture(rows, format)));
            EXPECT_TRUE((fromRuns ^ PixelByPixel(rows)).isEmpty());
        }
    }
    // Without alpha the half-transparent pixel is plain fuchsia too.
    EXPECT_TRUE((ShapedWindow::opaqueRegion(Picture({"h.", ".#"}, QImage::Format_RGB32))
                 ^ (QRegion(1, 0, 1, 1) + QRegion(0, 1, 1, 1)))
                    .isEmpty());
}

// ---- RunPicture ---------------------------------------------------------------------------------

// Flat areas, edges, a gradient (a run per pixel) and a half-transparent corner: what window
// backgrounds are made of.
QImage BackgroundLike(QSize size, unsigned seed)
{
    // Premultiplied on a transparent ground, so the antialiased corners and the semi-transparent
    // blobs give pixels with partial alpha.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x26, 0x36, 0x46));
    painter.setPen(Qt::NoPen);
    // Moving the rectangle half a pixel in makes its edges fall between pixels, so antialiasing
    // gives soft edges.
    painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), 7, 7);
    // The gradient runs along x, so nearly every pixel in a row has its own colour and run.
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(10, 20, 30));
    gradient.setColorAt(1, QColor(200, 120, 40, 160));
    painter.fillRect(QRect(2, 2, size.width() - 4, std::min(size.height() - 4, 6)), gradient);
    // A fixed seed makes each picture the same on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    for (int i = 0; i < 6; ++i) {
        // The modulo keeps the centres inside the picture. Every size used is at least 1 wide and
        // 1 high, so it never divides by zero.
        const int x = int(random() % unsigned(size.width())), y = int(random() % unsigned(size.height()));
        // Setting the top bit keeps every blob's alpha at 128 or more.
        painter.setBrush(QColor::fromRgba(random() | 0x80000000u));
        // Radii from 1 to 9 pixels.
        painter.drawEllipse(QPoint(x, y), 1 + int(random() % 9), 1 + int(random() % 9));
    }
    painter.end();
    return image;
}

TEST(RunPictureTest, KeepsEveryPixelThroughItsBytes)
{
    // The sizes include a single pixel, a single column, a single row and a wide picture.
    const std::vector<QSize> sizes = {{1, 1}, {1, 40}, {40, 1}, {33, 70}, {672, 80}};
    for (const QSize size : sizes) {
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const QImage image = BackgroundLike(size, seed);
            const RunPicture runs = RunPicture::fromImage(image);
            EXPECT_EQ(runs.size(), size);
            EXPECT_EQ(runs.toImage(), image);
            // The bytes are read back twice: once copied and once in place.
            const QByteArray bytes = runs.toBytes();
            for (const bool inPlace : {false, true}) {
                const RunPicture read
                    = RunPicture::fromBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), inPlace);
                EXPECT_EQ(read.toImage(), image);
                // A copied read must point somewhere else, and an in-place read must point into
                // bytes.
                EXPECT_EQ(read.runData() == bytes.constData() + 16, inPlace);
            }
        }
    }
    // One colour: a run a row.
    QImage flat(50, 20, QImage::Format_ARGB32_Premultiplied);
    flat.fill(0xFF102030);
    // 50x20 in one colour gives one run a row: a 16-byte header, 21 row-start words (one per row
    // plus one), 20 pixel words and 20 two-byte ends, so 16 + 84 + 80 + 40 = 220 bytes. 40 bytes
    // of ends is already a multiple of 4, so no padding is added.
    EXPECT_EQ(RunPicture::fromImage(flat).toBytes().size(), 16 + 21 * 4 + 20 * 4 + 20 * 2);
    // A null image gives a null picture and no bytes to read.
    EXPECT_TRUE(RunPicture::fromImage(QImage()).isNull());
}

TEST(RunPictureTest, DrawsARegionAsTheWholePictureDrawnUnderTheSameClip)
{
    const QImage image = BackgroundLike({120, 90}, 7);
    const RunPicture runs = RunPicture::fromImage(image);
    // The regions cover a single pixel, one taller than a strip, one reaching past the picture,
    // several rectangles, a ring, and one wholly outside, which should draw nothing.
    const std::vector<std::pair<const char*, QRegion>> regions = {
        {"whole", QRegion(0, 0, 120, 90)},
        {"one pixel", QRegion(5, 5, 1, 1)},
        {"taller than a strip, in the middle of rows", QRegion(13, 3, 57, 80)},
        {"reaching past the picture", QRegion(100, 70, 60, 60)},
        {"two rectangles, the wider second", QRegion(0, 0, 10, 50) + QRegion(20, 60, 100, 30)},
        {"a ring", QRegion(0, 0, 120, 90) - QRegion(10, 10, 100, 70)},
        {"outside", QRegion(130, 0, 10, 10)},
    };
    for (const auto& [name, region] : regions) {
        SCOPED_TRACE(name);
        // Over a ground that shows through the half-transparent pixels.
        QImage expected(130, 100, QImage::Format_ARGB32_Premultiplied);
        expected.fill(0xFF7F3F1F);
        // The copy starts from the same ground pixels. Painting on it detaches it from expected.
        QImage drawn = expected;
        QPainter whole(&expected);
        whole.setClipRegion(region);
        whole.drawImage(0, 0, image);
        whole.end();
        QPainter fromRuns(&drawn);
        fromRuns.setClipRegion(region);
        // runs.draw is given the region and also runs under the same clip, so it must match
        // drawImage of the whole picture clipped to that region.
        runs.draw(fromRuns, region);
        fromRuns.end();
        EXPECT_EQ(drawn, expected);
    }
}

TEST(RunPictureTest, DamagedBytesAreNoPicture)
{
    // A 6x3 black picture with one white pixel at (2, 1) gives five runs: one for each outer row
    // and three for the middle row (black, white, black), so row starts 0, 1, 4, 5.
    QImage image(6, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    image.setPixel(2, 1, 0xFFFFFFFF);
    const QByteArray good = RunPicture::fromImage(image).toBytes();
    // Words: header 0-3, row starts 4-7 (0, 1, 4, 5), pixels 8-12, then the ends as 16 bits.
    const auto word = [](QByteArray bytes, int index, std::uint32_t value) {
        std::memcpy(bytes.data() + index * 4, &value, 4);
        return bytes;
    };
    const auto end = [](QByteArray bytes, int run, std::uint16_t value) {
        // The ends start after the 13 words: 4 of header, 4 row starts and 5 pixels.
        std::memcpy(bytes.data() + 13 * 4 + run * 2, &value, 2);
        return bytes;
    };
    // 13 words (52 bytes) plus 5 ends of 2 bytes plus 2 bytes of padding to a 4-byte boundary
    // gives 64.
    ASSERT_EQ(good.size(), 13 * 4 + 5 * 2 + 2);
    // The intact bytes must read, so each failure below comes from the one change in its case.
    ASSERT_FALSE(RunPicture::fromBytes(reinterpret_cast<const uchar*>(good.constData()), good.size()).isNull());
    // Judging by the word helpers, header word 1 is the width, word 2 the row count and word 3 the
    // run count. 70000 cannot be held in a 16-bit end. "one byte more" and "without the padding"
    // show the length must match exactly.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"header only", good.left(16)},
        {"cut short", good.chopped(4)},
        {"without the padding", good.chopped(2)},
        {"one byte more", good + '\0'},
        {"another magic", word(good, 0, 0x58504D43u)},
        {"no width", word(good, 1, 0)},
        {"too wide for its ends", word(good, 1, 70000)},
        {"more rows than runs", word(good, 2, 9)},
        {"a run count that does not fit the bytes", word(good, 3, 6)},
        {"rows not starting at the first run", word(good, 4, 1)},
        {"a row without runs", word(good, 5, 0)},
        {"rows going back", word(good, 6, 0)},
        {"a row ending short of the width", end(good, 0, 5)},
        {"runs ending out of order", end(good, 2, 1)},
        {"a run past the width", end(good, 3, 7)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RunPicture::fromBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()).isNull());
    }
}

// The background is fuchsia with a red 10x10 inner rectangle at (10, 5).
TEST(ShapedWindowTest, RenderSvgKeepsFuchsiaExactAndHonoursTheSize)
{
    Pictures pictures;
    const QString path = pictures.write(u"bg.svg"_s, {30, 20}, Fuchsia, {10, 5, 10, 10}, Red);

    const QImage own = ShapedWindow::renderSvg(path).toImage();
    EXPECT_EQ(own.size(), QSize(30, 20));
    // The corners must be exactly fuchsia after rendering, or the window shape would keep them.
    EXPECT_EQ(own.pixel(0, 0), Fuchsia);
    EXPECT_EQ(own.pixel(29, 19), Fuchsia);
    EXPECT_EQ(own.pixel(15, 10), Red);

    // At double size the red rectangle covers (20, 10) to (39, 29), so (30, 20) falls inside it.
    const QImage scaled = ShapedWindow::renderSvg(path, {60, 40}).toImage();
    EXPECT_EQ(scaled.size(), QSize(60, 40));
    EXPECT_EQ(scaled.pixel(0, 0), Fuchsia);
    EXPECT_EQ(scaled.pixel(30, 20), Red);

    // A picture that cannot be read gives a null result, not an empty image of some size.
    EXPECT_TRUE(ShapedWindow::renderSvg(pictures.missing()).isNull());
}

TEST(PicturesTest, EveryBuiltInPictureShowsTheBuildsPixelsExactlyAsItsSvgRenders)
{
    // The build renders the pictures ahead; a stale, cut or mis-ordered rendering would show
    // other pixels than the SVG the program was built from.
    int checked = 0;
    QStringList inPlace;
    // Walks every SVG under :/images, including subfolders.
    QDirIterator it(u":/images"_s, {u"*.svg"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString resource = it.next();
        QSvgRenderer renderer(resource);
        // The reference drawing: the SVG rendered at its own size on a transparent premultiplied
        // image.
        QImage expected(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        renderer.render(&painter);
        painter.end();

        EXPECT_EQ(PictureSize(resource), expected.size()) << resource.toStdString();
        const QImage shown = cm::ui::Picture(resource).toImage();
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected) << resource.toStdString();
        // The build's pixels, not an SVG drawn at run time: window backgrounds as runs, the rest
        // as pixels.
        const QString rendered = QString(resource).replace(u":/images/"_s, u":/rendered/"_s).chopped(4);
        const QResource pixels(rendered + u".argb"_s), runs(rendered + u".runs"_s);
        // Exactly one of the two renderings must exist for each SVG.
        EXPECT_NE(pixels.isValid(), runs.isValid()) << resource.toStdString();
        // Only files named background.svg are expected to be stored as runs.
        EXPECT_EQ(runs.isValid(), resource.endsWith(u"/background.svg"_s)) << resource.toStdString();
        if (runs.isValid()) {
            const RunPicture background = BackgroundPicture(resource);
            EXPECT_EQ(background.toImage(), expected) << resource.toStdString();
            // Read where they lie in the program, where 32-bit words can be read there.
            if (reinterpret_cast<std::uintptr_t>(runs.data()) % 4 == 0) {
                EXPECT_EQ(background.runData(), runs.data() + 16) << resource.toStdString();
                inPlace << resource;
            }
        }
        // Made once and shared.
        EXPECT_EQ(cm::ui::Picture(resource).toImage().constBits(), shown.constBits()) << resource.toStdString();
        ++checked;
    }
    // Guards against an empty or wrongly named resource folder, which would otherwise let the loop
    // pass without checking anything.
    EXPECT_GT(checked, 10);
    // The window icon at the sizes task bars show: drawn at each size by the build.
    const QIcon icon = cm::ui::PictureIcon(u":/images/icons/app.svg"_s);
    QSvgRenderer appRenderer(u":/images/icons/app.svg"_s);
    // With no bounds given, the renderer draws to the whole painter device, so each expected icon
    // image is the SVG scaled to that side.
    for (const int side : {16, 24, 32, 48, 64}) {
        QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        appRenderer.render(&painter);
        painter.end();
        EXPECT_EQ(icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected)
            << side;
    }
    // Exactly the five sides above, and no others.
    EXPECT_EQ(icon.availableSizes().size(), 5);
    // The windows on screen at start-up show their backgrounds without a copy.
    EXPECT_TRUE(inPlace.contains(u":/images/main/background.svg"_s));
    EXPECT_TRUE(inPlace.contains(u":/images/password/background.svg"_s));
    // These checks expect none.svg to give a null picture and an empty size.
    EXPECT_TRUE(cm::ui::Picture(u":/images/none.svg"_s).isNull());
    EXPECT_TRUE(PictureSize(u":/images/none.svg"_s).isEmpty());
}

TEST(ShapedWindowTest, WindowTakesPictureSizeShapeAndScreenCentre)
{
    Pictures pictures;
    // Fuchsia all round a grey body.
    const QString background = pictures.write(u"bg.svg"_s, {100, 80}, Fuchsia, {10, 10, 80, 60}, 0xFF808080);
    ShapedWindow window(background, nullptr, Qt::WindowStaysOnTopHint);

    EXPECT_EQ(window.size(), QSize(100, 80));
    // Equal minimum and maximum sizes make the window fixed-size.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    EXPECT_TRUE(window.mask().isEmpty()) << "the picture is drawn at the first showing, not before";
    window.show();
    const QRegion mask = window.mask();
    // (0, 0) and (9, 9) lie in the fuchsia margin, (10, 10) is the body's first pixel, and (99,
    // 79) is the far corner, which is fuchsia again.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(9, 9)));
    EXPECT_FALSE(mask.contains(QPoint(99, 79)));
    EXPECT_TRUE(mask.contains(QPoint(10, 10)));
    EXPECT_TRUE(mask.contains(QPoint(50, 40)));
    EXPECT_EQ(mask.boundingRect(), QRect(10, 10, 80, 60));

    // Centring may be off by a rounding pixel, so the centres may differ by at most 1 in Manhattan
    // length.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window.geometry().center() - available.center()).manhattanLength(), 1);
}

// Window managers end a system move on the left button's release only: a move begun by another
// button would keep the window stuck to the pointer.
TEST(ShapedWindowTest, OnlyTheLeftButtonOnThePictureMovesAndPressesOnChildrenDoNot)
{
    Pictures pictures;
    const QString background = pictures.write(u"bg.svg"_s, {100, 80}, 0xFF808080);
    const QString face = pictures.write(u"face.svg"_s, {20, 20}, Red);
    ShapedWindow window(background);
    // The label covers (60, 10) to (89, 29) and the button (10, 50) to (29, 69), so the window
    // press at (40, 30) lands on neither.
    auto* label = new QLabel(u"caption"_s, &window);
    label->setGeometry(60, 10, 30, 20);
    auto* button = new ImageButton(face, face, face, &window);
    button->move(10, 50);
    window.show();
    // Presses need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* name;
        QWidget* target;
        Qt::MouseButton mouseButton;
        int presses;
    };
    const std::vector<Case> cases = {
        {"left on the picture", &window, Qt::LeftButton, 1},
        {"right on the picture", &window, Qt::RightButton, 0},
        {"middle on the picture", &window, Qt::MiddleButton, 0},
        {"left on a label (the press comes up to the window)", label, Qt::LeftButton, 0},
        {"right on a label", label, Qt::RightButton, 0},
        {"left on a button", button, Qt::LeftButton, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case, so each count holds that case's presses alone.
        QSignalSpy pressed(&window, &ShapedWindow::backgroundPressed);
        // Child targets are pressed at their own centres, in their own coordinates.
        const QPoint at = c.target == &window ? QPoint(40, 30) : c.target->rect().center();
        QTest::mousePress(c.target, c.mouseButton, {}, at);
        QTest::mouseRelease(c.target, c.mouseButton, {}, at);
        EXPECT_EQ(pressed.count(), c.presses);
    }
}

// ---- SkinCheckBox -------------------------------------------------------------------------------

TEST(SkinCheckBoxTest, TogglesByKeyAndByClickAnywhereOnIt)
{
    QWidget window;
    // A line edit in front of the box lets Tab show that the box takes keyboard focus.
    auto* before = new QLineEdit(&window);
    auto* box = new SkinCheckBox(QSize(249, 19), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(box);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(box->size(), QSize(249, 19));
    // The box has no text of its own, so a click on the right of it can only toggle if the whole
    // box is clickable.
    EXPECT_TRUE(box->text().isEmpty());

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(box->hasFocus());

    struct Input {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Input> inputs = {
        {"space", [&] { QTest::keyClick(box, Qt::Key_Space); }},
        {"click on the indicator", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center()); }},
        {"click on the caption area", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(200, 9)); }},
    };
    // Each input toggles twice, so the next input starts unchecked, as the ASSERT requires.
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        ASSERT_FALSE(box->isChecked());
        input.act();
        EXPECT_TRUE(box->isChecked());
        input.act();
        EXPECT_FALSE(box->isChecked());
    }
}

TEST(SkinCheckBoxTest, DrawsOnlyItsIndicatorAtTheLeftCentre)
{
    SkinCheckBox box(QSize(249, 19));
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        box.setChecked(checked);
        const QImage image = Painted(box);
        const QRect indicator = box.indicatorRect();
        EXPECT_EQ(indicator.left(), 0);
        // The vertical centre of a 19-pixel box is 9. A difference of one pixel either way is
        // allowed for rounding.
        EXPECT_LE(std::abs(indicator.center().y() - 9), 1);

        bool indicatorDrawn = false;
        bool outsideClear = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool opaque = qAlpha(image.pixel(x, y)) != 0;
                // Pixels up to 2 outside the indicator count as part of it, leaving room for
                // antialiased edges. Every other pixel must stay fully transparent.
                if (indicator.adjusted(-2, -2, 2, 2).contains(x, y))
                    indicatorDrawn |= opaque;
                else
                    outsideClear &= !opaque;
            }
        }
        EXPECT_TRUE(indicatorDrawn);
        EXPECT_TRUE(outsideClear) << "the background must stay transparent";
    }
}

// ---- SkinPopupMenu ------------------------------------------------------------------------------

TEST(SkinPopupMenuTest, ColorFromNumberReadsRedFromTheLowByte)
{
    // The number is read as 0xBBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
    const std::vector<std::pair<int, QColor>> cases = {
        {SkinPopupMenu::SideBarColor, QColor(0xD6, 0xD3, 0xCE)},
        {SkinPopupMenu::SeparatorColor, QColor(0x84, 0x82, 0x84)},
        {SkinPopupMenu::SelectedColor, QColor(0x44, 0x4A, 0xA0)},
        {0x0000FF, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0, QColor(0, 0, 0)},
        {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const auto& [number, color] : cases)
        EXPECT_EQ(SkinPopupMenu::colorFromNumber(number), color) << number;
}

/// The tray menu's entries: SW, separator, EA, DA, separator, CS.
class TrayMenu {
public:
    // Six entries, with separators at positions 1 and 4. setItemEnabled counts positions over all
    // six, separators included.
    TrayMenu()
    {
        items.push_back(menu.addAction(u"Show window"_s));
        items.push_back(menu.addSeparator());
        items.push_back(menu.addAction(u"Encrypt all"_s));
        items.push_back(menu.addAction(u"Decrypt all"_s));
        items.push_back(menu.addSeparator());
        items.push_back(menu.addAction(u"Close"_s));
    }
    SkinPopupMenu menu;
    std::vector<QAction*> items;
};

TEST(SkinPopupMenuTest, ItemsAre21AndSeparators5PixelsHighWithOrWithoutAStyleSheet)
{
    // An application style sheet with no rules for menus: the menu's metrics must not change
    // because some sheet is set.
    const QString someSkin = u"QLineEdit { border: 1px solid red; } QToolTip { color: red; }"_s;
    for (const QString& sheet : {QString(), someSkin}) {
        SCOPED_TRACE(sheet.toStdString());
        qApp->setStyleSheet(sheet);
        TrayMenu tray;
        // Polishing applies the style sheet before the geometry is read.
        tray.menu.ensurePolished();
        int expectedTop = -1;
        for (QAction* item : tray.items) {
            const QRect geometry = tray.menu.actionGeometry(item);
            EXPECT_EQ(geometry.height(), item->isSeparator() ? 5 : 21) << item->text().toStdString();
            // From the second entry on, each must start on the row just below the previous one's
            // bottom, with no gaps.
            if (expectedTop >= 0) {
                EXPECT_EQ(geometry.top(), expectedTop);
            }
            expectedTop = geometry.bottom() + 1;
        }
        // 4 items of 21 plus 2 separators of 5 plus 2 pixels: 84 + 10 + 2 = 96.
        EXPECT_EQ(tray.menu.sizeHint().height(), 4 * 21 + 2 * 5 + 2);
    }
    // Clears the application sheet so later tests start without it.
    qApp->setStyleSheet({});
}

TEST(SkinPopupMenuTest, SetItemEnabledCountsSeparatorsAndIgnoresOtherPositions)
{
    struct Case {
        int position;
        std::vector<bool> enabled;
    };
    // Position 3 is "Decrypt all" because the separator at 1 is counted. Positions -1 and 6 lie
    // outside the six entries and change nothing.
    const std::vector<Case> cases = {
        {0, {false, true, true, true, true, true}}, {3, {true, true, true, false, true, true}},
        {5, {true, true, true, true, true, false}}, {-1, {true, true, true, true, true, true}},
        {6, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        TrayMenu tray;
        tray.menu.setItemEnabled(c.position, false);
        for (size_t i = 0; i < tray.items.size(); ++i)
            EXPECT_EQ(tray.items[i]->isEnabled(), c.enabled[i]) << "entry " << i;
        // Enabling the same position again must leave every entry enabled.
        tray.menu.setItemEnabled(c.position, true);
        for (QAction* item : tray.items)
            EXPECT_TRUE(item->isEnabled());
    }
}

TEST(SkinPopupMenuTest, PaintsBorderSideBarSeparatorAndHighlight)
{
    TrayMenu tray;
    // The menu is never shown, so it is sized by hand before grab paints it.
    tray.menu.resize(tray.menu.sizeHint());
    // Highlights "Encrypt all" at position 2, so it can be compared with "Decrypt all" below it.
    tray.menu.setActiveAction(tray.items[2]);
    const QImage image = tray.menu.grab().toImage();
    // Three pixels in from the right edge: inside the black border and to the right of any text.
    const int right = image.width() - 3;  // beyond any text
    auto rowY = [&](size_t entry) { return tray.menu.actionGeometry(tray.items[entry]).center().y(); };
    const QRgb sideBar = SkinPopupMenu::colorFromNumber(SkinPopupMenu::SideBarColor).rgb();
    const QRgb separator = SkinPopupMenu::colorFromNumber(SkinPopupMenu::SeparatorColor).rgb();
    const QRgb selected = SkinPopupMenu::colorFromNumber(SkinPopupMenu::SelectedColor).rgb();
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);

    struct Probe {
        const char* what;
        QPoint at;
        QRgb color;
    };
    const std::vector<Probe> probes = {
        {"border top left", {0, 0}, black},
        {"border bottom right", {image.width() - 1, image.height() - 1}, black},
        {"side bar of an item", {5, rowY(0)}, sideBar},
        {"side bar of a separator", {5, rowY(1)}, sideBar},
        {"item background", {right, rowY(0)}, white},
        {"separator line", {SkinPopupMenu::SideBarWidth + 12, rowY(1)}, separator},
        {"highlighted item", {right, rowY(2)}, selected},
        {"highlighted item over the side bar", {5, rowY(2)}, selected},
        {"item below the highlight", {right, rowY(3)}, white},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.pixel(probe.at) & 0xFFFFFF, probe.color & 0xFFFFFF) << probe.what;
}

}  // namespace
}  // namespace cm::ui
