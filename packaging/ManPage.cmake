# Writes a compressed manual page. Run by the build:
#   cmake -DOUTPUT=page.1.gz [-DGZIP=/usr/bin/gzip] -DSOURCE=page.1 -P ManPage.cmake
#   cmake -DOUTPUT=pellmoor-cli.1.gz [-DGZIP=...] -DCLI=path/to/pellmoor-cli -P ManPage.cmake
# With CLI, the page is made from the program's own --help, COMMAND --help and
# --version, so it cannot drift from them: "Usage:" becomes the synopsis,
# every "Heading:" line a section, and the lines under it are kept as they are
# printed. The section of commands ends with one subsection per command, its
# whole COMMAND --help. Without GZIP the page is written uncompressed.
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

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TextLines.cmake)

# The output of `cli args...` as a list of parked lines (see TextLines.cmake).
function(help_lines out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed")
  endif()
  park_text_lines("${text}" lines)
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# One subsection: the usage line as its title, the rest of `cli name --help` as printed.
function(command_subsection cli name out_var)
  help_lines(lines "${cli}" "${name}" --help)
  set(text "")
  foreach(parked IN LISTS lines)
    unpark_text("${parked}" line)
    if(line MATCHES "^Usage: *(.*)$")
      roff_literal("${CMAKE_MATCH_1}" usage)
      string(APPEND text ".SS ${usage}\n.nf\n")
    else()
      roff_literal("${line}" literal)
      string(APPEND text "${literal}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" text "${text}")
  set(${out_var} "${text}.fi\n" PARENT_SCOPE)
endfunction()

function(page_from_help cli out_var)
  help_lines(lines "${cli}" --help)
  execute_process(COMMAND "${cli}" --version OUTPUT_VARIABLE version RESULT_VARIABLE version_status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT version_status EQUAL 0)
    message(FATAL_ERROR "${cli} --version failed")
  endif()
  get_filename_component(name "${cli}" NAME_WE)
  string(TOUPPER "${name}" title)
  roff_literal("${name}" roff_name)
  string(CONCAT page ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"\n.SH NAME\n"
    "${roff_name} \\- find the contact e\\-mails of TikTok creators from a terminal\n")
  set(in_block FALSE)
  set(in_commands FALSE)
  set(command_names "")
  # Closes the open block; after the list of commands come their subsections.
  macro(close_block)
    if(in_block)
      string(APPEND page ".fi\n")
    endif()
    if(in_commands)
      foreach(command IN LISTS command_names)
        command_subsection("${cli}" "${command}" subsection)
        string(APPEND page "${subsection}")
      endforeach()
      set(in_commands FALSE)
    endif()
  endmacro()
  foreach(parked IN LISTS lines)
    unpark_text("${parked}" line)
    if(line MATCHES "^Usage: *(.*)$")
      roff_literal("${CMAKE_MATCH_1}" usage)
      string(APPEND page ".SH SYNOPSIS\n${usage}\n.br\n${roff_name} \\fICOMMAND\\fR \\-\\-help\n"
        ".SH DESCRIPTION\n"
        "${roff_name} runs the window's lookups without a window: it reads a creator CSV, visits "
        "each creator's public profile page, finds a contact e\\-mail and writes the result back "
        "into the same file after every row.\n")
    elseif(line MATCHES "^([A-Za-z][A-Za-z ]*):$")
      close_block()
      string(TOUPPER "${CMAKE_MATCH_1}" heading)
      string(APPEND page ".SH ${heading}\n.nf\n")
      set(in_block TRUE)
      if(heading STREQUAL "COMMANDS")
        set(in_commands TRUE)
      endif()
    elseif(in_block AND NOT line STREQUAL "")
      if(in_commands AND line MATCHES "^  ([a-z][a-z-]*)( |$)")
        list(APPEND command_names "${CMAKE_MATCH_1}")
      endif()
      roff_literal("${line}" text)
      string(APPEND page "${text}\n")
    endif()
  endforeach()
  close_block()
  if(NOT command_names)
    message(FATAL_ERROR "${cli} --help lists no commands")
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
