#include "ui/main/TFormBrowDir.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include "ui/controls/ImageButton.h"

namespace cm::ui {

TFormBrowDir::TFormBrowDir()
    : ShapedWindow(QStringLiteral(":/images/browser/background.svg"), nullptr, Qt::WindowStaysOnTopHint)
    // The model's own provider knows only icon themes, which many desktops lack; this one falls
    // back to the style's folder icons.
    , m_icons(std::make_unique<QFileIconProvider>())
{
    setObjectName(QStringLiteral("FormBrowDir"));
    setWindowTitle(QStringLiteral("Browse Folder"));

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("O_STV_BrowDir"));
    m_tree->setGeometry(12, 32, 369, 289);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(19);
    // The root is the only top item and always open: an arrow there could only hide everything.
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setDefaultDropAction(Qt::CopyAction);
    m_tree->setContextMenuPolicy(Qt::PreventContextMenu);  // a right click shows nothing

    auto* ok = ImageButton::create(this, "Button1", "small/ok", {238, 332});
    auto* cancel = ImageButton::create(this, "Button2", "small/cancel", {310, 332});
    connect(ok, &QAbstractButton::clicked, this, &TFormBrowDir::Button1Click);
    connect(cancel, &QAbstractButton::clicked, this, &TFormBrowDir::Button2Click);
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!index.parent().isValid())
            m_tree->expand(index);  // a double click or the Left key on the root
    });
    // The model (a watcher and a reader thread on the file system) is made at the first showing.
}

TFormBrowDir::~TFormBrowDir()
{
    delete m_model;  // before the icon provider it uses
}

void TFormBrowDir::rebuild()
{
    // A fresh model reads the file system as it is now; it then follows changes by itself. It
    // opens with nothing selected, so that OK adds nothing the user did not pick.
    auto* model = new QFileSystemModel(this);
    model->setIconProvider(m_icons.get());
    model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
    model->setReadOnly(true);
    model->setRootPath(QDir::rootPath());
    m_tree->setModel(model);
    for (int column = 1; column < model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setRootIndex({});
    m_tree->expand(model->index(QDir::rootPath()));
    delete m_model;
    m_model = model;
}

void TFormBrowDir::selectPath(const QString& path)
{
    if (!m_model)
        return;  // never shown: nothing to pick from
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

std::string TFormBrowDir::selectedPath() const
{
    const QModelIndexList rows
        = m_tree->selectionModel() ? m_tree->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return {};
    return QFile::encodeName(m_model->filePath(rows.first())).toStdString();
}

void TFormBrowDir::showBrowser()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    show();
}

void TFormBrowDir::showEvent(QShowEvent* event)
{
    ShapedWindow::showEvent(event);
    rebuild();
}

void TFormBrowDir::Button1Click()
{
    const std::string path = selectedPath();
    close();
    if (!path.empty() && QFileInfo(QString::fromStdString(path)).isDir())
        Q_EMIT folderChosen(path);
}

void TFormBrowDir::Button2Click()
{
    close();
}

}  // namespace cm::ui
