// The log's record of one run, byte for byte: the header with the local
// time and its UTC offset, the tool's lines and the debugger output's lines
// marked, indented, the outcome in the words set-up uses, CRLF line ends, a
// blank line last; UTF-8, so a letter outside ASCII is two bytes.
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

std::string Format(const CapturedRun& run, DWORD status, std::string* header)
{
    FILETIME start;
    GetSystemTimeAsFileTime(&start);
    Bytes record;
    FormatRecord(start, run, status, &record);
    const std::string text(record.data(), record.size());
    const size_t end = text.find("\r\n");
    *header = text.substr(0, end);
    return text.substr(end + 2);
}

TEST(RunRecordTest, FailedReadWithItsTrace)
{
    CapturedRun run;
    run.started = true;
    run.exitStatus = 3;
    run.output = L"TSSTATEM = 40\r\nTSSTATEM = 41\r\nI2C operation failed !\r\n";
    run.trace = L"NXP_I2CRead() : SAA716X_I2C_ACC_PROPERTY get failed !\nErreur de p\u00e9riph\u00e9rique d'E/S.\r\n";
    std::string header;
    const std::string body = Format(run, 3, &header);
    EXPECT_TRUE(std::regex_match(header, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                    "[+-][0-9]{2}:[0-9]{2}  halvenor-fix-task " HALVENOR_VERSION_STRING)))
        << header;
    EXPECT_EQ("  TSSTATEM = 40\r\n"
              "  TSSTATEM = 41\r\n"
              "  I2C operation failed !\r\n"
              "  debugger output: NXP_I2CRead() : SAA716X_I2C_ACC_PROPERTY get failed !\r\n"
              "  debugger output: Erreur de p\xC3\xA9riph\xC3\xA9rique d'E/S.\r\n"
              "  " + Utf8(DescribeTaskStatus(3)) + "\r\n"
              "\r\n",
              body);
}

TEST(RunRecordTest, ToolThatCouldNotStart)
{
    CapturedRun run;
    run.startFailure.FailWin32(L"starting C:\\Programs\\halvenor-fix\\halvenor-fix.exe", ERROR_FILE_NOT_FOUND);
    std::string header;
    const std::string body = Format(run, kTaskCouldNotStartTool, &header);
    EXPECT_EQ("  " + Utf8(DescribeTaskStatus(kTaskCouldNotStartTool)) + "\r\n  " +
                  Utf8(run.startFailure.Describe()) + "\r\n\r\n",
              body);
}

TEST(RunRecordTest, SaysWhatWasLeftOut)
{
    CapturedRun run;
    run.started = true;
    run.output = L"line\n";
    run.outputCut = true;
    run.traceCut = true;
    std::string header;
    const std::string body = Format(run, 0, &header);
    EXPECT_NE(std::string::npos, body.find("  line\r\n  (more output was left out)\r\n  (more debugger output"));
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

}  // namespace
