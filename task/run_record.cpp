#include "run_record.h"

#include "time_text.h"
#include "tool_status.h"
#include "version.h"

void FormatRecord(const FILETIME& start, const CapturedRun& run, DWORD taskStatus, Bytes* record)
{
    Text text = LocalTimeWithOffset(start);
    text.Append(L"  halvenor-fix-task " HALVENOR_VERSION_STRING_W L"\r\n");
    AppendEachLine(&text, run.output, L"  ", L"\r\n");
    if (run.outputCut) {
        text.Append(L"  (more output was left out)\r\n");
    }
    AppendEachLine(&text, run.trace, L"  debugger output: ", L"\r\n");
    if (run.traceCut) {
        text.Append(L"  (more debugger output was left out)\r\n");
    }
    AppendEachLine(&text, DescribeTaskStatus(taskStatus), L"  ", L"\r\n");
    if (!run.started) {
        AppendEachLine(&text, run.startFailure.Describe(), L"  ", L"\r\n");
    }
    text.Append(L"\r\n");
    AppendUtf8(record, text);
}
