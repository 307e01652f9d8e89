// Imports WTSAPI32 as set-up once did, and does nothing else: the set-up
// tests run it beside the planted wtsapi32.dll first, to show that Wine
// loads a DLL from a program's own folder there, and so that the planted
// DLL's absence from set-up's runs is set-up's own doing.
#include <windows.h>
#include <wtsapi32.h>

int wmain(int argc, wchar_t**)
{
    // Never called: the import is what counts.
    if (argc > 100) {
        WTSFreeMemory(nullptr);
    }
    return 0;
}
