#pragma once

#include <functional>

#include <QTreeView>

class QDrag;

namespace cm::ui {

class TMainForm;

/// The folder list's view. Rows dragged out of it and released anywhere but over the list are
/// removed; a folder dragged from the browser's tree, or files dropped from a file manager, are
/// added through the main window.
class DirListView final : public QTreeView {
    Q_OBJECT

public:
    DirListView(TMainForm& mainForm, QWidget* parent);

    /// Runs a drag and says which object took the drop (nothing when none did). Tests replace it.
    std::function<QObject*(QDrag&)> runDrag;

    /// Which object a drop comes from. Tests replace it: a drop made up in a test has no source.
    std::function<const QObject*(const QDropEvent*)> sourceOf;

    /// What happens when a drag of rows ends over `target`.
    void finishRowDrag(QObject* target);

    static QString rowsMimeType();

    /// Starts a drag of the selected rows (the view calls it when the mouse drags them).
    void startDrag(Qt::DropActions supportedActions) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(const QDropEvent* event) const;

    TMainForm& m_mainForm;
};

}  // namespace cm::ui
