// How the folder list reads: the icons of selected rows, long paths, the Chinese state word.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QRawFont>
#include <QTreeView>

#include "store/DirList.h"
#include "support/UiFixture.h"
#include "ui/FontFallback.h"
#include "ui/controls/SkinEngine.h"
#include "ui/main/DirListModel.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"

namespace cm::ui {
namespace {

using namespace Qt::StringLiterals;

/// A skin the tool ships, in the source tree beside these tests.
QString ShippedSkin(const QString& name)
{
    // The path is built from __FILE__, so it points into the source tree and not into the build
    // directory.
    const QString testsUi = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath();
    return testsUi + u"/../../resources/skins/"_s + name + u".ssk"_s;
}

double Distance(QRgb a, QRgb b)
{
    // This is the Euclidean distance over red, green and blue, ignoring alpha; black to white is
    // about 441.
    return std::hypot(qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b));
}

QRgb MostCommonColour(const QImage& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000];
    // On a tie the smallest colour value wins, because std::map iterates in key order and
    // max_element keeps the first maximum.
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

/// Where an icon sits in a row's picture, and how far the row's pixels there are from the icon
/// drawn as it is over the background (mean channel difference).
struct IconMatch {
    QPoint at;
    // The huge start value makes the first position tried always become the best.
    double difference = 1e9;
};

IconMatch FindIcon(const QImage& row, const QImage& icon, QColor background)
{
    // The icon is composited over the background, so its transparent pixels compare as background.
    QImage expected(icon.size(), QImage::Format_RGB32);
    expected.fill(background);
    QPainter(&expected).drawImage(0, 0, icon);
    IconMatch best;
    // The icon comes first in its cell; the text follows it.
    for (int top = 0; top + icon.height() <= row.height(); ++top) {
        for (int left = 0; left + icon.width() <= std::min(row.width(), 48); ++left) {
            double sum = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb a = row.pixel(left + x, top + y), b = expected.pixel(x, y);
                    sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                        + std::abs(qBlue(a) - qBlue(b));
                }
            }
            // The mean is per channel on a 0 to 255 scale; for example, 4.0 means the channels
            // differ by 4 on average.
            const double mean = sum / (3.0 * icon.width() * icon.height());
            if (mean < best.difference)
                best = {{left, top}, mean};
        }
    }
    return best;
}

/// The share of the icon's solid pixels that the row shows clearly apart from the background.
double ClearShare(const QImage& row, const QImage& icon, QPoint at, QColor background)
{
    int solid = 0, clear = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            // Only fully opaque icon pixels count, so antialiased edges do not lower the share.
            if (qAlpha(icon.pixel(x, y)) < 255)
                continue;
            ++solid;
            // A pixel 64 or more away in RGB distance from the background counts as clearly apart.
            clear += Distance(row.pixel(at.x() + x, at.y() + y), background.rgb()) >= 64;
        }
    }
    // An icon with no opaque pixels scores 0, which fails any positive threshold.
    return solid ? double(clear) / solid : 0;
}

class ListReadabilityTest : public test::UiFixture {
protected:
    ListReadabilityTest() { writeDefaultPassword(); }

    void SetUp() override
    {
        // The palette is saved so that TearDown can undo the palette and style sheet changes made
        // by skins.
        m_palette = QApplication::palette();
        logIn(main);
    }

    void TearDown() override
    {
        qApp->setStyleSheet({});
        QApplication::setPalette(m_palette);
    }

    QTreeView* view() const { return main.listView(); }

    /// Shows exactly these rows in the list, none selected.
    void showRows(std::vector<store::DirEntry> rows)
    {
        // The whole list is replaced within one owner edit.
        owner.edit([&](store::DirList& list) {
            list.clear();
            for (store::DirEntry& row : rows)
                list.append(std::move(row));
        });
        // The selection is cleared after the edit, so no row starts selected.
        view()->selectionModel()->clear();
    }

    /// One cell of the list as it is drawn now.
    QImage cellPicture(int row, int column) const
    {
        const QRect cell = view()->visualRect(view()->model()->index(row, column));
        // The grab is converted to RGB32 so that every pixel read is opaque and can be compared
        // directly.
        return view()->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QPalette m_palette;
    TFormNewPW newPassword{services};
    TMainForm main{services, owner};
};

TEST_F(ListReadabilityTest, SelectedRowsShowTheirIconsClearOfTheSelectionInEverySkin)
{
    struct Icon {
        const char* name;
        QString resource;
        int image;
        std::string_view state;
    };
    const std::vector<Icon> icons = {
        {"open", u":/images/icons/open.svg"_s, store::kImageOpen, store::kStateDecrypted},
        {"renamed", u":/images/icons/typea.svg"_s, store::kImageTypeA, store::kStateEncrypted},
        {"disguised", u":/images/icons/typeb.svg"_s, store::kImageTypeB, store::kStateTypeB},
    };
    std::vector<store::DirEntry> rows;
    for (const Icon& icon : icons)
        rows.emplace_back(std::string("/srv/") + icon.name, icon.image,
                          std::initializer_list<std::string_view>{icon.state, ""});
    showRows(std::move(rows));
    view()->selectAll();

    // The icon side follows the view's icon size, or the style's small-icon size when the view has
    // none set.
    const int side = view()->iconSize().isValid()
        ? view()->iconSize().width()
        : view()->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view());
    for (const QString& skin : {u"MacOS"_s, u"Graphite"_s, u"Ember"_s}) {
        // Each skin gets a new engine, and skinAllForms restyles the open windows, this list among
        // them.
        SkinEngine engine(QString::fromStdString(exeDir()));
        ASSERT_NO_THROW(engine.setSkinFile(ShippedSkin(skin)));
        engine.skinAllForms();
        const QColor selection = engine.colors().value(u"highlight"_s);
        for (int row = 0; row < static_cast<int>(icons.size()); ++row) {
            SCOPED_TRACE(skin.toStdString() + ", " + icons[row].name);
            const QImage cell = cellPicture(row, 0);
            // The most common colour must be the skin's highlight colour, which shows the cell is
            // drawn as selected.
            ASSERT_EQ(MostCommonColour(cell), selection.rgb()) << "the row is drawn selected";
            const QImage icon
                = QIcon(icons[row].resource).pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            const IconMatch match = FindIcon(cell, icon, selection);
            EXPECT_LT(match.difference, 4.0) << "the icon is drawn as it is, not tinted by the selection";
            // At least 85% of the icon's opaque pixels must be 64 or more away from the selection
            // colour.
            EXPECT_GE(ClearShare(cell, icon, match.at, selection), 0.85);
        }
    }
}

