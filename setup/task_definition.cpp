#include "task_definition.h"

#include "version.h"

namespace {

void AppendElement(Text* xml, const wchar_t* indent, const wchar_t* name, const Text& value)
{
    xml->Append(indent).Append(L'<').Append(name).Append(L'>');
    AppendXmlEscaped(xml, value);
    xml->Append(L"</").Append(name).Append(L">\n");
}

}  // namespace

TaskInputs TaskInputsFor(const Installation& installation)
{
    TaskInputs inputs;
    inputs.scope = installation.scope;
    inputs.userId = installation.userId;
    inputs.userSid = installation.taskUserSid;
    inputs.taskPath = installation.taskPath;
    inputs.program = installation.taskProgram;
    inputs.workingDirectory = installation.folder;
    return inputs;
}

Text WhenTheTaskRuns(Scope scope)
{
    Text text(kStartDelayInWords);
    if (scope == Scope::kAllUsers) {
        return text.Append(L" after Windows starts, with or without anyone signed in (and after\n"
                           L"  a start with Fast Startup: System log, Kernel-Boot event 27, boot type 1),\n"
                           L"  ")
            .Append(kStartDelayInWords)
            .Append(L" after any user's logon, and ")
            .Append(kStartDelayInWords)
            .Append(L" after Windows records waking\n"
                    L"  from sleep or hibernation (System log: Power-Troubleshooter event 1,\n"
                    L"  Kernel-Power event 107), as the system (LocalSystem)");
    }
    return text.Append(L" after your logon, and ")
        .Append(kStartDelayInWords)
        .Append(L" after Windows records waking\n"
                L"  from sleep or hibernation (System log: Power-Troubleshooter event 1,\n"
                L"  Kernel-Power event 107)");
}

void AppendXmlEscaped(Text* xml, const Text& value)
{
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t character = value.c_str()[i];
        switch (character) {
        case L'&': xml->Append(L"&amp;"); break;
        case L'<': xml->Append(L"&lt;"); break;
        case L'>': xml->Append(L"&gt;"); break;
        case L'"': xml->Append(L"&quot;"); break;
        case L'\'': xml->Append(L"&apos;"); break;
        default: xml->Append(character); break;
        }
    }
}

Text WakeEventQuery()
{
    return Text(
        L"<QueryList><Query Id=\"0\" Path=\"System\">"
        L"<Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-Power-Troubleshooter'] and EventID=1]]"
        L"</Select>"
        L"<Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-Kernel-Power'] and EventID=107]]"
        L"</Select>"
        L"</Query></QueryList>");
}

Text FastStartupEventQuery()
{
    // The event's data may read as a number or in hexadecimal, as Event
    // Viewer shows it ("0x1"); either matches.
    return Text(
        L"<QueryList><Query Id=\"0\" Path=\"System\">"
        L"<Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-Kernel-Boot'] and EventID=27]"
        L" and EventData[Data[@Name='BootType']='1' or Data[@Name='BootType']='0x1']]"
        L"</Select>"
        L"</Query></QueryList>");
}

