#include "ui/controls/SkinEngine.h"

#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace cm::ui {

using namespace Qt::StringLiterals;

namespace {

// A colour's name: a lower-case letter, then letters, digits and dashes. Returns its length.
qsizetype nameLength(QStringView text)
{
    if (text.isEmpty() || text[0] < u'a' || text[0] > u'z')
        return 0;
    qsizetype n = 1;
    while (n < text.size()
           && ((text[n] >= u'a' && text[n] <= u'z') || (text[n] >= u'0' && text[n] <= u'9') || text[n] == u'-'))
        ++n;
    return n;
}

bool isRrggbb(QStringView value)
{
    if (value.size() != 7 || value[0] != u'#')
        return false;
    for (const QChar c : value.sliced(1))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// "@name: value;" with blanks allowed around the colon and the semicolon; the value holds no
// blank. False for any other line.
bool splitColorLine(QStringView line, QStringView& name, QStringView& value)
{
    line = line.trimmed();
    if (!line.startsWith(u'@') || !line.endsWith(u';'))
        return false;
    line = line.sliced(1).chopped(1);
    const qsizetype length = nameLength(line);
    if (length == 0)
        return false;
    name = line.first(length);
    QStringView rest = line.sliced(length).trimmed();
    if (!rest.startsWith(u':'))
        return false;
    value = rest.sliced(1).trimmed();
    for (const QChar c : value)
        if (c.isSpace())
            return false;
    return true;
}

struct Skin {
    QString styleSheet;
    QHash<QString, QColor> colors;
};

Skin ParseSkin(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SkinError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SkinError(path, file.errorString());

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw SkinError(path, u"not valid UTF-8"_s);
    if (text.trimmed().isEmpty())
        throw SkinError(path, u"empty"_s);

    Skin skin;
    QHash<QString, QString> written;  // the colours as the file writes them
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    qsizetype bodyStart = 0;
    for (qsizetype i = 0; i < lines.size() && lines[i].startsWith(u'@'); ++i) {
        const QString where = u"line %1"_s.arg(i + 1);
        QStringView nameView, valueView;
        if (!splitColorLine(lines[i], nameView, valueView))
            throw SkinError(path, where + u": not a colour line \"@name: #RRGGBB;\""_s);
        const QString name = nameView.toString();
        const QString value = valueView.toString();
        if (!isRrggbb(value))
            throw SkinError(path, where + u": \""_s + value + u"\" is not a #RRGGBB colour"_s);
        if (skin.colors.contains(name))
            throw SkinError(path, where + u": @"_s + name + u" is given twice"_s);
        skin.colors.insert(name, QColor::fromString(value));
        written.insert(name, value);
        bodyStart += lines[i].size() + 1;
    }

    // Each "@name" is read whole (the longest name there), so "@accent-dark" never turns into
    // "@accent" followed by "-dark", and an unknown name stays visible instead of half replaced.
    const QStringView body = QStringView(text).sliced(bodyStart);
    QString sheet;
    sheet.reserve(body.size());
    qsizetype copied = 0;
    for (qsizetype at = body.indexOf(u'@'); at >= 0; at = body.indexOf(u'@', at + 1)) {
        const qsizetype length = nameLength(body.sliced(at + 1));
        if (length == 0)
            continue;
        const auto found = written.constFind(body.sliced(at + 1, length).toString());
        if (found == written.constEnd()) {
            at += length;
            continue;
        }
        sheet += body.sliced(copied, at - copied);
        sheet += *found;
        copied = at + 1 + length;
        at = copied - 1;
    }
    sheet += body.sliced(copied);
    skin.styleSheet = std::move(sheet);
    return skin;
}

}  // namespace

SkinError::SkinError(const QString& filePath, const QString& reason)
    : std::runtime_error((u"Skin file "_s + filePath + u": "_s + reason).toStdString())
    , m_filePath(filePath)
{
}

SkinEngine::SkinEngine(QString exeDir, QObject* parent)
    : QObject(parent)
    , m_exeDir(std::move(exeDir))
    , m_plainPalette(QApplication::palette())
{
    const QString initial = skinFilePath(m_exeDir, u"MacOS"_s);
    if (QFileInfo::exists(initial)) {
        try {
            load(initial);
        } catch (const SkinError&) {
            // The plain look is a fine start; choosing a skin later reports problems.
        }
    }
}

QString SkinEngine::skinFilePath(const QString& exeDir, const QString& name)
{
    return exeDir + u"skins/"_s + name + u".ssk"_s;
}

void SkinEngine::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    skinAllForms();
}

void SkinEngine::setSkinFile(const QString& path)
{
    QString found = path;
    if (!QFileInfo::exists(found)) {
        const QString name = QFileInfo(path).fileName();
        found = m_exeDir + name;
        if (name.isEmpty() || !QFileInfo::exists(found))
            return;
    }
    try {
        load(found);
    } catch (const SkinError&) {
        m_skinFile.clear();
        m_styleSheet.clear();
        m_colors.clear();
        if (m_active)
            skinAllForms();
        throw;
    }
}

void SkinEngine::load(const QString& path)
{
    Skin skin = ParseSkin(path);
    m_skinFile = path;
    m_styleSheet = std::move(skin.styleSheet);
    m_colors = std::move(skin.colors);
}

QPalette SkinEngine::skinPalette() const
{
    QPalette palette = m_plainPalette;
    const auto set = [&](const QString& name, std::initializer_list<QPalette::ColorRole> roles) {
        if (!m_colors.contains(name))
            return;
        for (QPalette::ColorRole role : roles)
            palette.setColor(role, m_colors.value(name));
    };
    set(u"window"_s, {QPalette::Window});
    set(u"panel"_s, {QPalette::Button});
    set(u"base"_s, {QPalette::Base, QPalette::AlternateBase});
    set(u"text"_s, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
    set(u"highlight"_s, {QPalette::Highlight});
    set(u"highlighted-text"_s, {QPalette::HighlightedText});
    // Disabled text halfway to the background, so it reads as disabled on a dark skin too.
    if (m_colors.contains(u"text"_s)) {
        const QColor text = m_colors.value(u"text"_s);
        const QColor back = palette.color(QPalette::Active, QPalette::Window);
        const QColor dim((text.red() + back.red()) / 2, (text.green() + back.green()) / 2,
                         (text.blue() + back.blue()) / 2);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, dim);
    }
    return palette;
}

void SkinEngine::skinAllForms()
{
    const bool skinned = m_active && !m_skinFile.isEmpty();
    const QString sheet = skinned ? m_styleSheet : QString();
    const QPalette palette = skinned ? skinPalette() : m_plainPalette;
    // Every window, open or made later, takes the application's sheet and palette: with these in
    // force every window is skinned already, and setting them again would polish every widget anew.
    if (qApp->styleSheet() == sheet && QApplication::palette() == palette)
        return;
    if (skinned) {
        QApplication::setPalette(palette);
        qApp->setStyleSheet(sheet);
    } else {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
    }
}

void ApplySkin(SkinEngine& engine, const QString& currentSkinName, const QString& exeDir)
{
    if (currentSkinName == u"Default"_s) {
        engine.setActive(false);
        return;
    }
    engine.setSkinFile(SkinEngine::skinFilePath(exeDir, currentSkinName));
    engine.skinAllForms();
}

}  // namespace cm::ui
