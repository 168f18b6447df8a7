#include "ui/password/DefaultBanner.h"

#include <algorithm>
#include <optional>

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTextBoundaryFinder>

#include "ui/controls/Pictures.h"

namespace cm::ui {

namespace {

const QString kResource = QStringLiteral(":/images/password/banner-default.svg");
// The word the shipped picture shows; any other word is drawn afresh.
constexpr char kPictureWord[] = "tavrin";
const QString kCaption = QStringLiteral("First start: the password is");
const QColor kCaptionColour(0xD6, 0xDD, 0xE4);
const QColor kPasswordColour(0x2E, 0xC4, 0xB6);
const QColor kBannerFill(0x26, 0x36, 0x46);  // inside the rim, as the picture has it

QFont bannerFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

int advance(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Breaks a password into pieces no wider than the text area, between characters as the eye sees
// them (a letter with its accents stays whole).
QStringList breakIntoPieces(const QString& password, const QFont& font)
{
    QStringList pieces;
    QString piece;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, password);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString grapheme = password.mid(start, end - start);
        if (!piece.isEmpty() && advance(font, piece + grapheme) > kBannerTextArea.width()) {
            pieces << piece;
            piece.clear();
        }
        piece += grapheme;
        start = end;
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

// Stacks rows of text, centred on the banner's height; empty when they do not fit. A row holds
// the caption, a piece of the password, or both.
struct Text {
    QString text;
    QFont font;
};
struct Row {
    std::optional<Text> caption;
    std::optional<Text> password;
};

std::vector<BannerLine> stack(const std::vector<Row>& rows)
{
    int height = 0;
    for (const Row& row : rows) {
        int rowHeight = 0;
        for (const std::optional<Text>& part : {row.caption, row.password})
            if (part)
                rowHeight = std::max(rowHeight, QFontMetrics(part->font).height());
        height += rowHeight;
    }
    if (height > kBannerTextArea.height())
        return {};
    std::vector<BannerLine> lines;
    int top = kBannerTextArea.top() + (kBannerTextArea.height() - height) / 2;
    for (const Row& row : rows) {
        int left = kBannerTextArea.left();
        int rowHeight = 0;
        if (row.caption) {
            const QString text = row.password ? row.caption->text + u' ' : row.caption->text;
            const QFontMetrics metrics(row.caption->font);
            lines.push_back(
                {text, row.caption->font, QRect(left, top, metrics.horizontalAdvance(text), metrics.height())});
            left += metrics.horizontalAdvance(text);
            rowHeight = metrics.height();
        }
        if (row.password) {
            const QFontMetrics metrics(row.password->font);
            lines.push_back({row.password->text, row.password->font,
                             QRect(left, top, metrics.horizontalAdvance(row.password->text), metrics.height()), true});
            rowHeight = std::max(rowHeight, metrics.height());
        }
        top += rowHeight;
    }
    for (const BannerLine& line : lines)
        if (!kBannerTextArea.contains(line.box))
            return {};
    return lines;
}

}  // namespace

std::vector<BannerLine> DefaultBannerLayout(const QString& word)
{
    // One line, as the shipped picture has it.
    for (int pixels = 11; pixels >= 9; --pixels) {
        const QFont caption = bannerFont(pixels, false);
        const QFont bold = bannerFont(pixels, true);
        if (advance(caption, kCaption + u' ') + advance(bold, word) <= kBannerTextArea.width())
            return stack({{Text{kCaption, caption}, Text{word, bold}}});
    }
    // The caption above the password.
    for (int pixels = 11; pixels >= kBannerLeastPixels; --pixels) {
        const QFont bold = bannerFont(pixels, true);
        if (advance(bold, word) <= kBannerTextArea.width())
            if (auto lines = stack({{Text{kCaption, bannerFont(9, false)}, {}}, {{}, Text{word, bold}}});
                !lines.empty())
                return lines;
    }
    // The caption in small type above the password broken over two lines.
    for (int pixels = 10; pixels >= kBannerLeastPixels; --pixels) {
        const QFont bold = bannerFont(pixels, true);
        const QStringList pieces = breakIntoPieces(word, bold);
        if (pieces.size() != 2)
            continue;
        if (auto lines = stack({{Text{kCaption, bannerFont(kBannerLeastPixels, false)}, {}},
                                {{}, Text{pieces[0], bold}},
                                {{}, Text{pieces[1], bold}}});
            !lines.empty())
            return lines;
    }
    return {};
}

bool DefaultBannerShowsWhole(const std::string& password)
{
    return !DefaultBannerLayout(QString::fromStdString(password)).empty();
}

QPixmap DefaultPasswordBanner(const std::string& defaultPassword)
{
    // The built picture, its words covered with the banner's own fill, then the words laid out
    // to fit: no picture is drawn from its source while the program runs.
    QPixmap banner = Picture(kResource);
    if (banner.isNull() || defaultPassword == kPictureWord)
        return banner;
    banner.detach();
    QPainter painter(&banner);
    painter.fillRect(kBannerTextArea, kBannerFill);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const BannerLine& line : DefaultBannerLayout(QString::fromStdString(defaultPassword))) {
        painter.setFont(line.font);
        painter.setPen(line.password ? kPasswordColour : kCaptionColour);
        painter.drawText(QPoint(line.box.left(), line.box.top() + QFontMetrics(line.font).ascent()), line.text);
    }
    return banner;
}

}  // namespace cm::ui
