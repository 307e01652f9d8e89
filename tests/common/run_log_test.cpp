// The log of the task's runs: a new record goes last; when the log would
// grow past 64 KiB the oldest records go, each whole; the file is UTF-8
// with a byte order mark. On real files: the folder and the log are made
// when missing, the last record reads back, and a second writer waits for
// the first instead of writing between its bytes.
#include "run_log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// A record as the task's program writes one, of exactly <size> bytes.
std::string Record(int number, size_t size = 200)
{
    char header[64];
    snprintf(header, sizeof header, "2026-12-13 00:00:00 +01:00  run %04d\r\n", number);
    const std::string tail = "  halvenor-fix.exe ended with exit status 0\r\n\r\n";
    const size_t filler = size - strlen(header) - tail.size() - 4;
    return header + ("  " + std::string(filler, 'x') + "\r\n") + tail;
}

std::string Compose(const std::string& old, const std::string& record)
{
    Bytes log;
    ComposeLog(old.data(), old.size(), record.data(), record.size(), &log);
    return std::string(log.data(), log.size());
}

std::string Records(int first, int last, size_t size = 200)
{
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += Record(i, size);
    }
    return text;
}

struct Case {
    const char* name;
    std::string old;
    std::string record;
    std::string expected;
};

class ComposeLogTest : public testing::TestWithParam<Case> {};

TEST_P(ComposeLogTest, KeepsTheNewestWholeRecordsWithinTheBound)
{
    const std::string log = Compose(GetParam().old, GetParam().record);
    EXPECT_LE(log.size(), kLogMostBytes);
    EXPECT_EQ(GetParam().expected.size(), log.size());
    EXPECT_TRUE(GetParam().expected == log) << "got the log from " << log.substr(0, 80);
}

// Records of 200 bytes: 327 of them and the byte order mark fill 65,403 of
// the 65,536 bytes, so the 328th needs the oldest to go, and one of 1,000
// bytes the oldest five.
const std::string kFull = kBom + Records(1, 327);

INSTANTIATE_TEST_SUITE_P(
    Logs, ComposeLogTest,
    testing::Values(Case{"FirstRecordGetsTheByteOrderMark", "", Record(1), kBom + Record(1)},
                    Case{"AddsAfterTheOthers", kBom + Records(1, 2), Record(3), kBom + Records(1, 3)},
                    Case{"AWholeLogWithoutMarkGetsOne", Records(1, 2), Record(3), kBom + Records(1, 3)},
                    Case{"FullLogDropsTheOldest", kFull, Record(328), kBom + Records(2, 328)},
                    Case{"ALargeRecordDropsAsManyAsItNeeds", kFull, Record(328, 1000),
                         kBom + Records(6, 327) + Record(328, 1000)},
                    Case{"TextWithoutRecordsGoesWhole", std::string(70000, 'x'), Record(1), kBom + Record(1)},
                    Case{"AnUnendedLastLineIsEnded", kBom + "2026 broken record", Record(2),
                         kBom + "2026 broken record\r\n" + Record(2)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = TestFolderPath(L"run-log-test");
        log_ = folder_ + L"\\halvenor-fix.log";
        DeleteFileW(log_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    void TearDown() override
    {
        DeleteFileW(log_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    bool Append(const std::string& record)
    {
        Bytes bytes;
        bytes.Append(record.data(), record.size());
        StepFailure failure;
        const bool appended = AppendToLog(folder_.c_str(), log_.c_str(), bytes, &failure);
        EXPECT_TRUE(appended) << std::wstring(failure.Describe().c_str());
        return appended;
    }

    std::string Content() const { return ReadTestFile(log_); }

    std::wstring folder_;
    std::wstring log_;
};

TEST_F(LogFileTest, MakesTheFolderAndReadsTheLastRecordBack)
{
    Text last;
    StepFailure failure;
    ASSERT_TRUE(ReadLastRecord(log_.c_str(), &last, &failure));
    EXPECT_TRUE(last.empty()) << "a missing log has no record";

    ASSERT_TRUE(Append(Record(1)));
    const std::string second = "2026-12-13 00:00:02 +01:00  run 2\r\n  TSSYNC = 0A\r\n  caf\xC3\xA9\r\n\r\n";
    ASSERT_TRUE(Append(second));
    EXPECT_EQ(kBom + Record(1) + second, Content());
    ASSERT_TRUE(ReadLastRecord(log_.c_str(), &last, &failure));
    EXPECT_STREQ(L"2026-12-13 00:00:02 +01:00  run 2\r\n  TSSYNC = 0A\r\n  caf\u00e9", last.c_str());
}

TEST_F(LogFileTest, FullLogOnDiskStaysWithinTheBound)
{
    ASSERT_TRUE(Append(Records(1, 327)));
    ASSERT_TRUE(Append(Record(328)));
    EXPECT_EQ(kBom + Records(2, 328), Content());
}

TEST_F(LogFileTest, SecondWriterWaitsForTheFirst)
{
    ASSERT_TRUE(Append(Record(1)));
    // Another run has the log open for writing. This handle shares writing
    // too, so only the second writer's own share mode can keep it out.
    const HANDLE first = CreateFileW(log_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    bool appended = false;
    std::thread second([&] { appended = Append(Record(2)); });
    Sleep(500);
    EXPECT_EQ(kBom + Record(1), Content()) << "the second run wrote while the first had the log";
    // The first run adds its record and lets go.
    SetFilePointer(first, 0, nullptr, FILE_END);
    DWORD written = 0;
    const std::string record = Record(3);
    WriteFile(first, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(first);
    second.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(kBom + Record(1) + Record(3) + Record(2), Content());
}

}  // namespace
