#include "tool_status.h"

namespace {

struct ListedStatus {
    DWORD status;
    bool tools;  // halvenor-fix.exe's own; otherwise halvenor-fix-task.exe's
    const wchar_t* words;  // for the tool's, after "... ended with exit status "
    const wchar_t* notice;  // null: nothing to tell
};

static_assert(kToolTimeLimitSeconds == 60, "the words for kTaskEndedToolAtLimit say 60 seconds, a minute");

constexpr ListedStatus kListed[] = {
    {kToolFixed, true, L"0: both bits are set. The card is fixed.", nullptr},
    {kToolNotFound, true,
     L"1: it did not reach the card's I2C access (\"Halvenor HD not found!\"), and wrote nothing. Check that the "
     L"card is in the PC and its driver installed; README.txt says more.",
     L"The card was not found, though halvenor-fix tried for a minute. Is its driver installed?"},
    {kToolTransferFailed, true, L"3: a register read or write failed. Run it again; README.txt says more.",
     L"A register read or write failed, twice."},
    {kToolComFailed, true,
     L"-1: COM, through which it finds the card, could not be opened for it. Nothing was read or written.",
     L"halvenor-fix could not look for the card: Windows could not open COM for it."},
    {kTaskCouldNotStartTool, false,
     L"halvenor-fix-task.exe could not start halvenor-fix.exe (0x20000001), so the card was not fixed. The log "
     L"says why.",
     L"halvenor-fix.exe could not be run."},
    {kTaskEndedToolAtLimit, false,
     L"halvenor-fix.exe had not ended after 60 seconds, and halvenor-fix-task.exe ended it (0x20000002). A "
     L"register it was writing may or may not have been written.",
     L"halvenor-fix.exe did not end within a minute, and was stopped."},
    {kTaskOutOfMemory, false,
     L"halvenor-fix-task.exe ran out of memory (0x20000003). The card may or may not have been fixed.",
     L"halvenor-fix ran out of memory."},
    {kTaskAnotherRunUnderWay, false,
     L"Another run of halvenor-fix-task.exe, or set-up, was under way (0x20000004), so this one did not run "
     L"halvenor-fix.exe. A run under way keeps its own record.",
     nullptr},
};

const ListedStatus* Find(DWORD status)
{
    for (const ListedStatus& listed : kListed) {
        if (listed.status == status) {
            return &listed;
        }
    }
    return nullptr;
}

}  // namespace

Text DescribeToolStatus(DWORD exitStatus)
{
    Text text(L"halvenor-fix.exe ended with exit status ");
    const ListedStatus* listed = Find(exitStatus);
    if (listed != nullptr && listed->tools) {
        return text.Append(listed->words);
    }
    return text.AppendDecimal(exitStatus).Append(L" (0x").AppendHex(exitStatus).Append(
        L"), which it never gives of its own: Windows or something else ended it.");
}

Text DescribeTaskStatus(DWORD exitStatus)
{
    const ListedStatus* listed = Find(exitStatus);
    if (listed != nullptr && !listed->tools) {
        return Text(listed->words);
    }
    return DescribeToolStatus(exitStatus);
}

bool IsListedStatus(DWORD exitStatus)
{
    return Find(exitStatus) != nullptr;
}

const wchar_t* NoticeWords(DWORD exitStatus)
{
    const ListedStatus* listed = Find(exitStatus);
    if (listed != nullptr) {
        return listed->notice;
    }
    return L"halvenor-fix.exe did not end as it should.";
}
