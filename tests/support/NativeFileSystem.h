#pragma once

// The real file system of the platform the tests run on.
#ifdef _WIN32
#include "platform/windows/WinFileSystem.h"
namespace cm::test {
using NativeFileSystem = platform::WinFileSystem;
}
#else
#include "platform/linux/LinuxFileSystem.h"
namespace cm::test {
using NativeFileSystem = platform::LinuxFileSystem;
}
#endif
