#include "ui/main/DirListModel.h"

#include <QStringDecoder>

#include "ui/controls/Pictures.h"

namespace cm::ui {

namespace {

// A selected row shows its icon as it is: the style would otherwise tint it with the selection
// colour, and an icon of that colour would vanish into the row.
QIcon rowIcon(const QString& resource)
{
    const QPixmap picture = Picture(resource);
    QIcon icon(picture);
    icon.addPixmap(picture, QIcon::Selected);
    return icon;
}

}  // namespace

DirListModel::DirListModel(const store::DirList& list, QObject* parent)
    : QAbstractTableModel(parent)
    , m_list(list)
    , m_icons{rowIcon(QStringLiteral(":/images/icons/open.svg")), rowIcon(QStringLiteral(":/images/icons/typea.svg")),
              rowIcon(QStringLiteral(":/images/icons/typeb.svg"))}
{
}

int DirListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.size());
}

int DirListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QString DirListModel::pathText(std::string_view path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QString DirListModel::stateText(std::string_view state)
{
    QStringDecoder gbk("GBK");
    if (!gbk.isValid()) {
        // A Qt without ICU (the Windows build) knows no GBK; the one GBK word the list holds is ours.
        if (state == store::kStateTypeB)
            return QStringLiteral(u"\u7C7B\u578BB");
        return QString::fromLatin1(state.data(), static_cast<qsizetype>(state.size()));
    }
    return gbk(QByteArrayView(state.data(), static_cast<qsizetype>(state.size())));
}

QVariant DirListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::DirEntry& row = m_list[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return index.column() == 0 ? pathText(row.path()) : stateText(row.stateWord());
    case Qt::DecorationRole:
        if (index.column() == 0 && row.imageIndex >= 0 && row.imageIndex < 3)
            return m_icons[row.imageIndex];
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DirListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

Qt::DropActions DirListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

void DirListModel::reset()
{
    // The rows were read again or changed: the folders selected stay selected, wherever they are.
    m_restoring = true;
    beginResetModel();
    endResetModel();
    if (m_selection) {
        QItemSelection selection;
        for (const std::string& path : m_selectedPaths) {
            if (const auto row = m_list.findPath(path)) {
                const int r = static_cast<int>(*row);
                selection.select(index(r, 0), index(r, 1));
            }
        }
        m_selection->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    m_restoring = false;
    remember();
}

void DirListModel::attachSelection(QItemSelectionModel* selection)
{
    m_selection = selection;
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_restoring)
            remember();
    });
}

void DirListModel::remember()
{
    m_selectedPaths.clear();
    if (!m_selection)
        return;
    for (const QModelIndex& row : m_selection->selectedRows())
        if (static_cast<std::size_t>(row.row()) < m_list.size())
            m_selectedPaths.emplace_back(m_list[static_cast<std::size_t>(row.row())].path());
}

void DirListModel::selectPath(const std::string& path)
{
    const auto row = m_list.findPath(path);
    if (!m_selection || !row)
        return;
    const int r = static_cast<int>(*row);
    m_selection->select(QItemSelection(index(r, 0), index(r, 1)), QItemSelectionModel::Select);
}

}  // namespace cm::ui
