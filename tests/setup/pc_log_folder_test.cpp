// The PC's log folder: the security it is given, read ACE by ACE from what
// is passed to Windows, and what securing it does with a folder that is
// missing, one that is there, and a name that is not a plain folder.
#include "paths.h"
#include "pc_log_folder.h"

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

namespace {

constexpr ACCESS_MASK kAnyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                  FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

bool Is(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

// Only the system and administrators may change the folder or what is in
// it; users read it; nobody else is named; nothing is inherited.
TEST(ProtectedFolderTest, SecurityLetsUsersOnlyRead)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kPcLogFolderSecurity, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(0, control & SE_DACL_PROTECTED) << "the folder would inherit %ProgramData%'s rights";
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    EXPECT_TRUE(owner != nullptr && Is(owner, WinBuiltinAdministratorsSid));

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    bool system = false;
    bool administrators = false;
    bool users = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, header->AceType) << "ACE " << i;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // What the folder gives, the files in it and folders below get too.
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
        if (Is(sid, WinLocalSystemSid) || Is(sid, WinBuiltinAdministratorsSid)) {
            EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), allowed->Mask) << "ACE " << i;
            (Is(sid, WinLocalSystemSid) ? system : administrators) = true;
        } else if (Is(sid, WinBuiltinUsersSid)) {
            EXPECT_EQ(0u, allowed->Mask & kAnyWrite) << "users may write: mask 0x" << std::hex << allowed->Mask;
            EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ), allowed->Mask & FILE_GENERIC_READ);
            users = true;
        } else {
            ADD_FAILURE() << "ACE " << i << " names another account or group";
        }
    }
    EXPECT_TRUE(system && administrators && users);
    LocalFree(descriptor);
}

std::wstring Wide(const Text& text)
{
    return std::wstring(text.c_str(), text.size());
}

class SecurePcFolderTest : public testing::Test {
protected:
    // Wine gives processes' ids again soon: what a run that stopped half
    // way left behind goes first.
    void SetUp() override
    {
        const std::wstring parent = TestFolderPath(L"protected-folder");
        parent_ = Text(parent.c_str());
        path_ = JoinPath(parent_, L"halvenor-fix");
        Clean();
        ASSERT_TRUE(CreateDirectoryW(parent_.c_str(), nullptr));
    }
    void TearDown() override { Clean(); }
    void Clean()
    {
        DeleteFileW(JoinPath(path_, L"halvenor-fix.log").c_str());
        RemoveDirectoryW(path_.c_str());
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(JoinPath(parent_, L"elsewhere").c_str());
        RemoveDirectoryW(parent_.c_str());
    }

    Text parent_;
    Text path_;
};

// Missing: created, and taken away again by undo, unless something was put
// in it since.
TEST_F(SecurePcFolderTest, CreatesAMissingFolder)
{
    FolderSecuring securing;
    StepFailure failure;
    ASSERT_TRUE(SecurePcFolder(path_, &securing, &failure)) << failure.Describe().c_str();
    EXPECT_TRUE(securing.created);
    EXPECT_TRUE(FolderExists(path_));
    ASSERT_TRUE(UnsecurePcFolder(path_, &securing, &failure)) << failure.Describe().c_str();
    EXPECT_FALSE(PathExists(path_));

    ASSERT_TRUE(SecurePcFolder(path_, &securing, &failure));
    const HANDLE log = CreateFileW(JoinPath(path_, L"halvenor-fix.log").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, log);
    CloseHandle(log);
    EXPECT_FALSE(UnsecurePcFolder(path_, &securing, &failure));
    EXPECT_TRUE(PathExists(JoinPath(path_, L"halvenor-fix.log"))) << "undo took a log it did not make";
}

// There already, as set-up left it: kept, its security set through its
// handle, and the earlier security kept for undo.
TEST_F(SecurePcFolderTest, KeepsAFolderThatIsThere)
{
    ASSERT_TRUE(CreateDirectoryW(path_.c_str(), nullptr));
    FolderSecuring securing;
    StepFailure failure;
    ASSERT_TRUE(SecurePcFolder(path_, &securing, &failure)) << failure.Describe().c_str();
    EXPECT_FALSE(securing.created);
    EXPECT_FALSE(securing.previousSecurity.empty());
    ASSERT_TRUE(UnsecurePcFolder(path_, &securing, &failure)) << failure.Describe().c_str();
    EXPECT_TRUE(FolderExists(path_));
}

// A file of that name, or a link to another folder, is refused and left as
// it is: the system is never led to write elsewhere.
TEST_F(SecurePcFolderTest, RefusesAFile)
{
    const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    FolderSecuring securing;
    StepFailure failure;
    EXPECT_FALSE(SecurePcFolder(path_, &securing, &failure));
    EXPECT_NE(std::wstring::npos, Wide(failure.Describe()).find(L"which is a file, not a folder"))
        << failure.Describe().c_str();
    EXPECT_FALSE(FolderExists(path_));
    EXPECT_TRUE(PathExists(path_)) << "the file was taken away";
}

TEST_F(SecurePcFolderTest, RefusesALinkToAnotherFolder)
{
    FolderSecuring securing;
    const Text elsewhere = JoinPath(parent_, L"elsewhere");
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    if (!CreateSymbolicLinkW(path_.c_str(), elsewhere.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "a directory link cannot be made here (" << GetLastError() << "): Wine, not the code";
    }
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "the link made here does not read as a reparse point (attributes 0x" << std::hex
                     << attributes << "): Wine, not the code";
    }
    StepFailure linkFailure;
    EXPECT_FALSE(SecurePcFolder(path_, &securing, &linkFailure));
    EXPECT_NE(std::wstring::npos, Wide(linkFailure.Describe()).find(L"which is a link"))
        << linkFailure.Describe().c_str();
    RemoveDirectoryW(path_.c_str());
}

}  // namespace
