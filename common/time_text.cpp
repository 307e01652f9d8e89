#include "time_text.h"

namespace {

Text& AppendTwoDigits(Text* text, unsigned value)
{
    return text->Append(static_cast<wchar_t>(L'0' + value / 10 % 10)).Append(static_cast<wchar_t>(L'0' + value % 10));
}

LONGLONG Ticks(const FILETIME& time)
{
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

Text FormatDateTime(const SYSTEMTIME& time)
{
    Text text;
    text.AppendDecimal(time.wYear).Append(L'-');
    AppendTwoDigits(&text, time.wMonth).Append(L'-');
    AppendTwoDigits(&text, time.wDay).Append(L' ');
    AppendTwoDigits(&text, time.wHour).Append(L':');
    AppendTwoDigits(&text, time.wMinute).Append(L':');
    return AppendTwoDigits(&text, time.wSecond);
}

Text LocalTimeWithOffset(const FILETIME& utc)
{
    SYSTEMTIME universal;
    SYSTEMTIME local;
    FILETIME localFile;
    FileTimeToSystemTime(&utc, &universal);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) || !SystemTimeToFileTime(&local, &localFile)) {
        local = universal;
        localFile = utc;
    }
    // FILETIMEs count 100 ns; the offset, rounded to whole minutes.
    const LONGLONG difference = Ticks(localFile) - Ticks(utc);
    constexpr LONGLONG kMinute = 60LL * 10000000LL;
    LONGLONG minutes = (difference + (difference < 0 ? -kMinute / 2 : kMinute / 2)) / kMinute;
    const wchar_t sign = minutes < 0 ? L'-' : L'+';
    if (minutes < 0) {
        minutes = -minutes;
    }
    Text text = FormatDateTime(local);
    text.Append(L' ').Append(sign);
    AppendTwoDigits(&text, static_cast<unsigned>(minutes / 60)).Append(L':');
    return AppendTwoDigits(&text, static_cast<unsigned>(minutes % 60));
}
