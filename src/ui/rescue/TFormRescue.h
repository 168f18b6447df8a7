#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>

#include "app/Rescue.h"
#include "ui/controls/ShapedWindow.h"

class QLabel;
class QListWidget;

namespace cm::platform {
class FileSystem;
class FolderWalker;
}  // namespace cm::platform

namespace cm::ui {

class ImageButton;

/// The search for folders this tool locked that no list names: it looks through a folder's tree
/// on a thread of its own, shows how many folders it has looked at, and then lists what it found,
/// every folder ticked but those the list names already, which are shown greyed, unticked and
/// marked so. OK (also the Enter key) reports the ticked folders, Cancel (also Escape) reports
/// none; either closes the window. Cancel while it looks stops the search and shows what was
/// found so far. Nothing on the disk or in the list changes here.
class TFormRescue final : public ShapedWindow {
    Q_OBJECT

public:
    /// Tells which found folders the list names already; may throw when the list cannot be read.
    using ListedCheck = std::function<std::vector<bool>(const std::vector<app::LockedFolder>&)>;

    TFormRescue(const platform::FileSystem& fs, std::string root,
                std::unique_ptr<platform::FolderWalker> walker = nullptr, ListedCheck listed = {});
    ~TFormRescue() override;

    /// Starts the search (once).
    void start();
    bool searching() const { return m_thread.joinable(); }
    const app::RescueScan& scan() const { return m_scan; }

    void O_BU_OKClick();
    void O_BU_CancleClick();

    QListWidget* list() const { return m_list; }
    QLabel* status() const { return m_status; }

Q_SIGNALS:
    /// The window is done: the folders the user kept ticked, none after Cancel.
    void finished(const std::vector<app::LockedFolder>& chosen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void poll();
    void showFound();
    void finish(std::vector<app::LockedFolder> chosen);

    const platform::FileSystem& m_fs;
    const std::string m_root;
    std::unique_ptr<platform::FolderWalker> m_walker;
    ListedCheck m_listedCheck;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::uint64_t> m_seen{0};
    app::RescueScan m_scan;  // written by the search thread until m_done
    std::string m_error;  // likewise
    QTimer m_poll;
    bool m_finished = false;

    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;
    ImageButton* m_ok = nullptr;
};

}  // namespace cm::ui
