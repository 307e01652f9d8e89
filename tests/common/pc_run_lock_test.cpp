// The PC's run lock: a run that finds the lock file held by another run,
// in any session, keeps out; with no set-up for all users there is no file,
// and nothing keeps a run from fixing the card.
#include "run_lock.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(PcRunLockTest, OneRunAtATimeWhereTheFileIsThere)
{
    // Wine gives processes' ids again soon: what a run that stopped half
    // way left behind goes first.
    const std::wstring folder = TestFolderPath(L"pc-run-lock");
    const Text file((folder + L"\\" + kPcRunLockName).c_str());
    DeleteFileW(file.c_str());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);

    {
        PcRunLock none;
        EXPECT_TRUE(none.Take(file)) << "no set-up for all users kept a run out";
    }
    WriteTestFile(file.c_str(), "");
    {
        // Someone who only reads the file, as any user may, keeps no run
        // out; a second run, in any session, is kept out.
        const HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, reader);
        PcRunLock first;
        EXPECT_TRUE(first.Take(file)) << "a reader kept the run out";
        PcRunLock second;
        EXPECT_FALSE(second.Take(file)) << "two runs held the PC's lock at once";
        if (reader != INVALID_HANDLE_VALUE) {
            CloseHandle(reader);
        }
    }
    PcRunLock after;
    EXPECT_TRUE(after.Take(file)) << "the lock stayed held after its run ended";

    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
