#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace cm::ui {

/// One line of text on the first-start banner.
struct BannerLine {
    QString text;
    QFont font;
    QRect box;  ///< where it is drawn, in banner pixels
    bool password = false;  ///< part of the password (drawn bold, in the accent colour)
};

/// Where the banner's text may go: right of the key, inside the rim.
inline constexpr QRect kBannerTextArea{36, 2, 212, 30};
/// The smallest type the password is drawn in.
inline constexpr int kBannerLeastPixels = 8;

/// How the first-start banner lays out its caption and the default password: on one line when
/// both fit, else the caption above the password, which may be broken over two lines, in smaller
/// type down to kBannerLeastPixels. Empty when even that cannot show the password whole.
std::vector<BannerLine> DefaultBannerLayout(const QString& password);

/// Whether the banner shows this default password (UTF-8) whole.
bool DefaultBannerShowsWhole(const std::string& password);

/// The first-start banner, naming the password of a fresh installation.
QPixmap DefaultPasswordBanner(const std::string& defaultPassword);

}  // namespace cm::ui
