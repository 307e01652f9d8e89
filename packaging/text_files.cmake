# Text files for Windows users, made from the project's own texts.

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

# Sets <out_var> to <text> under <title> with a table of contents made from
# its headings, in their order. A heading is a line of capitals: it starts
# with a capital in the first column, holds no small letter, and has a blank
# line (or the text's start) before it and a blank line after it.
function(text_with_contents title text out_var)
  string(REPLACE "\r\n" "\n" text "${text}")
  # The text as a list of its lines. What a list cannot hold as it is (a
  # semicolon, brackets, a backslash before a line end) becomes a mark, and a
  # line with a mark is no heading.
  string(ASCII 1 mark)
  set(listable "${text}")
  foreach(character ";" "[" "]" "\\")
    string(REPLACE "${character}" "${mark}" listable "${listable}")
  endforeach()
  string(REPLACE "\n" ";" lines "${listable}")
  set(contents "")
  set(after_blank TRUE)
  set(candidate "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      if(NOT candidate STREQUAL "")
        string(APPEND contents "  ${candidate}\n")
      endif()
      set(candidate "")
      set(after_blank TRUE)
    else()
      set(candidate "")
      if(after_blank AND line MATCHES "^[A-Z][^a-z${mark}]*$")
        set(candidate "${line}")
      endif()
      set(after_blank FALSE)
    endif()
  endforeach()
  if(contents STREQUAL "")
    message(FATAL_ERROR "${title}: the text has no headings for its table of contents")
  endif()
  set(${out_var} "${title}\n\nCONTENTS\n\n${contents}\n\n${text}" PARENT_SCOPE)
endfunction()
