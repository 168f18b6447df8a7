/*
 * Stores a picture as per-row runs of equal pixels and rebuilds its pixels on demand. fromImage
 * encodes an image into the byte layout and parses the result back through fromBytes, so every
 * picture passes the same consistency checks. fromBytes points the three spans either straight at
 * the caller's bytes or at a shared copy that every copy of the picture holds. draw and toImage
 * unpack through unpackRow, which fills one row segment from the runs that cover it.
 */
#include "ui/controls/RunPicture.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QRegion>

namespace cm::ui {

namespace {

constexpr std::uint32_t kMagic = 0x4C524D43u;  // "CMRL"
constexpr int kMaxSide = 8192;
constexpr int kStripRows = 32;  // unpacked at a time: 86 kB for the widest window

// Whole words, so that pictures compiled in one after another all stay aligned.
qsizetype paddedSize(qsizetype words, qsizetype runs)
{
    // Pixel and row-start words come first, then 16-bit ends, rounded up to a word. For example,
    // words 10 and runs 3 give 40 + 6 = 46 bytes, padded to 48.
    return (words * 4 + runs * 2 + 3) / 4 * 4;
}

}  // namespace

RunPicture RunPicture::fromImage(const QImage& image)
{
    // The side limit keeps every end column within 16 bits.
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide)
        return {};
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = pixels.width(), height = pixels.height();
    std::vector<std::uint32_t> rowStart{0}, pixel;
    std::vector<std::uint16_t> end;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        for (int x = 0; x < width;) {
            const std::uint32_t value = line[x];
            // A run grows while pixels repeat, and its end is exclusive. For example, the row A A
            // B gives pixel A ending at 2 and pixel B ending at 3.
            while (x < width && line[x] == value)
                ++x;
            pixel.push_back(value);
            end.push_back(static_cast<std::uint16_t>(x));
        }
        // Row starts are cumulative run counts, so row y's runs are [rowStart[y], rowStart[y +
        // 1]).
        rowStart.push_back(static_cast<std::uint32_t>(pixel.size()));
    }
    const std::uint32_t header[4] = {kMagic, std::uint32_t(width), std::uint32_t(height), std::uint32_t(pixel.size())};
    QByteArray bytes;
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(rowStart.data()), qsizetype(rowStart.size() * 4));
    bytes.append(reinterpret_cast<const char*>(pixel.data()), qsizetype(pixel.size() * 4));
    bytes.append(reinterpret_cast<const char*>(end.data()), qsizetype(end.size() * 2));
    // Everything before the ends is whole words, so only an odd run count leaves 2 spare bytes
    // here; that matches paddedSize.
    bytes.append(bytes.size() % 4, '\0');
    // The bytes are local, so fromBytes copies them (inPlace stays false).
    return fromBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

RunPicture RunPicture::fromBytes(const uchar* data, qsizetype size, bool inPlace)
{
    if (size < 16)
        return {};
    std::uint32_t header[4];
    std::memcpy(header, data, sizeof header);
    const std::uint32_t width = header[1], height = header[2], runs = header[3];
    // Each row has at least one run, hence runs ≥ height. At most one run per pixel gives runs ≤
    // width × height, which is at most 8192², well within 32 bits.
    if (header[0] != kMagic || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || runs < height
        || runs > width * height)
        return {};
    // This counts the header, the height + 1 row starts and one pixel word per run; the 16-bit
    // ends begin at word wordCount.
    const qsizetype wordCount = 4 + qsizetype(height) + 1 + runs;
    // Any size but the exact padded one is rejected, whether truncated or with trailing bytes.
    if (size != paddedSize(wordCount, runs))
        return {};

    RunPicture picture;
    const std::uint32_t* words = nullptr;
    // Unaligned or non-persistent bytes are copied into words, rounded up to a whole word.
    if (inPlace && reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint32_t) == 0) {
        words = reinterpret_cast<const std::uint32_t*>(data);
    } else {
        auto owned = std::make_shared<std::vector<std::uint32_t>>((size + 3) / 4);
        std::memcpy(owned->data(), data, size);
        words = owned->data();
        picture.m_owned = std::move(owned);
    }
    picture.m_rowStart = {words + 4, height + 1};
    picture.m_pixel = {words + 4 + height + 1, runs};
    picture.m_end = {reinterpret_cast<const std::uint16_t*>(words + wordCount), runs};

    // Every row starts where the last ended, has runs, and they end in order at its width.
    if (picture.m_rowStart[0] != 0 || picture.m_rowStart[height] != runs)
        return {};
    // Validates every row before use, because unpackRow and forEachRun index without checks.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t first = picture.m_rowStart[y], last = picture.m_rowStart[y + 1];
        if (last <= first || last > runs || picture.m_end[last - 1] != width)
            return {};
        for (std::uint32_t run = first + 1; run < last; ++run)
            if (picture.m_end[run] <= picture.m_end[run - 1])
                return {};
    }
    picture.m_width = int(width);
    picture.m_height = int(height);
    return picture;
}

QByteArray RunPicture::toBytes() const
{
    if (isNull())
        return {};
    // The header words sit just before m_rowStart in both the in-place and the owned storage, so
    // the bytes are read back from 16 bytes earlier.
    const qsizetype words = 4 + qsizetype(m_rowStart.size()) + qsizetype(m_pixel.size());
    const auto* start = reinterpret_cast<const char*>(m_rowStart.data()) - 16;
    return QByteArray(start, paddedSize(words, qsizetype(m_end.size())));
}

void RunPicture::unpackRow(int y, int left, int right, std::uint32_t* out) const
{
    const auto first = m_end.begin() + m_rowStart[y];
    const auto last = m_end.begin() + m_rowStart[y + 1];
    // The first run that ends after `left`.
    auto run = std::upper_bound(first, last, std::uint16_t(left));
    int x = left;
    while (x < right) {
        // The last run is cut at `right`, so only columns [left, right) are written.
        const int stop = std::min<int>(*run, right);
        std::fill(out + (x - left), out + (stop - left), m_pixel[std::size_t(run - m_end.begin())]);
        x = stop;
        ++run;
    }
}

void RunPicture::draw(QPainter& painter, const QRegion& region) const
{
    QImage strip;
    for (const QRect& wanted : region) {
        // Parts of the region outside the picture are skipped.
        const QRect area = wanted & rect();
        if (area.isEmpty())
            continue;
        // One strip serves all rectangles and is rebuilt only for a wider one. Its height is at
        // most kStripRows and never more than the picture.
        if (strip.width() < area.width())
            strip = QImage(area.width(), std::min(kStripRows, m_height), QImage::Format_ARGB32_Premultiplied);
        for (int top = area.top(); top <= area.bottom(); top += strip.height()) {
            // The last strip of a rectangle may hold fewer rows.
            const int rows = std::min(strip.height(), area.bottom() + 1 - top);
            for (int row = 0; row < rows; ++row)
                unpackRow(top + row, area.left(), area.right() + 1,
                          reinterpret_cast<std::uint32_t*>(strip.scanLine(row)));
            // Only the filled rows and columns are drawn, so leftovers from earlier rectangles
            // never show.
            painter.drawImage(QPoint(area.left(), top), strip, QRect(0, 0, area.width(), rows));
        }
    }
}

QImage RunPicture::toImage() const
{
    if (isNull())
        return {};
    // Every row is unpacked over its full width, so all pixels are written.
    QImage image(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < m_height; ++y)
        unpackRow(y, 0, m_width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

}  // namespace cm::ui
