// The PC's log folder as a standard user may have left it, met by what works
// there with an administrator's or the system's rights: set-up for all
// users, its removal, and a run as the system at its start. Wine makes no
// reparse points and has one user, so what the file system says of those is
// stood in for (StandInForPlaceFacts); a hard link and a folder held open
// sharing nothing are real. Whatever the folder's state, nothing outside it
// is ever changed through it, nothing in it that is not set-up's is used,
// and the run as the system goes ahead.
#include "installation.h"
#include "installed_files.h"
#include "paths.h"
#include "pc_log_folder.h"
#include "protected_folder.h"
#include "run_lock.h"
#include "run_log.h"
#include "run_start.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the file system says of a place, judged: each row of facts, as a
// folder and as a file.
struct JudgeCase {
    const char* name;
    PlaceFacts facts;
    Place asFolder;
    Place asFile;
};

PlaceFacts Facts(DWORD openError, DWORD attributes, DWORD links, bool trustedOwner, bool othersMayChange)
{
    PlaceFacts facts;
    facts.openError = openError;
    facts.attributes = attributes;
    facts.links = links;
    facts.trustedOwner = trustedOwner;
    facts.othersMayChange = othersMayChange;
    return facts;
}

class JudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, SetUpsOnlyWhenNothingSaysOtherwise)
{
    const JudgeCase& c = GetParam();
    EXPECT_EQ(c.asFolder, JudgeFolder(c.facts)) << "as a folder";
    EXPECT_EQ(c.asFile, JudgeFile(c.facts)) << "as a file";
}

constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kLinkBit = FILE_ATTRIBUTE_REPARSE_POINT;

INSTANTIATE_TEST_SUITE_P(
    Places, JudgeTest,
    testing::Values(
        JudgeCase{"AFolderOfSetUps", Facts(0, kDir, 1, true, false), Place::kSetUps, Place::kNotAFile},
        JudgeCase{"AFileOfSetUps", Facts(0, kFile, 1, true, false), Place::kNotAFolder, Place::kSetUps},
        JudgeCase{"Missing", Facts(ERROR_FILE_NOT_FOUND, 0, 0, false, false), Place::kAbsent, Place::kAbsent},
        JudgeCase{"ItsFolderMissing", Facts(ERROR_PATH_NOT_FOUND, 0, 0, false, false), Place::kAbsent, Place::kAbsent},
        JudgeCase{"HeldSharingNothing", Facts(ERROR_SHARING_VIOLATION, 0, 0, false, false), Place::kBusy,
                  Place::kBusy},
        JudgeCase{"Refused", Facts(ERROR_ACCESS_DENIED, 0, 0, false, false), Place::kUnreadable, Place::kUnreadable},
        // A link is a link before anything else it says of itself.
        JudgeCase{"AJunction", Facts(0, kDir | kLinkBit, 1, true, false), Place::kLink, Place::kLink},
        JudgeCase{"ASymbolicLinkFile", Facts(0, kFile | kLinkBit, 1, true, false), Place::kLink, Place::kLink},
        JudgeCase{"AnotherUsers", Facts(0, kDir, 1, false, false), Place::kOtherOwner, Place::kNotAFile},
        JudgeCase{"AnotherUsersFile", Facts(0, kFile, 1, false, false), Place::kNotAFolder, Place::kOtherOwner},
        JudgeCase{"RightsThatLetOthersIn", Facts(0, kDir, 1, true, true), Place::kOpenToOthers, Place::kNotAFile},
        JudgeCase{"AFileOthersMayChange", Facts(0, kFile, 1, true, true), Place::kNotAFolder, Place::kOpenToOthers},
        JudgeCase{"AFileWithTwoNames", Facts(0, kFile, 2, true, false), Place::kNotAFolder, Place::kManyNames}),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

std::wstring Wide(const Text& text)
{
    return std::wstring(text.c_str(), text.size());
}

// The stand-in: the place whose path ends with g_standInEnd says of itself
// what g_standInAs makes it.
const wchar_t* g_standInEnd = nullptr;
Place g_standInAs = Place::kSetUps;

void StandIn(const Text& path, PlaceFacts* facts)
{
    const std::wstring whole = Wide(path);
    const std::wstring end = g_standInEnd != nullptr ? g_standInEnd : L"";
    if (end.empty() || whole.size() < end.size() || whole.compare(whole.size() - end.size(), end.size(), end) != 0 ||
        facts->openError != ERROR_SUCCESS) {
        return;
    }
    switch (g_standInAs) {
    case Place::kLink:
        facts->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        break;
    case Place::kOtherOwner:
        facts->trustedOwner = false;
        break;
    case Place::kOpenToOthers:
        facts->othersMayChange = true;
        break;
    default:
        break;
    }
}

// A row: the folder's state, and what each of the three makes of it.
struct FolderCase {
    const char* name;
    bool folderThere;
    const wchar_t* standInEnd;  // the place stood in for, by the end of its path
    Place standInAs;
    bool plantedSecondName;     // the new log is a hard link to a file outside
    bool heldSharingNothing;    // another program has the folder open, sharing nothing
    // Set-up for all users takes the folder.
    bool setUpTakesIt;
    // Removal removes all of it; otherwise what it leaves, by the end of its path.
    bool removalRemovesAll;
    const wchar_t* removalLeaves;
    // A run as the system keeps its record in it; it uses its lock.
    bool runKeepsRecord;
    bool runUsesLock;
};

// The folder itself, by the end of its path, and the place removal leaves,
// from the folder on.
constexpr wchar_t kTheFolder[] = L"\\halvenor-fix";
constexpr wchar_t kItself[] = L"";
constexpr wchar_t kItsLock[] = L"\\halvenor-fix.pc-lock";

class PcFolderStateTest : public testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        root_ = TestFolderPath(L"pc-folders");
        folder_ = root_ + L"\\halvenor-fix";
        outside_ = root_ + L"\\outside.txt";
        log_ = folder_ + L"\\halvenor-fix.log";
        Clean();
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        WriteTestFile(outside_, "outside");
        const FolderCase& c = GetParam();
        if (c.folderThere) {
            ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
            WriteTestFile(log_, "earlier record\r\n");
            WriteTestFile(folder_ + L"\\" + kPcRunLockName, "");
            if (c.plantedSecondName) {
                ASSERT_TRUE(CreateHardLinkW((log_ + L".new").c_str(), outside_.c_str(), nullptr));
            }
        }
        if (c.heldSharingNothing) {
            held_ = CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held_);
        }
        g_standInEnd = c.standInEnd;
        g_standInAs = c.standInAs;
        StandInForPlaceFacts(&StandIn);
    }
    void TearDown() override
    {
        StandInForPlaceFacts(nullptr);
        g_standInEnd = nullptr;
        if (held_ != INVALID_HANDLE_VALUE) {
            CloseHandle(held_);
        }
        EXPECT_EQ("outside", ReadTestFile(outside_)) << "the file outside the folder was changed through it";
        Clean();
    }
    void Clean()
    {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder_.c_str());
        DeleteFileW(outside_.c_str());
        RemoveDirectoryW(root_.c_str());
    }

    std::wstring root_;
    std::wstring folder_;
    std::wstring outside_;
    std::wstring log_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

