#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRect>

class QPainter;
class QRegion;

namespace cm::ui {

/// A picture kept as runs of equal premultiplied ARGB32 pixels, row by row. A window background
/// of flat colours takes a twentieth of its pixels' bytes this way, and a paint unpacks only the
/// rows and columns it covers, a strip at a time, instead of holding every pixel while shown.
///
/// Its bytes (what `toBytes` writes and `fromBytes` reads): "CMRL", width, height, run count
/// (four 32-bit words); the index of each row's first run (height + 1 words, the last one the
/// run count); each run's pixel (a word each); each run's end column, exclusive (16 bits each);
/// zeros up to a whole word.
/// Words are in the machine's own order, as the build that wrote them.
class RunPicture {
public:
    RunPicture() = default;

    /// The image's runs; any format, taken as premultiplied ARGB32.
    static RunPicture fromImage(const QImage& image);
    /// The picture the bytes hold; null where they are not a whole, consistent one. With
    /// `inPlace` the bytes outlive every copy of the picture (a resource compiled into the
    /// program) and are read where they lie when aligned for 32-bit words; otherwise they are
    /// copied.
    static RunPicture fromBytes(const uchar* data, qsizetype size, bool inPlace = false);
    QByteArray toBytes() const;

    bool isNull() const { return m_width == 0; }
    QSize size() const { return {m_width, m_height}; }
    QRect rect() const { return {0, 0, m_width, m_height}; }
    /// Where the runs are read from: the bytes given to fromBytes when they were not copied.
    const void* runData() const { return m_rowStart.data(); }

    /// One row's runs, in order: [start, end) and the pixel of each.
    template <typename Visit> void forEachRun(int y, Visit&& visit) const
    {
        int start = 0;
        for (std::uint32_t run = m_rowStart[y]; run < m_rowStart[y + 1]; ++run) {
            visit(start, int(m_end[run]), m_pixel[run]);
            start = m_end[run];
        }
    }

    /// Draws the part of the picture within `region`, with its top left corner at (0, 0), as
    /// QPainter::drawImage of the whole picture would draw it there.
    void draw(QPainter& painter, const QRegion& region) const;
    /// Every pixel, unpacked.
    QImage toImage() const;

private:
    void unpackRow(int y, int left, int right, std::uint32_t* out) const;

    int m_width = 0;
    int m_height = 0;
    std::span<const std::uint32_t> m_rowStart;
    std::span<const std::uint32_t> m_pixel;
    std::span<const std::uint16_t> m_end;
    std::shared_ptr<const std::vector<std::uint32_t>> m_owned;  // the words, where not read in place
};

}  // namespace cm::ui
