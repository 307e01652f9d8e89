// The PC's run lock: a run that finds the lock file held by another run,
// in any session, keeps out; with no set-up for all users there is no file,
// and nothing keeps a run from fixing the card.
#include "run_lock.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(PcRunLockTest, OneRunAtATimeWhereTheFileIsThere)
{
    const std::wstring folder = TestFolderPath(L"pc-run-lock");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const Text file((folder + L"\\" + kPcRunLockName).c_str());

    {
        PcRunLock none;
        EXPECT_TRUE(none.Take(file)) << "no set-up for all users kept a run out";
    }
    WriteTestFile(file.c_str(), "");
    {
        PcRunLock first;
        ASSERT_TRUE(first.Take(file));
        PcRunLock second;
        EXPECT_FALSE(second.Take(file)) << "two runs held the PC's lock at once";
        // A user may only read the file: a reader that shares it is held
        // out too, since the run holds it alone.
        const HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, reader);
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