TEST_P(PcFolderStateTest, SetUpTakesOnlyAFolderItCanMakeItsOwn)
{
    const FolderCase& c = GetParam();
    const std::string before = ReadTestFile(log_);
    PcLogFolder step(Text(folder_.c_str()));
    StepFailure failure;
    const bool took = step.Apply(&failure);
    EXPECT_EQ(c.setUpTakesIt, took) << failure.Describe().c_str();
    if (took) {
        StepFailure undone;
        EXPECT_TRUE(step.Undo(&undone)) << undone.Describe().c_str();
    } else {
        EXPECT_NE(std::wstring::npos, Wide(failure.Describe()).find(L"which ")) << failure.Describe().c_str();
    }
    EXPECT_EQ(before, ReadTestFile(log_)) << "set-up changed the log it found";
    EXPECT_EQ(c.folderThere, PathThere(folder_)) << "set-up did not leave the folder as it was";
}

TEST_P(PcFolderStateTest, RemovalLeavesWhatIsNotSetUpsAndSaysWhy)
{
    const FolderCase& c = GetParam();
    Installation installation;
    installation.scope = Scope::kAllUsers;
    installation.folder = Text((root_ + L"\\programs").c_str());
    installation.logFolder = Text(folder_.c_str());
    installation.log = Text(log_.c_str());
    UndoLog left;
    StepFailure failure;
    EXPECT_EQ(c.removalRemovesAll, RemoveInstalledFiles(installation, false, &left, &failure))
        << failure.Describe().c_str();
    if (c.removalRemovesAll) {
        EXPECT_FALSE(PathThere(folder_)) << "removal left the folder";
        return;
    }
    const std::wstring leaves = folder_ + c.removalLeaves;
    EXPECT_TRUE(PathThere(leaves)) << "removal did not leave " << std::string(leaves.begin(), leaves.end());
    ASSERT_GE(left.size(), 1);
    std::wstring said;
    for (int i = 0; i < left.size(); ++i) {
        said += Wide(left.at(i)) + L"\n";
    }
    EXPECT_NE(std::wstring::npos, said.find(leaves)) << std::string(said.begin(), said.end());
    if (c.standInEnd == kTheFolder) {
        EXPECT_EQ("earlier record\r\n", ReadTestFile(log_)) << "removal deleted through a folder it did not take";
    }
}

