// The log's record of one run, byte for byte: the header with the local
// time and its UTC offset, each try with its time, the tool's lines and the
// debugger output's lines marked, indented, its outcome in the words set-up
// uses, the task's status last, CRLF line ends, a blank line at the end;
// UTF-8, so a letter outside ASCII is two bytes. Many full tries are cut to
// the record's bound at a line's end.
#include "run_record.h"
#include "time_text.h"
#include "tool_status.h"
#include "version.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

std::string Utf8(const Text& text)
{
    Bytes bytes;
    AppendUtf8(&bytes, text);
    return std::string(bytes.data(), bytes.size());
}

std::string Format(const Tries& tries, std::string* header, const Text& notice = Text())
{
    FILETIME start;
    GetSystemTimeAsFileTime(&start);
    Bytes record;
    FormatRecord(start, tries, notice, &record);
    const std::string text(record.data(), record.size());
    const size_t end = text.find("\r\n");
    *header = text.substr(0, end);
    return text.substr(end + 2);
}

Try& Add(Tries* tries, ULONGLONG startedAfter, DWORD status, ULONGLONG endedAfter = 0)
{
    Try& one = tries->each[tries->count++];
    one.startedAfter = startedAfter;
    one.endedAfter = endedAfter;
    one.run.started = status != kTaskCouldNotStartTool;
    one.run.exitStatus = status;
    one.status = status;
    return one;
}

TEST(RunRecordTest, EachTryWithItsTraceThenTheLastStatus)
{
    Tries tries;
    Try& first = Add(&tries, 0, 1, 999);
    first.run.output = L"Halvenor HD not found!\r\n";
    first.run.trace = L"TS_NXP_I2C_Check() : SAA716X_I2C_ACC_PROPERTY not supported !\n";
    Try& second = Add(&tries, 11400, 3, 12000);
    second.run.output = L"TSSTATEM = 40\r\nTSSTATEM = 41\r\nI2C operation failed !\r\n";
    second.run.trace = L"NXP_I2CRead() : SAA716X_I2C_ACC_PROPERTY get failed !\nErreur de p\u00e9riph\u00e9rique d'E/S.\r\n";
    std::string header;
    const std::string body = Format(tries, &header);
    EXPECT_TRUE(std::regex_match(header, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                    "[+-][0-9]{2}:[0-9]{2}  halvenor-fix-task " HALVENOR_VERSION_STRING)))
        << header;
    EXPECT_EQ("  Try 1, at +0 s:\r\n"
              "    Halvenor HD not found!\r\n"
              "    debugger output: TS_NXP_I2C_Check() : SAA716X_I2C_ACC_PROPERTY not supported !\r\n"
              "    " + Utf8(DescribeTaskStatus(1)) + "\r\n"
              "    Ended at +0 s.\r\n"
              "  Try 2, at +11 s:\r\n"
              "    TSSTATEM = 40\r\n"
              "    TSSTATEM = 41\r\n"
              "    I2C operation failed !\r\n"
              "    debugger output: NXP_I2CRead() : SAA716X_I2C_ACC_PROPERTY get failed !\r\n"
              "    debugger output: Erreur de p\xC3\xA9riph\xC3\xA9rique d'E/S.\r\n"
              "    " + Utf8(DescribeTaskStatus(3)) + "\r\n"
              "    Ended at +12 s.\r\n"
              "  Result: 3 (0x00000003), the last try's, after 2 tries.\r\n"
              "\r\n",
              body);
}

