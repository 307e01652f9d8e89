#include "run_record.h"

#include "time_text.h"
#include "tool_status.h"
#include "version.h"

namespace {

// "+<seconds> s", whole seconds since the first try began. In 32 bits,
// which hold 49 days of a run: no 64-bit division.
Text& AppendAfter(Text* text, ULONGLONG milliseconds)
{
    const DWORD after = milliseconds > MAXDWORD ? MAXDWORD : static_cast<DWORD>(milliseconds);
    return text->Append(L"+").AppendDecimal(after / 1000).Append(L" s");
}

void AppendTry(Text* text, int number, const Try& one)
{
    text->Append(L"  Try ").AppendDecimal(static_cast<unsigned long>(number)).Append(L", at ");
    AppendAfter(text, one.startedAfter).Append(L":\r\n");
    const CapturedRun& run = one.run;
    AppendEachLine(text, run.output, L"    ", L"\r\n");
    if (run.outputCut) {
        text->Append(L"    (more output was left out)\r\n");
    }
    AppendEachLine(text, run.trace, L"    debugger output: ", L"\r\n");
    if (run.traceCut) {
        text->Append(L"    (more debugger output was left out)\r\n");
    }
    AppendEachLine(text, DescribeTaskStatus(one.status), L"    ", L"\r\n");
    if (!run.started) {
        AppendEachLine(text, run.startFailure.Describe(), L"    ", L"\r\n");
    }
    // When it ended: the pause before the next try is the time between.
    text->Append(L"    Ended at ");
    AppendAfter(text, one.endedAfter).Append(L".\r\n");
}

Text Header(const FILETIME& start)
{
    Text text = LocalTimeWithOffset(start);
    return text.Append(L"  halvenor-fix-task " HALVENOR_VERSION_STRING_W L"\r\n");
}

Text& AppendResult(Text* text, DWORD status)
{
    return text->Append(L"  Result: ").AppendDecimal(status).Append(L" (0x").AppendHex(status).Append(L")");
}

}  // namespace

void FormatRecord(const FILETIME& start, const Tries& tries, const Text& notice, Bytes* record)
{
    Text text = Header(start);
    for (int i = 0; i < tries.count; ++i) {
        AppendTry(&text, i + 1, tries.each[i]);
    }
    if (text.size() > kMostRecordCharacters) {
        size_t end = kMostRecordCharacters;
        while (end > 0 && text.c_str()[end - 1] != L'\n') {
            --end;
        }
        text.Truncate(end);
        text.Append(L"  (the rest of the tries' lines were left out)\r\n");
    }
    if (tries.slept) {
        text.Append(L"  The PC slept during this run, so it ended there; the run that Windows starts after the "
                    L"wake takes over.\r\n");
    }
    AppendEachLine(&text, notice, L"  ", L"\r\n");
    AppendResult(&text, tries.status())
        .Append(L", the last try's, after ")
        .AppendDecimal(static_cast<unsigned long>(tries.count))
        .Append(tries.count == 1 ? L" try.\r\n\r\n" : L" tries.\r\n\r\n");
    AppendUtf8(record, text);
}

void FormatUnderWayRecord(const FILETIME& start, Bytes* record)
{
    Text text = Header(start);
    AppendEachLine(&text, DescribeTaskStatus(kTaskAnotherRunUnderWay), L"  ", L"\r\n");
    AppendResult(&text, kTaskAnotherRunUnderWay).Append(L", with no try.\r\n\r\n");
    AppendUtf8(record, text);
}
