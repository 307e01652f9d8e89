# Text files for Windows users, made from the project's own texts.

# Sets <out> to the README's text for Windows users: the one ```text block
# between the comments "<!-- README.txt begins" and "<!-- README.txt ends -->"
# of <readme>, without its fence lines.
function(read_windows_readme readme out)
  file(READ ${readme} text)
  string(FIND "${text}" "<!-- README.txt begins" first)
  string(FIND "${text}" "<!-- README.txt ends -->" last)
  if(first EQUAL -1 OR last EQUAL -1 OR last LESS first)
    message(FATAL_ERROR "${readme} has no section between \"<!-- README.txt begins\" and \"<!-- README.txt ends -->\"")
  endif()
  math(EXPR length "${last} - ${first}")
  string(SUBSTRING "${text}" ${first} ${length} section)
  string(FIND "${section}" "\n```text\n" open)
  string(FIND "${section}" "\n```\n" close REVERSE)
  if(open EQUAL -1 OR close EQUAL -1 OR close LESS open)
    message(FATAL_ERROR "${readme}: the README.txt section is not one ```text block")
  endif()
  math(EXPR start "${open} + 9")
  math(EXPR length "${close} + 1 - ${start}")
  string(SUBSTRING "${section}" ${start} ${length} block)
  set(${out} "${block}" PARENT_SCOPE)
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
