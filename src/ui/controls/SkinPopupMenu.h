#pragma once

#include <QColor>
#include <QMenu>

namespace cm::ui {

/// A pop-up menu that draws itself: white, black border, a grey side bar at the left, 21 px items
/// and 5 px separators; the highlighted item is blue with white text. It keeps this look under
/// every skin.
class SkinPopupMenu final : public QMenu {
    Q_OBJECT

public:
    static constexpr int ItemHeight = 21;
    static constexpr int SeparatorHeight = 5;
    static constexpr int SideBarWidth = 26;
    static constexpr int SideBarColor = 13554646;
    static constexpr int SeparatorColor = 8684164;
    static constexpr int SelectedColor = 10504772;

    explicit SkinPopupMenu(QWidget* parent = nullptr);

    /// A colour given as one number with red in the low byte, then green, then blue.
    static QColor colorFromNumber(int number);

    /// Enables or disables the entry at `position`; separators count as entries. Positions
    /// outside the menu are ignored.
    void setItemEnabled(int position, bool enabled);
};

}  // namespace cm::ui
