#include "ui/main/DirListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

namespace cm::ui {

DirListView::DirListView(QWidget* parent)
    : QTreeView(parent)
    , runDrag([](QDrag& drag) -> QObject* {
        drag.exec(Qt::MoveAction);
        return drag.target();
    })
    , sourceOf([](const QDropEvent* event) -> const QObject* { return event->source(); })
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // A long path is cut in the middle, so that the folder's own name stays in view.
    setTextElideMode(Qt::ElideMiddle);
}

QString DirListView::rowsMimeType()
{
    return QStringLiteral("application/x-cindermoor-rows");
}

void DirListView::startDrag(Qt::DropActions)
{
    if (selectionModel()->selectedRows().isEmpty())
        return;
    // A type of our own: no file manager takes the rows (and no folder is moved by mistake).
    auto* mime = new QMimeData;
    mime->setData(rowsMimeType(), QByteArray::number(selectionModel()->selectedRows().size()));
    QDrag drag(this);
    drag.setMimeData(mime);
    finishRowDrag(runDrag(drag));
}

void DirListView::finishRowDrag(QObject* target)
{
    if (target == this || target == viewport())
        return;
    Q_EMIT removeRequested();
}

bool DirListView::fromBrowser(const QObject* source) const
{
    return source && m_browserTree && (source == m_browserTree || source == m_browserTree->viewport());
}

bool DirListView::acceptable(const QDropEvent* event) const
{
    const QObject* source = sourceOf(event);
    if (source == this || source == viewport())
        return true;
    if (fromBrowser(source))
        return true;
    return !source && event->mimeData()->hasUrls() && m_acceptsFiles;
}

void DirListView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);  // an enter is a move that has just begun
}

void DirListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DirListView::dropEvent(QDropEvent* event)
{
    const QObject* source = sourceOf(event);
    if (fromBrowser(source)) {
        event->acceptProposedAction();
        Q_EMIT browserFolderDropped(event->mimeData()->urls());
    } else if (!source && event->mimeData()->hasUrls() && m_acceptsFiles) {
        event->acceptProposedAction();
        Q_EMIT filesDropped(event->mimeData()->urls());
    } else {
        event->acceptProposedAction();  // its own rows: released over the list, they stay
    }
}

}  // namespace cm::ui
