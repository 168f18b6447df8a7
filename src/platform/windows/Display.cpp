#include "platform/Display.h"

#include <windows.h>

// kernel32's, documented with werapi.h; mingw-w64's werapi.h does not compile, so it is declared
// here with the one flag used.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD kWerNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

namespace cm::platform {

// A Windows session always has a desktop; running as a service without one is not a use case.
bool displayReachable()
{
    return true;
}

// Crash reports leave out the heap, where typed passwords live. Other processes of this user may
// still read our memory: Windows has no cheap switch against that.
void protectProcessMemory()
{
    WerSetFlags(kWerNoHeap);
}

}  // namespace cm::platform