// A start while a run is under way waits for it (Queue) rather than being
// dropped (IgnoreNew): the run after a wake must come, and a run that the
// sleep cut short ends soon; stopping it (StopExisting) could stop the tool
// between a register's read and its write, and two at once (Parallel) would
// run two tools on the card's bus.
//
// Element order follows the format's sequences: a trigger's Enabled comes
// before the trigger's own elements (a logon trigger's UserId, then its
// Delay; an event trigger's Subscription, then its Delay), an Exec's Command
// before its WorkingDirectory.
Text BuildTaskDefinition(const TaskInputs& inputs)
{
    const bool allUsers = inputs.scope == Scope::kAllUsers;
    Text command(L"\"");
    command.Append(inputs.program).Append(L'"');

    Text xml(L"<?xml version=\"1.0\"?>\n"
             L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
             L"  <RegistrationInfo>\n");
    AppendElement(&xml, L"    ", L"Author", inputs.userId);
    AppendElement(&xml, L"    ", L"Description",
                  allUsers ? L"Runs halvenor-fix " HALVENOR_VERSION_STRING_W
                             L" as the system at start-up, at any user's logon and after waking, to set the "
                             L"Halvenor HD card's TSSTATEM and TSSYNC bits, with or without anyone signed in; "
                             L"each run's record is in %ProgramData%\\halvenor-fix\\halvenor-fix.log. "
                             L"Set up by halvenor-fix-setup.exe /all-users; remove it with "
                             L"halvenor-fix-setup.exe /remove /all-users, or in Settings > Apps."
                           : L"Runs halvenor-fix " HALVENOR_VERSION_STRING_W
                             L" at logon and after waking, to set the Halvenor HD card's TSSTATEM and TSSYNC bits, "
                             L"with no window; each run's record is in "
                             L"%LOCALAPPDATA%\\halvenor-fix\\halvenor-fix.log. "
                             L"Set up by halvenor-fix-setup.exe; remove it with halvenor-fix-setup.exe /remove, "
                             L"or in Settings > Apps.");
    AppendElement(&xml, L"    ", L"URI", inputs.taskPath);
    xml.Append(L"  </RegistrationInfo>\n"
               L"  <Triggers>\n");
    if (allUsers) {
        xml.Append(L"    <BootTrigger>\n"
                   L"      <Enabled>true</Enabled>\n");
        AppendElement(&xml, L"      ", L"Delay", kStartDelay);
        xml.Append(L"    </BootTrigger>\n");
    }
    // For all users, a logon trigger without a user: any user's logon.
    xml.Append(L"    <LogonTrigger>\n"
               L"      <Enabled>true</Enabled>\n");
    if (!allUsers) {
        AppendElement(&xml, L"      ", L"UserId", inputs.userSid);
    }
    AppendElement(&xml, L"      ", L"Delay", kStartDelay);
    xml.Append(L"    </LogonTrigger>\n");
    const Text queries[] = {WakeEventQuery(), FastStartupEventQuery()};
    for (int i = 0; i < (allUsers ? 2 : 1); ++i) {
        xml.Append(L"    <EventTrigger>\n"
                   L"      <Enabled>true</Enabled>\n");
        AppendElement(&xml, L"      ", L"Subscription", queries[i]);
        AppendElement(&xml, L"      ", L"Delay", kStartDelay);
        xml.Append(L"    </EventTrigger>\n");
    }
    xml.Append(L"  </Triggers>\n"
               L"  <Principals>\n"
               L"    <Principal id=\"Author\">\n");
    AppendElement(&xml, L"      ", L"UserId", inputs.userSid);
    // The system's principal has no LogonType: the format's logonType has no
    // value for a service account, which registration gives instead
    // (TASK_LOGON_SERVICE_ACCOUNT). Its token is whole whatever the run
    // level says.
    xml.Append(allUsers ? L"      <RunLevel>HighestAvailable</RunLevel>\n"
                        : L"      <LogonType>InteractiveToken</LogonType>\n"
                          L"      <RunLevel>LeastPrivilege</RunLevel>\n");
    xml.Append(L"    </Principal>\n"
               L"  </Principals>\n"
               L"  <Settings>\n"
               L"    <MultipleInstancesPolicy>Queue</MultipleInstancesPolicy>\n"
               L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
               L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
               L"    <AllowHardTerminate>true</AllowHardTerminate>\n"
               L"    <StartWhenAvailable>false</StartWhenAvailable>\n"
               L"    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
               L"    <Enabled>true</Enabled>\n"
               L"    <Hidden>false</Hidden>\n");
    AppendElement(&xml, L"    ", L"ExecutionTimeLimit", kExecutionTimeLimit);
    xml.Append(L"  </Settings>\n"
               L"  <Actions Context=\"Author\">\n"
               L"    <Exec>\n");
    AppendElement(&xml, L"      ", L"Command", command);
    AppendElement(&xml, L"      ", L"WorkingDirectory", inputs.workingDirectory);
    xml.Append(L"    </Exec>\n"
               L"  </Actions>\n"
               L"</Task>\n");
    return xml;
}
