// The log of the task's runs: a new record goes last; when the log would
// grow past 64 KiB the oldest records go, each whole; the file is UTF-8
// with a byte order mark. On real files: the folder and the log are made
// when missing, the last record reads back, a second writer waits for the
// first instead of writing between its bytes, even while the first is
// between reading the log and replacing it; a reader holding the log, for a
// moment or for good, costs no record; a writer stopped dead at any byte,
// or with its log waiting beside the log, leaves the log as it was and
// loses no record it had kept, with the next run's record whole and nothing
// else left behind; and a file that cannot be opened for another reason
// than someone else having it is not waited for. Of a waiting log and the
// log, the newest is the one whose last record is the later.
#include "run_log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <knownfolders.h>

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
        TearDown();
    }
    void TearDown() override
    {
        for (const wchar_t* suffix : {L"", L".new", L".waiting", L".lock"}) {
            DeleteFileW((log_ + suffix).c_str());
        }
        RemoveDirectoryW(log_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    bool Append(const std::string& record, const LogWriteHooks* hooks = nullptr)
    {
        Bytes bytes;
        bytes.Append(record.data(), record.size());
        StepFailure failure;
        const bool appended = AppendToLog(folder_.c_str(), log_.c_str(), bytes, &failure, hooks);
        EXPECT_TRUE(appended || hooks != nullptr) << std::wstring(failure.Describe().c_str());
        return appended;
    }
    bool AppendStoppingAfter(const std::string& record, size_t bytes)
    {
        LogWriteHooks hooks;
        hooks.stopAfterBytes = bytes;
        return Append(record, &hooks);
    }

    // The last record of the newest log, as /status reads it.
    std::wstring LastRecord() const
    {
        Text last;
        StepFailure failure;
        EXPECT_TRUE(ReadLastRecord(log_.c_str(), &last, &failure)) << std::wstring(failure.Describe().c_str());
        return last.c_str();
    }

    // A reader that has the log open, sharing reading, writing and
    // deletion, as a viewer that follows the log does.
    HANDLE OpenAsAViewer() const
    {
        return CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    }

    // Holds the lock as another run writing the log does.
    HANDLE TakeLock() const
    {
        return CreateFileW((log_ + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }

    // What the log's folder holds besides the log.
    std::wstring Strays() const
    {
        std::wstring found;
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            return found;
        }
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L".." && name != L"halvenor-fix.log") {
                found += name + L" ";
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    }

    std::string Content() const { return ReadTestFile(log_); }

    std::wstring folder_;
    std::wstring log_;
};

// The PC's log is where Windows keeps %ProgramData%: the identifiers named
// in the code are the SDK's.
TEST(LogPlaceTest, PcLogIsInProgramData)
{
    EXPECT_TRUE(IsEqualGUID(FOLDERID_ProgramData, kProgramDataFolderId));
    EXPECT_TRUE(IsEqualGUID(FOLDERID_LocalAppData, kLocalAppDataFolderId));
    Text folder;
    Text log;
    StepFailure failure;
    ASSERT_TRUE(LocateLog(&folder, &log, &failure, Scope::kAllUsers)) << failure.Describe().c_str();
    wchar_t expected[MAX_PATH];
    ASSERT_NE(0u, GetEnvironmentVariableW(L"ProgramData", expected, MAX_PATH));
    EXPECT_STREQ((std::wstring(expected) + L"\\halvenor-fix").c_str(), folder.c_str());
}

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

// Another run writes the log, and keeps the lock as long as a writer may:
// the second waits for it all that time, and then adds its record.
TEST_F(LogFileTest, SecondWriterWaitsForTheFirst)
{
    ASSERT_TRUE(Append(Record(1)));
    const HANDLE first = TakeLock();
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    bool appended = false;
    std::thread second([&] { appended = Append(Record(2)); });
    Sleep(500);
    EXPECT_EQ(kBom + Record(1), Content()) << "the second run wrote while the first had the log";
    Sleep(kLogHoldMostMilliseconds - 500);
    // The first run adds its record and lets go.
    const HANDLE log = CreateFileW(log_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFilePointer(log, 0, nullptr, FILE_END);
    DWORD written = 0;
    const std::string record = Record(3);
    WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(log);
    CloseHandle(first);
    second.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(kBom + Record(1) + Record(3) + Record(2), Content());
    EXPECT_EQ(L"", Strays());
}

TEST_F(LogFileTest, AReaderHoldingTheLogCostsNoRecord)
{
    ASSERT_TRUE(Append(Record(1)));
    // A reader that shares neither writing nor deletion, as an editor may
    // open it, lets go after a second.
    const HANDLE reader = CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    std::thread release([&] {
        Sleep(1000);
        CloseHandle(reader);
    });
    const bool appended = Append(Record(2));
    release.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(kBom + Records(1, 2), Content());
    EXPECT_EQ(L"", Strays());
}

// A first writer held between reading the log and replacing it, as a slow
// disk or a reader may hold it: a second writer waits for it, and then
// both records stand, in order.
TEST_F(LogFileTest, SecondWriterWaitsWhileTheFirstIsBetweenReadingAndReplacing)
{
    ASSERT_TRUE(Append(Record(1)));
    struct Hold {
        HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } hold;
    LogWriteHooks hooks;
    hooks.context = &hold;
    hooks.beforeReplacing = [](void* context) {
        auto* held = static_cast<Hold*>(context);
        SetEvent(held->reached);
        WaitForSingleObject(held->release, 20 * 1000);
    };
    bool firstAppended = false;
    std::thread first([&] { firstAppended = Append(Record(2), &hooks); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.reached, 20 * 1000)) << "the first writer never got there";
    bool secondDone = false;
    bool secondAppended = false;
    std::thread second([&] {
        secondAppended = Append(Record(3));
        secondDone = true;
    });
    Sleep(1000);
    EXPECT_FALSE(secondDone) << "the second writer did not wait for the first";
    EXPECT_EQ(kBom + Record(1), Content()) << "the log changed while the first writer was held";
    SetEvent(hold.release);
    first.join();
    second.join();
    CloseHandle(hold.reached);
    CloseHandle(hold.release);
    EXPECT_TRUE(firstAppended);
    EXPECT_TRUE(secondAppended);
    EXPECT_EQ(kBom + Records(1, 3), Content()) << "a record was lost";
    EXPECT_EQ(L"", Strays());
}

// A viewer keeps the log open through a run and after it: the run's record
// waits beside the log, where /status reads it, and the next run after the
// viewer lets go puts every record in the log.
TEST_F(LogFileTest, AReaderThatKeepsTheLogCostsNoRecord)
{
    ASSERT_TRUE(Append(Record(1)));
    const HANDLE viewer = OpenAsAViewer();
    ASSERT_NE(INVALID_HANDLE_VALUE, viewer);
    EXPECT_TRUE(Append(Record(2))) << "the run's record was given up";
    EXPECT_EQ(kBom + Record(1), Content()) << "the log was replaced under its reader";
    EXPECT_EQ(L"halvenor-fix.log.waiting ", Strays());
    EXPECT_NE(std::wstring::npos, LastRecord().find(L"run 0002")) << "/status does not see the run: " << LastRecord();
    EXPECT_TRUE(Append(Record(3)));
    EXPECT_NE(std::wstring::npos, LastRecord().find(L"run 0003")) << LastRecord();
    CloseHandle(viewer);
    ASSERT_TRUE(Append(Record(4)));
    EXPECT_EQ(kBom + Records(1, 4), Content());
    EXPECT_EQ(L"", Strays());
}

// A run that dies once its new log waits beside the log, whatever holds the
// log up: the log is as it was, the record is kept, and the next run has it.
TEST_F(LogFileTest, ARunStoppedWhileItsLogWaitsKeepsItsRecord)
{
    ASSERT_TRUE(Append(Record(1)));
    LogWriteHooks hooks;
    hooks.stopWhileWaiting = true;
    ASSERT_FALSE(Append(Record(2), &hooks));
    EXPECT_EQ(kBom + Record(1), Content());
    EXPECT_NE(std::wstring::npos, LastRecord().find(L"run 0002")) << LastRecord();
    ASSERT_TRUE(Append(Record(3)));
    EXPECT_EQ(kBom + Records(1, 3), Content());
    EXPECT_EQ(L"", Strays());
}

// Access denied to the log for a reason that does not pass (here a folder
// has its name) fails at once: no wait that could not end well.
TEST_F(LogFileTest, AnErrorThatDoesNotPassIsNotWaitedFor)
{
    CreateDirectoryW(folder_.c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(log_.c_str(), nullptr));
    Bytes record;
    record.Append("x\r\n", 3);
    StepFailure failure;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(AppendToLog(folder_.c_str(), log_.c_str(), record, &failure));
    EXPECT_LT(GetTickCount64() - start, 1000u) << "waited for an error that does not pass";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), failure.result) << std::hex << failure.result;
}

struct StopCase {
    const char* name;
    int records;  // in the log before the stopped run
    size_t stopAfter;  // bytes of the new log written; kNeverStop: all but the last; more than all: all
};

class StoppedWriterTest : public LogFileTest, public testing::WithParamInterface<StopCase> {};

// A run stopped dead at any byte of its write, and then the next run.
TEST_P(StoppedWriterTest, LeavesTheLogAsItWasAndTheNextRecordWhole)
{
    const StopCase& c = GetParam();
    const std::string old = c.records == 0 ? std::string() : kBom + Records(1, c.records);
    if (c.records > 0) {
        CreateDirectoryW(folder_.c_str(), nullptr);
        WriteTestFile(log_, old);
    }
    const std::string stopped = Record(900, 300);
    const size_t whole = Compose(old, stopped).size();
    const size_t stopAfter = c.stopAfter == kNeverStop ? whole - 1 : c.stopAfter < whole ? c.stopAfter : whole;
    ASSERT_FALSE(AppendStoppingAfter(stopped, stopAfter));
    EXPECT_TRUE((c.records == 0 ? "<missing>" : old) == Content()) << "the stopped run changed the log";
    EXPECT_EQ(std::wstring::npos, Strays().find(L".lock")) << "the stopped run's lock outlived it";

    ASSERT_TRUE(Append(Record(901)));
    EXPECT_TRUE(Compose(old, Record(901)) == Content()) << "the next run's log is not the earlier one and its record";
    EXPECT_EQ(L"", Strays()) << "left beside the log";
}

// Records of 200 bytes: 327 fill the log, so the next run drops the oldest.
INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedWriterTest,
    testing::Values(StopCase{"NoLogYet", 0, 100}, StopCase{"PartFullAtTheFirstByte", 20, 0},
                    StopCase{"PartFullMidway", 20, 2000}, StopCase{"PartFullOneByteShort", 20, kNeverStop},
                    StopCase{"PartFullWrittenAndFlushed", 20, static_cast<size_t>(-2)},
                    StopCase{"FullAtTheFirstByte", 327, 0}, StopCase{"FullMidway", 327, 40000},
                    StopCase{"FullOneByteShort", 327, kNeverStop},
                    StopCase{"FullWrittenAndFlushed", 327, static_cast<size_t>(-2)}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });


