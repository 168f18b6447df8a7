// The skin engine: reading .ssk files, choosing them by name and giving them to the application.

#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ui/controls/SkinEngine.h"

namespace cm::ui {
namespace {

using namespace Qt::StringLiterals;

// The header line defines @text, and the body's @text is replaced by its colour; InitialSheet is
// the sheet expected after loading.
const QString InitialSkin = u"@text: #112233;\nQLineEdit { color: @text; }\n"_s;
const QString InitialSheet = u"QLineEdit { color: #112233; }\n"_s;

/// A temporary program folder with "skins/MacOS.ssk"; restores the application's look afterwards.
class SkinEngineTest : public ::testing::Test {
protected:
    // m_dir is made before this body runs, so the skins folder can be created inside it; each test
    // gets its own temporary folder.
    SkinEngineTest() { EXPECT_TRUE(QDir(m_dir.path()).mkpath(u"skins"_s)); }

    void SetUp() override
    {
        // The application palette and style sheet are shared by all tests, so the palette is saved
        // here and both are put back in TearDown.
        m_palette = QApplication::palette();
        write(u"skins/MacOS.ssk"_s, InitialSkin.toUtf8());
    }

    void TearDown() override
    {
        qApp->setStyleSheet({});
        QApplication::setPalette(m_palette);
    }

    // Ends in a slash, the program-folder form shown in the skinFilePath test.
    QString exeDir() const { return m_dir.path() + u'/'; }

