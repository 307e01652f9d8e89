#include "captured_run.h"

#include "bytes.h"
#include "debugged_process.h"
#include "tool_status.h"

namespace {

// The tool, run as the task runs it: what it prints comes through a pipe,
// drained between debug events so that a full pipe never holds it up.
class ToolProcess final : public DebuggedProcess {
public:
    ToolProcess(Clock& clock, HANDLE output, CapturedRun* run) : DebuggedProcess(clock), output_(output), run_(run) {}

    void Drain()
    {
        DWORD available = 0;
        while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[512];
            DWORD read = 0;
            if (!ReadFile(output_, buffer, sizeof buffer < available ? sizeof buffer : available, &read, nullptr) ||
                read == 0) {
                return;
            }
            const size_t room = kMostCaptured > bytes_.size() ? kMostCaptured - bytes_.size() : 0;
            bytes_.Append(buffer, read < room ? read : room);
            run_->outputCut = run_->outputCut || read > room;
        }
    }

    // Its output, from the code page it wrote in: the system's ANSI code
    // page, in which the C runtime and FormatMessageA give text.
    Text Output() const { return TextFromCodePage(CP_ACP, bytes_.data(), bytes_.size()); }

protected:
    void DebugString(const Text& text) override
    {
        const size_t room = kMostCaptured > run_->trace.size() ? kMostCaptured - run_->trace.size() : 0;
        run_->trace.Append(text.c_str(), text.size() < room ? text.size() : room);
        run_->traceCut = run_->traceCut || text.size() > room;
    }
    void Idle() override { Drain(); }

private:
    HANDLE output_;
    CapturedRun* run_;
    Bytes bytes_;
};

}  // namespace

void RunCaptured(const Text& tool, const Text& folder, DWORD limitMilliseconds, Clock& clock, CapturedRun* run)
{
    Text step(L"starting ");
    step.Append(tool);
    // The tool inherits the pipe's writing end; the reading end stays here.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) {
        run->startFailure.FailWin32(step, GetLastError());
        return;
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);

    // As it runs by hand: a process started under a debugger gets the
    // debug heap unless its environment says otherwise, and it shows no busy
    // cursor, since it has no window to wait for.
    SetEnvironmentVariableW(L"_NO_DEBUG_HEAP", L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.hStdOutput = write;
    startup.hStdError = write;
    Text commandLine(L"\"");
    commandLine.Append(tool).Append(L'"');
    ToolProcess process(clock, read, run);
    DWORD error = 0;
    // Its full path, never a search; no console at all, so none can show.
    run->started = process.Start(tool, commandLine, folder.c_str(), DETACHED_PROCESS, TRUE, &startup, &error);
    // The pipe ends when the tool and all it started have closed it.
    CloseHandle(write);
    if (!run->started) {
        run->startFailure.FailWin32(step, error);
        CloseHandle(read);
        return;
    }
    if (!process.RunFor(limitMilliseconds)) {
        run->endedAfterLimit = true;
        process.End(kTaskEndedToolAtLimit);
    }
    process.Drain();
    run->exitStatus = process.ended() ? process.exitStatus() : kTaskEndedToolAtLimit;
    run->output = process.Output();
    CloseHandle(read);
}
