#include "outcome.h"

#include "console.h"

bool UndoLog::Check(bool undone, const StepFailure& failure)
{
    if (!undone && count_ < kMostEntries) {
        entries_[count_++] = failure.result == S_OK ? failure.step : failure.Describe();
    }
    return undone;
}

void UndoLog::Add(const Text& remains)
{
    if (count_ < kMostEntries) {
        entries_[count_++] = remains;
    }
}

void UndoLog::AppendTo(Text* text) const
{
    for (int i = 0; i < count_; ++i) {
        text->Append(L"  ").Append(entries_[i]).Append(L"\n");
    }
}

int ReportStop(const wchar_t* activity, const StepFailure& failure, const UndoLog& undo)
{
    Text text(L"\n");
    text.Append(activity).Append(L" stopped while ").Append(failure.Describe()).Append(L"\n");
    if (undo.empty()) {
        text.Append(L"Nothing was changed: the PC is as it was before.\n");
        PrintError(text);
        return kExitFailedUndone;
    }
    text.Append(L"Not everything could be put back as it was:\n");
    undo.AppendTo(&text);
    text.Append(L"Run it again, or remove what remains by hand (README.txt says where).\n");
    PrintError(text);
    return kExitFailedNotUndone;
}
