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

// Writes <result> to the file that HALVENOR_TEST_FINISHED_MARKER names, if
// it is set: the runner keeps it when Wine does not end the process after.
void MarkFinished(int result)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"HALVENOR_TEST_FINISHED_MARKER", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char digits[16];
        const int size = wsprintfA(digits, "%d\n", result);
        DWORD written = 0;
        WriteFile(file, digits, static_cast<DWORD>(size), &written, nullptr);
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
    const int result = RUN_ALL_TESTS();
    MarkFinished(result);
    return result;
}