TEST_P(PcFolderStateTest, ARunAsTheSystemGoesAheadAndUsesOnlyWhatIsSetUps)
{
    const FolderCase& c = GetParam();
    const std::string before = ReadTestFile(log_);
    RunStart run(Scope::kAllUsers);
    run.Take(Text(folder_.c_str()), Text(log_.c_str()), true, StepFailure());
    EXPECT_FALSE(run.underWay()) << "the run was kept from the card";
    EXPECT_EQ(!c.runUsesLock && c.runKeepsRecord, !run.lockLine().empty()) << run.lockLine().c_str();
    Bytes record;
    record.Append("2026-12-15 00:00:00 +00:00  halvenor-fix-task\r\n  Result: 0 (0x00000000)\r\n\r\n");
    StepFailure failure;
    EXPECT_EQ(c.runKeepsRecord, run.KeepRecord(record, &failure)) << failure.Describe().c_str();
    const std::string after = ReadTestFile(log_) + ReadTestFile(log_ + L".waiting");
    if (c.runKeepsRecord) {
        EXPECT_NE(std::string::npos, after.find("halvenor-fix-task")) << after;
    } else {
        EXPECT_EQ(before, ReadTestFile(log_)) << "the run wrote in a folder that is not set-up's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, PcFolderStateTest,
    testing::Values(
        // Set-up makes it; removal and the run find nothing to do in it.
        FolderCase{"Absent", false, nullptr, Place::kSetUps, false, false, true, true, nullptr, false, false},
        FolderCase{"AReparsePoint", true, kTheFolder, Place::kLink, false, false, false, false, kItself, false, false},
        FolderCase{"AnotherUsersFolder", true, kTheFolder, Place::kOtherOwner, false, false, false, false, kItself,
                   false, false},
        // An owner that may change it makes it set-up's; as it is, it is not.
        FolderCase{"ATrustedOwnerWithLooseRights", true, kTheFolder, Place::kOpenToOthers, false, false, true,
                   false, kItself, false, false},
        FolderCase{"APlantedFileWithTwoNames", true, nullptr, Place::kSetUps, true, false, false, false,
                   L"\\halvenor-fix.log.new", false, true},
        FolderCase{"APlantedReparsePointFile", true, kItsLock, Place::kLink, false, false, false, false, kItsLock,
                   true, false},
        // Held open, sharing nothing: everything goes ahead but removal of
        // the folder itself, which says what holds it.
        FolderCase{"HeldOpenSharingNothing", true, nullptr, Place::kSetUps, false, true, true, false, kItself, true,
                   true}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// Holds the session's lock from a thread of its own until told to let go.
struct SessionLockHolder {
    HANDLE taken;
    HANDLE release;
};

DWORD WINAPI HoldSessionLock(void* context)
{
    auto* holder = static_cast<SessionLockHolder*>(context);
    RunLock session;
    session.Take(0);
    SetEvent(holder->taken);
    WaitForSingleObject(holder->release, INFINITE);
    return 0;
}

// A run as the system keeps to the PC's lock, which only the system and
// administrators can open, and to nothing a user could make or hold first:
// not the session's lock, not the lock 1.5.0 made, which users could read.
// Another holder of the PC's lock is another run as the system, or set-up.
TEST(RunStartTest, ARunAsTheSystemIsKeptOutOnlyByTheSystemsLock)
{
    const std::wstring folder = TestFolderPath(L"run-start");
    const std::wstring lock = folder + L"\\" + kPcRunLockName;
    const std::wstring oldLock = folder + L"\\" + kOldPcRunLockName;
    DeleteFileW(lock.c_str());
    DeleteFileW(oldLock.c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteTestFile(lock, "");
    WriteTestFile(oldLock, "");
    const Text path(folder.c_str());
    const Text log((folder + L"\\halvenor-fix.log").c_str());

    // Another thread holds the session's lock, as a squatted mutex would be
    // held; and the old lock's byte.
    const HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SessionLockHolder holder = {taken, release};
    const HANDLE thread = CreateThread(nullptr, 0, &HoldSessionLock, &holder, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken, 10000));
    const HANDLE old = CreateFileW(oldLock.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED at = {};
    ASSERT_TRUE(LockFileEx(old, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

    {
        RunStart system(Scope::kAllUsers);
        system.Take(path, log, true, StepFailure());
        EXPECT_FALSE(system.underWay()) << "a run as the system was kept out by a lock a user can hold";
        // While it runs, a second run as the system is kept out.
        RunStart second(Scope::kAllUsers);
        second.Take(path, log, true, StepFailure());
        EXPECT_TRUE(second.underWay()) << "two runs as the system at once";
    }
    {
        // A user's run keeps to its session.
        RunStart user(Scope::kThisUser);
        user.Take(path, log, true, StepFailure());
        EXPECT_TRUE(user.underWay()) << "a user's run went on beside another in its session";
    }
    SetEvent(release);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(taken);
    CloseHandle(release);
    CloseHandle(old);
    DeleteFileW(lock.c_str());
    DeleteFileW(oldLock.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
