// The PC's run lock: a run as the system that finds the lock file held by
// another, or set-up, keeps out; with no set-up for all users there is no
// file, and nothing keeps a run from fixing the card; it goes with its
// holder.
#include "run_lock.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(PcRunLockTest, OneRunAtATimeWhereTheFileIsThere)
{
    // Wine gives processes' ids again soon: what a run that stopped half
    // way left behind goes first.
    const std::wstring path = TestFolderPath(L"pc-run-lock");
    const Text folder(path.c_str());
    const std::wstring file = path + L"\\" + kPcRunLockName;
    DeleteFileW(file.c_str());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HeldFolder held;
    StepFailure failure;
    ASSERT_TRUE(held.Hold(folder, FolderKind::kPcLog, &failure)) << failure.Describe().c_str();

    Place place = Place::kSetUps;
    {
        PcRunLock none;
        EXPECT_EQ(PcRunLock::Taken::kNoLock, none.Take(held, 0, &place)) << "no set-up for all users kept a run out";
        EXPECT_EQ(Place::kAbsent, place);
    }
    WriteTestFile(file, "");
    {
        PcRunLock first;
        EXPECT_EQ(PcRunLock::Taken::kHeld, first.Take(held, 0, &place));
        PcRunLock second;
        EXPECT_EQ(PcRunLock::Taken::kByOther, second.Take(held, 300, &place)) << "two runs held the PC's lock at once";
        first.Release();
        EXPECT_EQ(PcRunLock::Taken::kHeld, second.Take(held, 0, &place)) << "the lock stayed held after it was let go";
    }
    PcRunLock after;
    EXPECT_EQ(PcRunLock::Taken::kHeld, after.Take(held, 0, &place)) << "the lock stayed held after its run ended";
    after.Release();
    held.Close();
    DeleteFileW(file.c_str());
    RemoveDirectoryW(path.c_str());
}

}  // namespace
