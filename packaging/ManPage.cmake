# Writes a compressed manual page. Run by the build:
#   cmake -DOUTPUT=page.1.gz [-DGZIP=/usr/bin/gzip] -DSOURCE=page.1 -P ManPage.cmake
#   cmake -DOUTPUT=pellmoor-cli.1.gz [-DGZIP=...] -DCLI=path/to/pellmoor-cli -P ManPage.cmake
# With CLI, the page is made from the program's own --help and --version, so
# it cannot drift from them: "Usage:" becomes the synopsis, every "Heading:"
# line a section, and the lines under it are kept as they are printed. Without
# GZIP the page is written uncompressed.
cmake_minimum_required(VERSION 3.25)

# Roff text for `line` as printed: backslashes, minus signs and a leading
# control character lose their meaning.
function(roff_literal line out_var)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${out_var} "${line}" PARENT_SCOPE)
endfunction()

function(page_from_help cli out_var)
  execute_process(COMMAND "${cli}" --help OUTPUT_VARIABLE help RESULT_VARIABLE help_status)
  execute_process(COMMAND "${cli}" --version OUTPUT_VARIABLE version RESULT_VARIABLE version_status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT help_status EQUAL 0 OR NOT version_status EQUAL 0)
    message(FATAL_ERROR "${cli} --help or --version failed")
  endif()
  get_filename_component(name "${cli}" NAME_WE)
  string(TOUPPER "${name}" title)
  roff_literal("${name}" roff_name)
  string(CONCAT page ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"\n.SH NAME\n"
    "${roff_name} \\- find the contact e\\-mails of TikTok creators from a terminal\n")
  # CMake lists split at ";": park it on a control code while going line by line.
  string(ASCII 1 semicolon_mark)
  string(REPLACE ";" "${semicolon_mark}" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(in_block FALSE)
  foreach(line IN LISTS lines)
    string(REPLACE "${semicolon_mark}" ";" line "${line}")
    if(line MATCHES "^Usage: *(.*)$")
      roff_literal("${CMAKE_MATCH_1}" usage)
      string(APPEND page ".SH SYNOPSIS\n${usage}\n.SH DESCRIPTION\n"
        "${roff_name} runs the window's lookups without a window: it reads a creator CSV, visits "
        "each creator's public profile page, finds a contact e\\-mail and writes the result back "
        "into the same file after every row.\n")
    elseif(line MATCHES "^([A-Za-z][A-Za-z ]*):$")
      if(in_block)
        string(APPEND page ".fi\n")
      endif()
      string(TOUPPER "${CMAKE_MATCH_1}" heading)
      string(APPEND page ".SH ${heading}\n.nf\n")
      set(in_block TRUE)
    elseif(in_block AND NOT line STREQUAL "")
      roff_literal("${line}" text)
      string(APPEND page "${text}\n")
    endif()
  endforeach()
  if(in_block)
    string(APPEND page ".fi\n")
  endif()
  string(APPEND page ".SH SEE ALSO\n.BR pellmoor (1)\n")
  set(${out_var} "${page}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED OUTPUT)
  message(FATAL_ERROR "ManPage: -DOUTPUT=... is required")
endif()
if(DEFINED CLI)
  page_from_help("${CLI}" page)
elseif(DEFINED SOURCE)
  file(READ "${SOURCE}" page)
else()
  message(FATAL_ERROR "ManPage: -DCLI=... or -DSOURCE=... is required")
endif()

if(GZIP)
  string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
  file(WRITE "${plain}" "${page}")
  # -n leaves the name and time out of the header, so equal pages give equal files.
  execute_process(COMMAND "${GZIP}" -9nf "${plain}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GZIP} could not compress ${plain}")
  endif()
else()
  file(WRITE "${OUTPUT}" "${page}")
endif()
