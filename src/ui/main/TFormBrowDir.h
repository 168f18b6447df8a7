#pragma once

#include <memory>
#include <string>

#include "ui/controls/ShapedWindow.h"

class QFileIconProvider;
class QFileSystemModel;
class QTreeView;

namespace cm::ui {

/// The folder browser: a tree of the file system's folders below the root, which stays expanded.
/// It opens with nothing selected; OK reports the folder the user picked (nothing when none is
/// picked). The tree is also a drag source for the main window's list. Not modal; the main window
/// stays usable.
class TFormBrowDir final : public ShapedWindow {
    Q_OBJECT

public:
    TFormBrowDir();
    ~TFormBrowDir() override;

    /// Shows the window, or only brings it to the front when it is open already.
    void showBrowser();
    void Button1Click();  // OK
    void Button2Click();  // Cancel

    QTreeView* tree() const { return m_tree; }
    /// The file-system path of the selected folder; empty when nothing is selected.
    std::string selectedPath() const;
    /// Selects a folder (expanding its parents) and keeps it in view.
    void selectPath(const QString& path);

Q_SIGNALS:
    /// OK with a folder picked.
    void folderChosen(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::unique_ptr<QFileIconProvider> m_icons;  // outlives every model that uses it
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
};

}  // namespace cm::ui