TEST_F(ListReadabilityTest, LongPathsAreCutInTheMiddleSoTheFolderNameShows)
{
    // The 160-character middle makes the path wider than its column, so it must be shortened when
    // drawn.
    const std::string middle(160, 'x');
    const std::string shown = "/srv/archive/" + middle + "/Holidays";
    struct Case {
        const char* name;
        std::string path;
        bool looksDifferent;
    };
    std::string middleChanged = shown;
    // The changed character lies in the part that is cut out, so that row must draw exactly like
    // the reference.
    middleChanged[shown.size() / 2] = 'y';
    const std::vector<Case> cases = {
        {"another folder at the end", "/srv/archive/" + middle + "/Tax 2023", true},
        {"another start", "/mnt/archive/" + middle + "/Holidays", true},
        {"a difference in the cut part", middleChanged, false},
    };
    std::vector<store::DirEntry> rows{{shown, store::kImageOpen, {std::string(store::kStateDecrypted), ""}}};
    for (const Case& c : cases)
        rows.emplace_back(c.path, store::kImageOpen,
                          std::initializer_list<std::string_view>{store::kStateDecrypted, ""});
    showRows(std::move(rows));
    ASSERT_GT(view()->fontMetrics().horizontalAdvance(QString::fromStdString(shown)), view()->columnWidth(0))
        << "the path is too long for its column";

    const QImage reference = cellPicture(0, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Rows are offset by one because row 0 holds the reference path.
        EXPECT_EQ(cellPicture(static_cast<int>(i) + 1, 0) != reference, cases[i].looksDifferent);
    }
}

/// Gives the application its font and font substitutions back.
class FontGuard {
public:
    // The font and the substitutions of the current family and of DejaVu Sans are recorded before
    // the test changes them.
    FontGuard()
        : m_font(QApplication::font())
    {
        for (const QString& family : families())
            m_substitutes.emplace_back(family, QFont::substitutes(family));
    }
    ~FontGuard()
    {
        // Substitutions are removed and then the saved ones are reinserted, so that any added
        // during the test are dropped.
        for (const auto& [family, substitutes] : m_substitutes) {
            QFont::removeSubstitutions(family);
            if (!substitutes.isEmpty())
                QFont::insertSubstitutions(family, substitutes);
        }
        QApplication::setFont(m_font);
    }

private:
    static QStringList families() { return {QApplication::font().family(), u"DejaVu Sans"_s}; }

    QFont m_font;
    std::vector<std::pair<QString, QStringList>> m_substitutes;
};

QImage DrawText(const QFont& font, const QString& text)
{
    // The canvas is 48x48 white with black centred text; an empty string leaves it blank.
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

TEST_F(ListReadabilityTest, StateWordOfDisguisedRowsHasRealGlyphsInTheListFont)
{
    if (!QFontDatabase::hasFamily(CjkFallbackFamily()))
        GTEST_SKIP() << "the CJK font (fonts-wqy-microhei) is not installed";
    const FontGuard guard;
    InstallCjkFallback();  // as the program does at its start
    QCoreApplication::processEvents();  // the windows made before pass the font on to their controls

    const QFont font = view()->font();
    EXPECT_TRUE(font.families().contains(CjkFallbackFamily())) << font.families().join(u", "_s).toStdString();
    // QRawFont resolves the face used for Simplified Chinese, which must be the fallback family.
    const QRawFont chinese = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    EXPECT_EQ(chinese.familyName(), CjkFallbackFamily());
    const QFontMetrics metrics(font);
    for (const char32_t character : {U'类', U'型'}) {
        EXPECT_TRUE(metrics.inFontUcs4(character)) << std::uint32_t(character);
        EXPECT_TRUE(chinese.supportsCharacter(character)) << std::uint32_t(character);
    }
    // Missing glyphs would all be the same empty box.
    const QImage lei = DrawText(font, u"类"_s), xing = DrawText(font, u"型"_s);
    // Different pictures for the two characters, and against the blank canvas, show that distinct
    // glyphs were drawn.
    EXPECT_NE(lei, xing);
    EXPECT_NE(lei, DrawText(font, QString()));

    // The list shows the decoded state word.
    showRows({{"/srv/Disguised", store::kImageTypeB, {std::string(store::kStateTypeB), "Fonts"}}});
    // Column 1 holds the row's state word, shown decoded.
    EXPECT_EQ(view()->model()->index(0, 1).data().toString(), u"类型B"_s);
}

}  // namespace
}  // namespace cm::ui
