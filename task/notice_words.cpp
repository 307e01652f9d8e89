#include "notice_words.h"

#include "notice_protocol.h"

#include <shellapi.h>

const wchar_t* HeldBackWords(int state)
{
    switch (state) {
    case QUNS_NOT_PRESENT:
        return L"you are away (the PC is locked, its screen saver runs, or another user has it)";
    // QUERY_USER_NOTIFICATION_STATE's own words, state by state.
    case QUNS_BUSY:
        return L"an app runs full screen, or presentation settings are on";
    case QUNS_RUNNING_D3D_FULL_SCREEN:
        return L"an app runs full screen";
    case QUNS_APP:
        return L"a Windows Store app runs";
    case QUNS_PRESENTATION_MODE:
        return L"presentation settings are on";
    case QUNS_QUIET_TIME:
        return L"it is the quiet hour after a first sign-in or an update of Windows";
    default:
        return nullptr;
    }
}

Text NoticeJobLine(const NoticeStart& start)
{
    if (!start.inJob) {
        return Text(L"This run was in no job, and the notice's process runs on its own.");
    }
    if (start.outside) {
        return Text(L"This run was in a job that lets its programs leave it, and the notice's process was started "
                    L"outside it.");
    }
    return Text(start.breakawayAllowed
                    ? L"This run was in a job that lets its programs leave it, yet the notice's process could not "
                      L"leave it, and may end with the run."
                    : L"This run was in a job that keeps its programs in it, so the notice's process was started in "
                      L"it, and may end with the run.");
}

Text NoticeRecordLine(bool told, LRESULT answer, const StepFailure& failure)
{
    const wchar_t* stays = L" It stays there until a run fixes the card, you dismiss it, or you sign out.";
    Text line;
    if (!told) {
        line.Append(L"No notice could be put in the notification area: ").Append(failure.Describe()).Append(L'.');
        return line;
    }
    switch (answer & 0xFF) {
    case kNoticeShown:
        return line.Append(L"A notice was put in the notification area, with its balloon.").Append(stays);
    case kNoticeHeldBack: {
        const wchar_t* why = HeldBackWords(HeldBackState(answer));
        line.Append(L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                    L"while ");
        return line.Append(why != nullptr ? why : L"you are busy").Append(L'.').Append(stays);
    }
    case kNoticeWaitsForTaskbar:
        return line.Append(L"A notice waits for the notification area, which has not taken it yet, and shows "
                           L"there as soon as it does.");
    case kNoticeEnding:
        return line.Append(L"The notice that was up was ending as this run told it, and no new one could be put in "
                           L"its place in time; the next run that fails shows one.");
    case kNoticeTaken:
        return line.Append(L"The notice that is up took this outcome while the notification area was busy, and shows "
                           L"it as soon as the notification area answers.")
            .Append(stays);
    case kNoticeTakenAway:
        return line.Append(L"The notice of an earlier run was taken away.");
    default:
        line.Append(L"The notice that is up gave an answer it never gives (").AppendDecimal(static_cast<unsigned long>(answer));
        return line.Append(L").");
    }
}
