#pragma once

#include <QString>

namespace cm::ui {

/// The family that draws the tool's Chinese texts (the state word "类型B", the disguise names)
/// where the usual fonts have no CJK glyphs. The Debian package depends on it
/// (fonts-wqy-microhei).
QString CjkFallbackFamily();

/// Makes every window fall back to the CJK family for the characters its own font lacks: the
/// application font lists it after its own family, and the families the pictures and the
/// platform name are substituted by it. Latin text keeps its font. Call once the application
/// exists; calling again changes nothing.
void InstallCjkFallback();

}  // namespace cm::ui
