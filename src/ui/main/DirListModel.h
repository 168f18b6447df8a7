#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QItemSelectionModel>

#include <string>
#include <vector>

#include "store/DirList.h"

namespace cm::ui {

/// Shows the protected-folder list: column 0 the folder path, column 1 the state word, the row's
/// icon by its image index. The selection is the view's; across a change of the rows (another
/// process's save read again, rows removed) the selected folders stay selected by their paths.
class DirListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DirListModel(const store::DirList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;

    /// Rows, states or the number of rows changed: redraw everything.
    void reset();

    void attachSelection(QItemSelectionModel* selection);
    /// Adds the row of this folder to the selection.
    void selectPath(const std::string& path);

    /// How a stored text is shown: folder paths are the file system's bytes (UTF-8); the state
    /// word may be the tool's GBK literal.
    static QString pathText(std::string_view path);
    static QString stateText(std::string_view state);

private:
    void remember();

    const store::DirList& m_list;
    QItemSelectionModel* m_selection = nullptr;
    std::vector<std::string> m_selectedPaths;
    bool m_restoring = false;
    QIcon m_icons[3];
};

}  // namespace cm::ui
