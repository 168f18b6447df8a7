#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QItemSelectionModel>

#include "store/DirList.h"

namespace cm::ui {

/// Shows the protected-folder list: column 0 the folder path, column 1 the state word, the row's
/// icon by its image index. The list's selection flags and the view's selection are kept equal
/// through this adapter only: the view's changes flow into the flags as they happen, and after
/// a store routine has changed the flags, pushSelection() hands them to the view.
class DirListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DirListModel(store::DirList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;

    /// Rows, states or the number of rows changed: redraw everything.
    void reset();

    void attachSelection(QItemSelectionModel* selection);
    /// The list's selection flags -> the view.
    void pushSelection();

    /// How a stored text is shown: folder paths are the file system's bytes (UTF-8); the state
    /// word may be the tool's GBK literal.
    static QString pathText(std::string_view path);
    static QString stateText(std::string_view state);

private:
    void pullSelection();

    store::DirList& m_list;
    QItemSelectionModel* m_selection = nullptr;
    bool m_pushing = false;
    QIcon m_icons[3];
};

}  // namespace cm::ui
