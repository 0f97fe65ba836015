# Writes the C++ header that holds the bridge scripts as string constants. Run as
#   cmake -DOUTPUT=<header> -DPOST_FUNCTION=<js> -DWINDOW_METADATA=<js> -DEVERY_DOCUMENT=<js> -DMAIN_SCRIPT=<js>
#         "-DMAIN_SCRIPT_PARTS=<js>|<js>|..." -P embed_scripts.cmake
# The parts take the place of the main script's "// @PARTS@" line, in the order given.

foreach(variable OUTPUT POST_FUNCTION WINDOW_METADATA EVERY_DOCUMENT MAIN_SCRIPT MAIN_SCRIPT_PARTS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "embed_scripts.cmake needs -D${variable}=...")
    endif()
endforeach()

set(delimiter "kestrova_js")

function(read_script path out)
    file(READ "${path}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${path} holds the raw-string delimiter )${delimiter}\"")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_script("${POST_FUNCTION}" post_function)
read_script("${WINDOW_METADATA}" window_metadata)
read_script("${EVERY_DOCUMENT}" every_document)
read_script("${MAIN_SCRIPT}" main_script)

set(parts "")
string(REPLACE "|" ";" part_files "${MAIN_SCRIPT_PARTS}")
foreach(part_file IN LISTS part_files)
    read_script("${part_file}" part)
    string(APPEND parts "${part}\n")
endforeach()

string(FIND "${main_script}" "// @PARTS@" first)
string(FIND "${main_script}" "// @PARTS@" last REVERSE)
string(REGEX MATCH "\n[ ]*// @PARTS@\n" parts_line "${main_script}")
if(first EQUAL -1 OR NOT first EQUAL last OR NOT parts_line)
    message(FATAL_ERROR "${MAIN_SCRIPT} must hold the line \"// @PARTS@\" once")
endif()
string(REPLACE "${parts_line}" "\n${parts}" main_script "${main_script}")

file(WRITE "${OUTPUT}" "// Generated from the scripts in src/bridge when the program is built.
#pragma once

#include <string_view>

namespace kestrova::bridge_texts {

inline constexpr std::string_view POST_FUNCTION = R\"${delimiter}(${post_function})${delimiter}\";

inline constexpr std::string_view WINDOW_METADATA = R\"${delimiter}(${window_metadata})${delimiter}\";

inline constexpr std::string_view EVERY_DOCUMENT = R\"${delimiter}(${every_document})${delimiter}\";

inline constexpr std::string_view MAIN_SCRIPT = R\"${delimiter}(${main_script})${delimiter}\";

} // namespace kestrova::bridge_texts
")
