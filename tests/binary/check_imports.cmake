cmake_minimum_required(VERSION 3.25)
# The executable must stand alone: it may import system DLLs only.
#
# Set-up (PROGRAM halvenor-fix-setup) runs with an administrator's rights
# from wherever it was unpacked, where a browser may have saved a DLL
# without asking, and Windows looks for an imported DLL in the program's own
# folder first unless it is a Known DLL, which it always takes from System32
# ("Dynamic-link library search order", Microsoft Learn: the list is in the
# registry key HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs). So set-up may import only Known DLLs: its list is the
# subset of that key's entries that set-up needs, each of which every
# Windows 10 and 11 lists, for 32-bit programs under WoW64 too.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(PROGRAM STREQUAL "halvenor-fix-setup")
  set(allowed kernel32.dll msvcrt.dll ole32.dll oleaut32.dll advapi32.dll shell32.dll user32.dll)
  set(kind "a Known DLL")
else()
  set(allowed kernel32.dll msvcrt.dll ole32.dll oleaut32.dll advapi32.dll shell32.dll user32.dll comctl32.dll wtsapi32.dll userenv.dll)
  set(kind "a system DLL")
endif()
foreach(entry IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  message(STATUS "imports ${dll}")
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "${EXE} imports ${dll}, which is not ${kind}")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
