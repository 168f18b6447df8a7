// Window tests share one QApplication, offscreen unless the caller chose a platform.

#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "support/TempDir.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt wants a private runtime folder; never touch the user's own.
    static cm::test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