// Which log is the newest, by the time in each one's last record: the
// waiting log, which runs write last, unless the log was written later.
struct NewestCase {
    const char* name;
    const char* waiting;  // null: none there
    const char* log;      // null: none there
    const wchar_t* chosen;  // the suffix of the one chosen, or null for none
};

class NewestLogTest : public LogFileTest, public testing::WithParamInterface<NewestCase> {};

constexpr char kEarly[] = "\xEF\xBB\xBF" "2026-12-13 08:00:00 +01:00  run\r\n  early\r\n\r\n";
constexpr char kLate[] = "\xEF\xBB\xBF" "2026-12-13 08:00:00 +01:00  run\r\n  early\r\n\r\n"
                         "2026-12-13 07:30:00 +00:00  run\r\n  late\r\n\r\n";
constexpr char kNoTime[] = "\xEF\xBB\xBF" "not a record of this program\r\n";

TEST_P(NewestLogTest, ChoosesByTheLastRecordsTime)
{
    CreateDirectoryW(folder_.c_str(), nullptr);
    if (GetParam().waiting != nullptr) {
        WriteTestFile(log_ + L".waiting", GetParam().waiting);
    }
    if (GetParam().log != nullptr) {
        WriteTestFile(log_, GetParam().log);
    }
    Bytes content;
    Text path;
    DWORD error = 0;
    const bool found = ReadNewestLog(log_.c_str(), &content, &path, &error);
    if (GetParam().chosen == nullptr) {
        EXPECT_FALSE(found);
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
        return;
    }
    ASSERT_TRUE(found) << error;
    const std::wstring expected = log_ + GetParam().chosen;
    EXPECT_EQ(expected, std::wstring(path.c_str()));
    EXPECT_EQ(ReadTestFile(expected), std::string(content.data(), content.size()));
    EXPECT_EQ(expected, std::wstring(NewestLogPath(log_.c_str()).c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, NewestLogTest,
    testing::Values(NewestCase{"None", nullptr, nullptr, nullptr}, NewestCase{"OnlyTheLog", nullptr, kEarly, L""},
                    NewestCase{"OnlyTheWaitingLog", kEarly, nullptr, L".waiting"},
                    NewestCase{"TheWaitingLogIsLater", kLate, kEarly, L".waiting"},
                    // 07:30 UTC is after 08:00 at +01:00.
                    NewestCase{"TheLogIsLater", kEarly, kLate, L""},
                    NewestCase{"TheSameTime", kEarly, kEarly, L".waiting"},
                    NewestCase{"TheLogTellsNoTime", kEarly, kNoTime, L".waiting"},
                    NewestCase{"TheWaitingLogTellsNoTime", kNoTime, kEarly, L".waiting"}),
    [](const testing::TestParamInfo<NewestCase>& info) { return info.param.name; });

}  // namespace
