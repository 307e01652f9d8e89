cmake_minimum_required(VERSION 3.25)
# The program is linked as Microsoft's linker links one: for its subsystem
# (3, a console program, which Windows gives a console when it starts it; or
# 2, a Windows program, which it starts without one), dynamic base (ASLR),
# NX compatible (DEP) and terminal-server aware.
#
#   cmake -DEXE=<exe> -DOBJDUMP=<objdump> -DSUBSYSTEM=<2|3> -P check_link_flags.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
if(NOT dump MATCHES "\nSubsystem[ \t]+([0-9a-fA-F]+)[ \t]*([^\n]*)")
  message(FATAL_ERROR "no Subsystem in the PE header of ${EXE}")
endif()
math(EXPR subsystem "0x${CMAKE_MATCH_1}")
message(STATUS "Subsystem ${subsystem} ${CMAKE_MATCH_2}")
if(NOT subsystem EQUAL SUBSYSTEM)
  message(FATAL_ERROR "${EXE} has subsystem ${subsystem} ${CMAKE_MATCH_2}, expected ${SUBSYSTEM}")
endif()
if(NOT dump MATCHES "DllCharacteristics[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "no DllCharacteristics in the PE header of ${EXE}")
endif()
math(EXPR characteristics "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
message(STATUS "DllCharacteristics ${characteristics}")
foreach(flag IN ITEMS "0x0040;DYNAMIC_BASE" "0x0100;NX_COMPAT" "0x8000;TERMINAL_SERVER_AWARE")
  list(GET flag 0 bit)
  list(GET flag 1 name)
  math(EXPR set "${characteristics} & ${bit}")
  if(set EQUAL 0)
    message(FATAL_ERROR "${EXE} is not linked ${name} (DllCharacteristics ${characteristics})")
  endif()
endforeach()