    // Overwrites any earlier file of the same name; a failed open is reported, but the test goes
    // on.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = exeDir() + relative;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QPalette m_palette;

private:
    QTemporaryDir m_dir;
};

TEST_F(SkinEngineTest, SkinFilePathLiesInTheSkinsFolder)
{
    EXPECT_EQ(SkinEngine::skinFilePath(u"/opt/tool/"_s, u"Ember"_s), u"/opt/tool/skins/Ember.ssk"_s);
}

TEST_F(SkinEngineTest, StartsActiveWithMacOsWhenThatIsUsable)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> macOs;  // nothing: no file
        bool loaded;
    };
    // Building the engine loads skins/MacOS.ssk when it is usable; a missing, malformed or empty
    // file does not throw but leaves no skin file and an empty sheet, and the engine is active
    // either way.
    const std::vector<Case> cases = {
        {"usable", InitialSkin.toUtf8(), true},
        {"missing", std::nullopt, false},
        {"malformed", QByteArray("@text: blue;\nQLineEdit {}\n"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = exeDir() + u"skins/MacOS.ssk"_s;
        // Removed first so the missing case finds none; the other cases write it again.
        QFile::remove(path);
        if (c.macOs)
            write(u"skins/MacOS.ssk"_s, *c.macOs);
        SkinEngine engine(exeDir());
        EXPECT_TRUE(engine.isActive());
        EXPECT_EQ(engine.skinFile(), c.loaded ? path : QString());
        EXPECT_EQ(engine.styleSheet(), c.loaded ? InitialSheet : QString());
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "nothing is applied before skinAllForms";
    }
}

TEST_F(SkinEngineTest, SetSkinFileFindsLoadsOrRejects)
{
    const QByteArray good = "@back: #445566;\nQListView { background: @back; }\n";
    const QString goodSheet = u"QListView { background: #445566; }\n"_s;
    struct Case {
        const char* name;
        QString file;  // written below the program folder when there are bytes
        std::optional<QByteArray> bytes;
        QString set;  // the path handed over, below the program folder
        QString loaded;  // the skin afterwards; empty: none, after a SkinError
        QString sheet;
    };
    const QString graphite = u"skins/Graphite.ssk"_s;
    const QString bad = u"skins/Bad.ssk"_s;
    // A missing file falls back to the same file name in the program folder; a file missing there
    // too keeps the MacOS skin; every other bad input throws SkinError.
    const std::vector<Case> cases = {
        {"existing file", graphite, good, graphite, graphite, goodSheet},
        {"missing file, same name in the program folder", u"Graphite.ssk"_s, good, u"elsewhere/Graphite.ssk"_s,
         u"Graphite.ssk"_s, goodSheet},
        {"missing everywhere keeps the current skin",
         {},
         {},
         u"skins/Nowhere.ssk"_s,
         u"skins/MacOS.ssk"_s,
         InitialSheet},
        {"malformed header", bad, "@back #445566;\nQListView {}\n", bad, {}, {}},
        {"colour not #RRGGBB", bad, "@back: #45566;\nQListView {}\n", bad, {}, {}},
        {"empty file", bad, "", bad, {}, {}},
        {"blank file", bad, " \r\n\n", bad, {}, {}},
        {"not UTF-8",
         bad,
         "QLabel { font-family: \"Gr\xfc"
         "n\"; }\n",
         bad,
         {},
         {}},
        {"a folder, not a file", {}, {}, u"skins"_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes)
            write(c.file, *c.bytes);
        SkinEngine engine(exeDir());
        // The initial skin is applied first, so each case shows whether a failed load clears the
        // applied sheet.
        engine.skinAllForms();
        ASSERT_EQ(qApp->styleSheet(), InitialSheet);

        const QString path = exeDir() + c.set;
        // An empty loaded value marks a case that must throw.
        if (c.loaded.isEmpty()) {
            try {
                engine.setSkinFile(path);
                ADD_FAILURE() << "no SkinError";
            } catch (const SkinError& error) {
                EXPECT_EQ(error.filePath(), path);
                EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos) << error.what();
            }
            // A failed load clears the application's sheet as well as the engine's own.
            EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "a broken skin leaves the plain look";
        } else {
            engine.setSkinFile(path);
        }
        EXPECT_EQ(engine.skinFile(), c.loaded.isEmpty() ? QString() : exeDir() + c.loaded);
        EXPECT_EQ(engine.styleSheet(), c.sheet);
        // The written file is removed so the next case starts without it.
        if (c.bytes)
            QFile::remove(exeDir() + c.file);
    }
}

TEST_F(SkinEngineTest, HeaderColoursReplaceWholeNamesLongestFirst)
{
    // @accent becomes #111111 and @accent-dark becomes #222222 rather than #111111-dark, because
    // whole names are matched and longer ones first; @a accepts spaces around its colon and value,
    // and CRLF endings are kept.
    const QString path = write(u"skins/Test.ssk"_s,
                               "@accent: #111111;\r\n"
                               "@accent-dark: #222222;\r\n"
                               "@a :  #abcdef ;\r\n"
                               "QLineEdit { color: @accent; border-color: @accent-dark; background: @a; }\r\n"
                               "QLabel { color: @unknown; border-color: @accent-darker; }\r\n");
    SkinEngine engine(exeDir());
    engine.setSkinFile(path);
    EXPECT_EQ(engine.styleSheet(),
              u"QLineEdit { color: #111111; border-color: #222222; background: #abcdef; }\r\n"
              "QLabel { color: @unknown; border-color: @accent-darker; }\r\n"_s)
        << "unknown names stay whole, so a typo shows";
    // Colours are keyed by the name without its @.
    EXPECT_EQ(engine.colors().value(u"accent-dark"_s), QColor(0x22, 0x22, 0x22));
    // Only the three header lines count; names that the body uses but never defines add nothing.
    EXPECT_EQ(engine.colors().size(), 3);
}

TEST_F(SkinEngineTest, MalformedColourLinesAreRejected)
{
    const std::vector<const char*> headers = {
        "@Accent: #111111;",  // capital in the name
        "@1st: #111111;",  // name starts with a digit
        "@accent #111111;",  // no colon
        "@accent: #111111",  // no semicolon
        "@accent: #11111;",  // five digits
        "@accent: #1111111;",  // seven digits
        "@accent: #11111g;",  // not hex
        "@accent: red;",  // a name, not #RRGGBB
        "@accent: #111111; x",  // trailing text
        "@",  // nothing at all
        "@a: #111111;\n@a: #222222;",  // given twice
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        // Every header is followed by a body that uses @accent, so only the header decides whether
        // the file is rejected.
        const QByteArray bytes = QByteArray(header) + "\nQLineEdit { color: @accent; }\n";
        const QString path = write(u"skins/Bad.ssk"_s, bytes);
        SkinEngine engine(exeDir());
        EXPECT_THROW(engine.setSkinFile(path), SkinError);
        // A rejected file leaves no skin file set.
        EXPECT_TRUE(engine.skinFile().isEmpty());
    }
}

TEST_F(SkinEngineTest, HeaderColoursGoIntoTheApplicationPalette)
{
    const QString path = write(u"skins/Palette.ssk"_s,
                               "@window: #101010;\n@panel: #202020;\n@base: #303030;\n"
                               "@text: #E0E0E0;\n@highlight: #2EC4B6;\n@highlighted-text: #000001;\n"
                               "QLineEdit { color: @text; }\n");
    SkinEngine engine(exeDir());
    engine.setSkinFile(path);
    engine.skinAllForms();

    // panel fills Button, base fills Base and AlternateBase, and text fills WindowText, Text and
    // ButtonText.
    const std::vector<std::pair<QPalette::ColorRole, QColor>> roles = {
        {QPalette::Window, QColor(0x10, 0x10, 0x10)},
        {QPalette::Button, QColor(0x20, 0x20, 0x20)},
        {QPalette::Base, QColor(0x30, 0x30, 0x30)},
        {QPalette::AlternateBase, QColor(0x30, 0x30, 0x30)},
        {QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0)},
        {QPalette::Text, QColor(0xE0, 0xE0, 0xE0)},
        {QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0)},
        {QPalette::Highlight, QColor(0x2E, 0xC4, 0xB6)},
        {QPalette::HighlightedText, QColor(0x00, 0x00, 0x01)},
    };
    for (const auto& [role, color] : roles)
        EXPECT_EQ(QApplication::palette().color(QPalette::Active, role), color) << role;
    // The Disabled group's Text colour is kept apart from the skin's text colour.
    EXPECT_NE(QApplication::palette().color(QPalette::Disabled, QPalette::Text), QColor(0xE0, 0xE0, 0xE0))
        << "disabled text must not look enabled";

    // Turning the engine off removes the sheet and puts back the palette saved in SetUp at once.
    engine.setActive(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), m_palette.color(QPalette::Window));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text), m_palette.color(QPalette::Text));

    engine.skinAllForms();
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "an inactive engine applies nothing";

    // Turning it on again reapplies the loaded skin at once, without another skinAllForms.
    engine.setActive(true);
    EXPECT_EQ(qApp->styleSheet(), u"QLineEdit { color: #E0E0E0; }\n"_s);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x10, 0x10, 0x10));
}

