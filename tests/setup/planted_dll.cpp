// Built as wtsapi32.dll: stands in for a DLL of a system DLL's name that a
// browser saved beside set-up in the download folder, or that lies in the
// temporary folder, where removal's copy runs. Whatever process loads it
// writes that process's path into the file HALVENOR_PLANTED_MARKER names,
// which the set-up tests look for. It exports the functions of WTSAPI32's
// that set-up once imported, as a DLL made to be planted would, so that a
// program that imports them starts and goes on: the query fails, and there
// is no memory to free.
#include <windows.h>

namespace {

void WriteMarker()
{
    wchar_t marker[MAX_PATH];
    const DWORD markerLength = GetEnvironmentVariableW(L"HALVENOR_PLANTED_MARKER", marker, MAX_PATH);
    if (markerLength == 0 || markerLength >= MAX_PATH) {
        return;
    }
    wchar_t program[MAX_PATH];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
    char text[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, program, static_cast<int>(programLength), text,
                                          static_cast<int>(sizeof text), nullptr, nullptr);
    const HANDLE file =
        CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(bytes), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        WriteMarker();
    }
    return TRUE;
}

extern "C" BOOL WINAPI WTSQuerySessionInformationW(HANDLE, DWORD, int, LPWSTR* buffer, DWORD* bytes)
{
    *buffer = nullptr;
    *bytes = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

extern "C" void WINAPI WTSFreeMemory(PVOID)
{
}
