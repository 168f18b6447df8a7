#pragma once

#include <QRect>

class QLineEdit;
class QWidget;

namespace cm::ui {

/// A line edit for a password whose every character shows as "*", on every platform: the
/// Windows and Fusion styles would show "●", and a style sheet's password character is not
/// honoured by every style.
QLineEdit* CreateMaskedEdit(QWidget* parent, const char* objectName, QRect geometry);

}  // namespace cm::ui
