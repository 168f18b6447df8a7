#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cm::platform {
class FileSystem;
}

namespace cm::app {

/// Where the Linux file managers look for a user's own menu entries. Each path is given without a
/// trailing '/'. An empty dataHome or configHome falls back to home + "/.local/share" or "/.config".
struct FileManagerHome {
    std::string home;  ///< $HOME
    std::string dataHome;  ///< $XDG_DATA_HOME, or ~/.local/share
    std::string configHome;  ///< $XDG_CONFIG_HOME, or ~/.config
    /// $XDG_CONFIG_DIRS, in order (else /etc/xdg): where Thunar finds the system's uca.xml when
    /// the user has none.
    std::vector<std::string> configDirs{};

    /// No folder at all: a system without these file managers (Windows), where nothing is written.
    bool servesNone() const { return home.empty() && dataHome.empty() && configHome.empty(); }
};

/// A line in every file of ours (the second line of a script, the first of the others). A file of
/// the same name without it belongs to the user and is neither replaced nor deleted.
inline constexpr std::string_view kFileManagerMarker
    = "# Written by Cindermoor; removed when Cindermoor is uninstalled.";

/// What every entry tells the user once the executable it starts is gone (the package removed
/// without the uninstall mode): a notification, else a message box, else a line on stderr; the
/// entry then fails. It stands in single quotes in sh, so it holds no ', % or backslash.
inline constexpr std::string_view kToolGoneMessage
    = "Cindermoor was removed from this computer, so this menu entry no longer does anything.";
static_assert(kToolGoneMessage.find_first_of("'%\\") == std::string_view::npos);

/// Our Thunar custom actions are the ones whose unique id starts with this.
inline constexpr std::string_view kThunarIdPrefix = "cindermoor-";

/// Writes the folder entries of kFileManagerVerbs for this executable, for each file manager:
///  - Nautilus and Caja: one executable sh script per entry, named by its caption, in
///    dataHome/nautilus/scripts and configHome/caja/scripts;
///  - Dolphin: cindermoor.desktop (executable) in dataHome/kio/servicemenus (KDE 6) and
///    dataHome/kservices5/ServiceMenus (KDE 5);
///  - Nemo: dataHome/nemo/actions/cindermoor-<verb>.nemo_action;
///  - Thunar: our actions in configHome/Thunar/uca.xml, the user's other actions kept as they were.
///    A user without a uca.xml of their own sees the system's; theirs then starts as a copy of it,
///    so that its actions stay. A uca.xml without an <actions> root is left alone.
/// Missing folders are created. Every file manager is attempted even when an earlier one fails;
/// the first FileError is thrown afterwards.
void WriteFileManagerVerbs(platform::FileSystem& fs, const FileManagerHome& where, const std::string& exePath);

/// Deletes the files written above that carry kFileManagerMarker and takes our actions out of
/// uca.xml; a uca.xml left as Thunar would read without it (the system's, or no actions) is
/// deleted. Missing files are no error; failures are reported as in WriteFileManagerVerbs.
void RemoveFileManagerVerbs(platform::FileSystem& fs, const FileManagerHome& where);

}  // namespace cm::app