TEST(RunRecordTest, ToolThatCouldNotStart)
{
    Tries tries;
    Try& one = Add(&tries, 0, kTaskCouldNotStartTool);
    one.run.startFailure.FailWin32(L"starting C:\\Programs\\halvenor-fix\\halvenor-fix.exe", ERROR_FILE_NOT_FOUND);
    std::string header;
    const std::string body = Format(tries, &header, L"You were notified: \"Halvenor HD card not fixed\".");
    EXPECT_EQ("  Try 1, at +0 s:\r\n    " + Utf8(DescribeTaskStatus(kTaskCouldNotStartTool)) + "\r\n    " +
                  Utf8(one.run.startFailure.Describe()) +
                  "\r\n    Ended at +0 s.\r\n  You were notified: \"Halvenor HD card not fixed\".\r\n"
                  "  Result: 536870913 (0x20000001), the last try's, after 1 try.\r\n\r\n",
              body);
}

TEST(RunRecordTest, SaysWhatWasLeftOut)
{
    Tries tries;
    Try& one = Add(&tries, 0, 0);
    one.run.output = L"line\n";
    one.run.outputCut = true;
    one.run.traceCut = true;
    std::string header;
    const std::string body = Format(tries, &header);
    EXPECT_NE(std::string::npos, body.find("    line\r\n    (more output was left out)\r\n    (more debugger output"));
}

// Every try as full as a try's capture gets: the record keeps within its
// bound, cut at a line's end, and still ends with the status.
TEST(RunRecordTest, ManyFullTriesStayWithinTheBound)
{
    Tries tries;
    Text lines;
    while (lines.size() + 40 < kMostCaptured) {
        lines.Append(L"a line of thirty-nine letters and more\n");
    }
    for (int i = 0; i < kMostTries; ++i) {
        Try& one = Add(&tries, i * 10000ULL, 1);
        one.run.output = lines;
        one.run.trace = lines;
    }
    std::string header;
    const std::string body = Format(tries, &header);
    EXPECT_LE(body.size() + header.size(), kMostRecordCharacters + 200);
    EXPECT_NE(std::string::npos, body.find("and more\r\n  (the rest of the tries' lines were left out)\r\n"
                                           "  Result: 1 (0x00000001), the last try's, after 12 tries.\r\n\r\n"));
}

TEST(TimeTextTest, DateAndTimeAsTheLogWritesThem)
{
    SYSTEMTIME time = {};
    time.wYear = 2026;
    time.wMonth = 1;
    time.wDay = 5;
    time.wHour = 7;
    time.wMinute = 8;
    time.wSecond = 9;
    EXPECT_STREQ(L"2026-01-05 07:08:09", FormatDateTime(time).c_str());
}

struct OffsetCase {
    const char* name;
    WORD localDay, localHour, localMinute;
    WORD universalDay, universalHour, universalMinute;
    bool localIsLater;
    int minutes;
};

class OffsetMinutesTest : public testing::TestWithParam<OffsetCase> {};

// Offsets east and west of UTC, across a change of date and of month, and
// on the half hour.
TEST_P(OffsetMinutesTest, FromTheTwoTimesFields)
{
    const OffsetCase& c = GetParam();
    SYSTEMTIME local = {};
    SYSTEMTIME universal = {};
    local.wDay = c.localDay;
    local.wHour = c.localHour;
    local.wMinute = c.localMinute;
    universal.wDay = c.universalDay;
    universal.wHour = c.universalHour;
    universal.wMinute = c.universalMinute;
    EXPECT_EQ(c.minutes, OffsetMinutes(local, universal, c.localIsLater));
}

INSTANTIATE_TEST_SUITE_P(Zones, OffsetMinutesTest,
                         testing::Values(OffsetCase{"Utc", 5, 7, 8, 5, 7, 8, false, 0},
                                         OffsetCase{"EastSameDay", 5, 9, 8, 5, 7, 8, true, 120},
                                         OffsetCase{"EastNextDay", 6, 1, 30, 5, 23, 30, true, 120},
                                         OffsetCase{"WestPreviousDay", 4, 19, 30, 5, 0, 30, false, -300},
                                         OffsetCase{"WestAcrossMonths", 31, 20, 0, 1, 1, 0, false, -300},
                                         OffsetCase{"HalfHourEast", 1, 5, 30, 31, 23, 0, true, 390}),
                         [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

}  // namespace
