#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QTreeView>
#include <QUrl>

class QDrag;

namespace cm::ui {

/// The folder list's view. Rows dragged out of it and released anywhere but over the list ask to
/// be removed; a folder dragged from the browser's tree, or files dropped from a file manager,
/// ask to be added. Whoever owns the list answers the requests.
class DirListView final : public QTreeView {
    Q_OBJECT

public:
    explicit DirListView(QWidget* parent);

    /// The browser's tree, whose folders may be dropped here (its viewport counts too).
    void setBrowserTree(QAbstractItemView* tree) { m_browserTree = tree; }
    /// Whether files dropped from a file manager are taken (the options say, after log-in).
    void setAcceptsFileDrops(bool accepts) { m_acceptsFiles = accepts; }

    /// Runs a drag and says which object took the drop (nothing when none did). Tests replace it.
    std::function<QObject*(QDrag&)> runDrag;

    /// Which object a drop comes from. Tests replace it: a drop made up in a test has no source.
    std::function<const QObject*(const QDropEvent*)> sourceOf;

    /// What happens when a drag of rows ends over `target`.
    void finishRowDrag(QObject* target);

    static QString rowsMimeType();

    /// Starts a drag of the selected rows (the view calls it when the mouse drags them).
    void startDrag(Qt::DropActions supportedActions) override;

Q_SIGNALS:
    /// Rows were dragged out and released elsewhere.
    void removeRequested();
    /// A folder dragged from the browser's tree was dropped on the list.
    void browserFolderDropped(const QList<QUrl>& urls);
    /// A file manager dropped these.
    void filesDropped(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(const QDropEvent* event) const;
    bool fromBrowser(const QObject* source) const;

    QPointer<QAbstractItemView> m_browserTree;
    bool m_acceptsFiles = false;
};

}  // namespace cm::ui
