#pragma once

// halvenor-fix-task.exe /notice: the notice that stays in the notification
// area while the card is not fixed, in a process of its own so that the
// task's run ends as soon as its work is done. One for each signed-in user.
// It shows nothing until a run tells it an outcome (see
// notice_protocol.h), and ends when a run fixes the card, when the
// owner dismisses it, when set-up takes it away, and at sign-out. Returns
// the process's exit status.
int RunNoticeProcess();
