// Putting the programs in place, on real files: a first install creates the
// folders and Undo takes them away again; an update that fails half way puts
// every earlier file back as it was; a copy that fails leaves nothing behind.
#include "file_replacement.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

class FileReplacementTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = TestFolderPath(L"file-replacement-test");
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\source").c_str(), nullptr));
        WriteTestFile(root_ + L"\\source\\tool.exe", "new tool");
        WriteTestFile(root_ + L"\\source\\setup.exe", "new setup");
    }
    void TearDown() override
    {
        // The fixture's own files, whatever a failed case left.
        const wchar_t* files[] = {L"\\source\\tool.exe", L"\\source\\setup.exe", L"\\Programs\\app\\tool.exe",
                                  L"\\Programs\\app\\setup.exe", L"\\Programs\\app\\tool.exe.old",
                                  L"\\Programs\\app\\setup.exe.old\\keep", L"\\Programs\\app\\tool.exe.new",
                                  L"\\Programs\\app\\setup.exe.new"};
        for (const wchar_t* file : files) {
            DeleteFileW((root_ + file).c_str());
        }
        const wchar_t* folders[] = {L"\\Programs\\app\\setup.exe.old", L"\\Programs\\app", L"\\Programs",
                                    L"\\source", L""};
        for (const wchar_t* folder : folders) {
            RemoveDirectoryW((root_ + folder).c_str());
        }
    }

    std::wstring Path(const wchar_t* relative) const { return root_ + relative; }

    std::unique_ptr<FileReplacement> Make() const
    {
        auto files = std::make_unique<FileReplacement>(Path(L"\\Programs").c_str(), Path(L"\\Programs\\app").c_str());
        files->Add(Path(L"\\source\\tool.exe").c_str(), L"tool.exe");
        files->Add(Path(L"\\source\\setup.exe").c_str(), L"setup.exe");
        return files;
    }

    std::wstring root_;
};

TEST_F(FileReplacementTest, FirstInstallCreatesTheFoldersAndUndoRemovesThem)
{
    std::unique_ptr<FileReplacement> files = Make();
    StepFailure failure;
    ASSERT_TRUE(files->Stage(&failure) && files->Commit(&failure)) << failure.Describe().c_str();
    EXPECT_EQ("new tool", ReadTestFile(Path(L"\\Programs\\app\\tool.exe")));
    EXPECT_EQ("new setup", ReadTestFile(Path(L"\\Programs\\app\\setup.exe")));
    EXPECT_FALSE(files->Replaced());
    EXPECT_TRUE(files->CreatedParent());

    EXPECT_TRUE(files->Undo(&failure)) << failure.Describe().c_str();
    EXPECT_FALSE(PathThere(Path(L"\\Programs")));
    files.reset();
}

TEST_F(FileReplacementTest, FinishedUpdateLeavesOnlyTheNewFiles)
{
    ASSERT_TRUE(CreateDirectoryW(Path(L"\\Programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Path(L"\\Programs\\app").c_str(), nullptr));
    WriteTestFile(Path(L"\\Programs\\app\\tool.exe"), "old tool");
    std::unique_ptr<FileReplacement> files = Make();
    StepFailure failure;
    ASSERT_TRUE(files->Stage(&failure) && files->Commit(&failure)) << failure.Describe().c_str();
    files->Finish();
    files.reset();
    EXPECT_EQ("new tool", ReadTestFile(Path(L"\\Programs\\app\\tool.exe")));
    for (const wchar_t* leftover : {L"\\Programs\\app\\tool.exe.old", L"\\Programs\\app\\tool.exe.new",
                                    L"\\Programs\\app\\setup.exe.new"}) {
        EXPECT_FALSE(PathThere(Path(leftover))) << leftover;
    }
}

TEST_F(FileReplacementTest, UpdateFailingHalfWayPutsTheEarlierFilesBack)
{
    ASSERT_TRUE(CreateDirectoryW(Path(L"\\Programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Path(L"\\Programs\\app").c_str(), nullptr));
    WriteTestFile(Path(L"\\Programs\\app\\tool.exe"), "old tool");
    WriteTestFile(Path(L"\\Programs\\app\\setup.exe"), "old setup");
    // The second file cannot be moved aside: a folder that is not empty
    // holds its .old name. The first has been replaced by then.
    ASSERT_TRUE(CreateDirectoryW(Path(L"\\Programs\\app\\setup.exe.old").c_str(), nullptr));
    WriteTestFile(Path(L"\\Programs\\app\\setup.exe.old\\keep"), "x");

    std::unique_ptr<FileReplacement> files = Make();
    StepFailure failure;
    ASSERT_TRUE(files->Stage(&failure)) << failure.Describe().c_str();
    EXPECT_FALSE(files->Commit(&failure));
    EXPECT_NE(nullptr, wcsstr(failure.step.c_str(), L"setup.exe")) << failure.step.c_str();
    EXPECT_EQ("new tool", ReadTestFile(Path(L"\\Programs\\app\\tool.exe"))) << "the first file was not replaced";

    EXPECT_TRUE(files->Undo(&failure)) << failure.Describe().c_str();
    files.reset();
    EXPECT_EQ("old tool", ReadTestFile(Path(L"\\Programs\\app\\tool.exe")));
    EXPECT_EQ("old setup", ReadTestFile(Path(L"\\Programs\\app\\setup.exe")));
    for (const wchar_t* leftover : {L"\\Programs\\app\\tool.exe.old", L"\\Programs\\app\\tool.exe.new",
                                    L"\\Programs\\app\\setup.exe.new"}) {
        EXPECT_FALSE(PathThere(Path(leftover))) << leftover;
    }
}

TEST_F(FileReplacementTest, FailedCopyLeavesNothingBehind)
{
    DeleteFileW(Path(L"\\source\\setup.exe").c_str());
    std::unique_ptr<FileReplacement> files = Make();
    StepFailure failure;
    EXPECT_FALSE(files->Stage(&failure));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), failure.result);
    files.reset();  // the destructor undoes
    EXPECT_FALSE(PathThere(Path(L"\\Programs")));
}

// A file copied by its name that is not the file held open as its original
// (swapped at that name since) is refused, and nothing stays behind; the
// one held passes.
TEST_F(FileReplacementTest, ACopyUnlikeTheHeldOriginalIsRefused)
{
    WriteTestFile(Path(L"\\source\\held.exe"), "new setup");
    const HANDLE held = CreateFileW(Path(L"\\source\\held.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    for (const auto& [source, passes] : {std::pair<const char*, bool>{"new setup", true}, {"swapped", false}}) {
        WriteTestFile(Path(L"\\source\\setup.exe"), source);
        FileReplacement files(Path(L"\\Programs").c_str(), Path(L"\\Programs\\app").c_str());
        files.Add(Path(L"\\source\\setup.exe").c_str(), L"setup.exe", nullptr, held);
        StepFailure failure;
        EXPECT_EQ(passes, files.Stage(&failure)) << source << ": " << failure.Describe().c_str();
        if (!passes) {
            EXPECT_NE(nullptr, wcsstr(failure.Describe().c_str(), L"it is not the file set-up runs from"))
                << failure.Describe().c_str();
        }
    }
    CloseHandle(held);
    DeleteFileW(Path(L"\\source\\held.exe").c_str());
    EXPECT_FALSE(PathThere(Path(L"\\Programs")));
}

}  // namespace
