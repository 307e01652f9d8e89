# Text files for Windows users, made from the project's own texts.

# Sets <out> to the text of <file> between the line that starts with
# <begin> (after the end of that comment) and <end>.
function(read_marked_section file begin end out)
  file(READ ${file} text)
  string(FIND "${text}" "${begin}" first)
  string(FIND "${text}" "${end}" last)
  if(first EQUAL -1 OR last EQUAL -1 OR last LESS first)
    message(FATAL_ERROR "${file} has no section between \"${begin}\" and \"${end}\"")
  endif()
  string(SUBSTRING "${text}" ${first} -1 rest)
  string(FIND "${rest}" "-->\n" close)
  math(EXPR start "${first} + ${close} + 4")
  math(EXPR length "${last} - ${start}")
  string(SUBSTRING "${text}" ${start} ${length} section)
  set(${out} "${section}" PARENT_SCOPE)
endfunction()

# Writes <text> to <file> with CRLF line ends, only when it changed.
function(write_windows_text file text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
