#pragma once

#include <QIODevice>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "ui/controls/RunPicture.h"

namespace cm::ui {

/// The tool's fixed pictures, named by the resource path of their SVG source
/// (":/images/main/background.svg"). The build renders every source ahead into pixels, which are
/// only unpacked when shown; a picture without them is rendered from its SVG. Either way each
/// picture is made once per process and then shared. A missing picture is null.
QPixmap Picture(const QString& svgResource);

/// A window background: the picture as runs of equal pixels (see RunPicture), made once per
/// process. The build keeps backgrounds so; any other picture is turned into runs when asked.
RunPicture BackgroundPicture(const QString& svgResource);

/// A picture's size, without making it; empty for a missing picture.
QSize PictureSize(const QString& svgResource);

/// An icon of a picture at the sizes window lists and task bars show (16 to 64 pixels), made
/// once from the picture; without sizes of its own, an icon is drawn at every size for every
/// window.
QIcon PictureIcon(const QString& svgResource);

/// Draws SVG at its own size or the one given, through Qt's SVG image plugin: the program loads
/// the SVG code only when a picture that the build did not make is needed. Premultiplied ARGB32;
/// null where the source is no picture.
QImage ReadSvg(QIODevice& source, QSize size = {});

}  // namespace cm::ui