TEST_F(SkinEngineTest, SkinningAgainWithTheSameSkinLeavesTheWidgetsAlone)
{
    // Start-up skins every window when the main window is made and again at its first showing;
    // the second time must not polish every widget once more.
    SkinEngine engine(exeDir());
    QWidget widget;
    widget.ensurePolished();
    engine.skinAllForms();
    ASSERT_EQ(qApp->styleSheet(), InitialSheet);

    // Counts style and palette change events on the one widget; returning false lets them through.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange;
            return false;
        }
    } changes;
    // Installed after the first skinAllForms, so only the repeat is counted.
    widget.installEventFilter(&changes);
    engine.skinAllForms();
    EXPECT_EQ(changes.count, 0);

    // A change still reaches every widget.
    engine.setActive(false);
    engine.skinAllForms();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_GT(changes.count, 0);
}

TEST_F(SkinEngineTest, ApplySkinByName)
{
    write(u"skins/Graphite.ssk"_s, "QTreeView { border: none; }\n");
    const QString graphiteSheet = u"QTreeView { border: none; }\n"_s;
    struct Case {
        const char* name;
        bool startActive;
        QString skinName;
        bool active;
        QString skinFile;  // relative
        QString appliedSheet;
    };
    // Exactly "Default" turns skinning off but leaves the loaded file as it was; "default" is just
    // a name without a file, and that keeps the initial skin; an inactive engine loads Graphite
    // but applies nothing.
    const std::vector<Case> cases = {
        {"Default switches skinning off", true, u"Default"_s, false, u"skins/MacOS.ssk"_s, {}},
        {"a skin with a file", true, u"Graphite"_s, true, u"skins/Graphite.ssk"_s, graphiteSheet},
        {"a name without a file keeps the initial skin", true, u"1"_s, true, u"skins/MacOS.ssk"_s, InitialSheet},
        {"only exactly Default is the default", true, u"default"_s, true, u"skins/MacOS.ssk"_s, InitialSheet},
        {"a skin on an inactive engine stays off", false, u"Graphite"_s, false, u"skins/Graphite.ssk"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinEngine engine(exeDir());
        engine.skinAllForms();
        engine.setActive(c.startActive);
        ApplySkin(engine, c.skinName, exeDir());
        EXPECT_EQ(engine.isActive(), c.active);
        EXPECT_EQ(engine.skinFile(), exeDir() + c.skinFile);
        EXPECT_EQ(qApp->styleSheet(), c.appliedSheet);
        // The sheet is shared by the whole application, so it is cleared between cases.
        qApp->setStyleSheet({});
    }
}

TEST_F(SkinEngineTest, ApplySkinPassesOnABrokenSkin)
{
    // The header value is not #RRGGBB, so loading throws; ApplySkin lets the SkinError out, and
    // the engine ends with no skin file and no applied sheet.
    write(u"skins/Broken.ssk"_s, "@x: nope;\n");
    SkinEngine engine(exeDir());
    engine.skinAllForms();
    EXPECT_THROW(ApplySkin(engine, u"Broken"_s, exeDir()), SkinError);
    EXPECT_TRUE(engine.skinFile().isEmpty());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

/// The skins the tool ships, in the source tree beside these tests.
QString ShippedSkins()
{
    // Built from __FILE__, so it finds the skins only while the compiled-in source path still
    // leads to the source tree.
    const QString testsUi = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath();
    return QDir::cleanPath(testsUi + u"/../../resources/skins"_s) + u'/';
}

// A message handler is a plain function pointer that cannot capture, so the warnings collect in
// this global.
QStringList StyleSheetWarnings;

void RecordStyleSheetWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Only messages about a style sheet are kept; other Qt messages are dropped while this handler
    // is installed.
    if (message.contains(u"stylesheet"_s, Qt::CaseInsensitive) || message.contains(u"style sheet"_s))
        StyleSheetWarnings << message;
}

TEST_F(SkinEngineTest, ShippedSkinsLoadAndQtReadsThemWhole)
{
    for (const QString& name : {u"MacOS"_s, u"Graphite"_s, u"Ember"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = ShippedSkins() + name + u".ssk"_s;
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

        SkinEngine engine(exeDir());
        ASSERT_NO_THROW(engine.setSkinFile(path));
        EXPECT_EQ(engine.skinFile(), path);
        // No @ left means every name the shipped skin uses has a header colour.
        EXPECT_FALSE(engine.styleSheet().contains(u'@')) << "every colour name is defined";
        // These are the six header names the palette is built from.
        for (const QString& role :
             {u"window"_s, u"panel"_s, u"base"_s, u"text"_s, u"highlight"_s, u"highlighted-text"_s})
            EXPECT_TRUE(engine.colors().contains(role)) << role.toStdString();

        StyleSheetWarnings.clear();
        // The handler is installed only around the styling below and the previous one is put back
        // right after.
        const QtMessageHandler previous = qInstallMessageHandler(RecordStyleSheetWarnings);
        engine.skinAllForms();
        // Qt reads the sheet when it first styles a widget.
        QListView list;
        QStringListModel model({u"one"_s, u"two"_s});
        list.setModel(&model);
        // The size puts pixel (110, 50) inside the list.
        list.resize(120, 60);
        QLineEdit edit;
        QPushButton button(u"OK"_s);
        for (QWidget* widget : std::initializer_list<QWidget*>{&list, &edit, &button})
            widget->ensurePolished();
        // grab paints the list with the sheet already applied.
        const QImage painted = list.grab().toImage();
        qInstallMessageHandler(previous);

        EXPECT_TRUE(StyleSheetWarnings.isEmpty()) << StyleSheetWarnings.join(u'\n').toStdString();
        // The list's inset panel: the sheet reached the widget.
        EXPECT_EQ(QColor(painted.pixel(110, 50)), engine.colors().value(u"panel"_s));
        // Cleared so the next shipped skin starts from the plain look.
        qApp->setStyleSheet({});
    }
}

}  // namespace
}  // namespace cm::ui
