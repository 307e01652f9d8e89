// Test entry: the tool runs on a single-threaded apartment, and so do its tests.
#include <objbase.h>

#include <gtest/gtest.h>

namespace {

// Creates the file that HALVENOR_TEST_STARTED_MARKER names, if it is set: the
// test runner reads it as proof that Wine started the process and the test's
// own code ran, so a later failure is the test's.
void MarkStarted()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"HALVENOR_TEST_STARTED_MARKER", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    MarkStarted();
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
