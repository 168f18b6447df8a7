#pragma once

#include <stdexcept>

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>

namespace cm::ui {

/// A skin file that exists but cannot be used; the message names the file.
class SkinError : public std::runtime_error {
public:
    SkinError(const QString& filePath, const QString& reason);
    const QString& filePath() const noexcept { return m_filePath; }

private:
    QString m_filePath;
};

/// The tool's look. A skin file (".ssk", UTF-8) starts with optional colour lines
/// `@name: #RRGGBB;`; the rest is a Qt style sheet in which `@name` stands for that colour.
/// A skin goes to the whole application, so windows opened later are skinned too.
class SkinEngine : public QObject {
    Q_OBJECT

public:
    /// `exeDir` ends in '/'. Loads "skins/MacOS.ssk" below it when it is there and usable.
    explicit SkinEngine(QString exeDir, QObject* parent = nullptr);

    static QString skinFilePath(const QString& exeDir, const QString& name);

    /// Off gives every window its plain look at once; on applies the loaded skin again.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    /// Loads a skin. A path with no file falls back to a file of the same name in the
    /// program's folder, and without that the current skin stays. A file that cannot be used
    /// leaves no skin loaded (and the plain look, when active) and throws SkinError.
    void setSkinFile(const QString& path);

    /// Gives the application the loaded skin, or the plain look when inactive or unloaded.
    void skinAllForms();

    QString skinFile() const { return m_skinFile; }
    QString styleSheet() const { return m_styleSheet; }
    /// The colours of the skin's header, by name.
    const QHash<QString, QColor>& colors() const { return m_colors; }

private:
    void load(const QString& path);
    QPalette skinPalette() const;

    QString m_exeDir;
    bool m_active = true;
    QString m_skinFile;
    QString m_styleSheet;
    QHash<QString, QColor> m_colors;
    QPalette m_plainPalette;
};

/// Applies the skin chosen by name: "Default" switches skinning off; any other name loads
/// "skins/<name>.ssk" below `exeDir` (keeping the current skin when there is none) and applies it.
void ApplySkin(SkinEngine& engine, const QString& currentSkinName, const QString& exeDir);

}  // namespace cm::ui
