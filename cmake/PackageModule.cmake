# Packages the plug-in module (cmake -P, after each link): tarnel.clap and the VST3 bundle's
# binary stripped, and their symbols and line tables in tarnel.debug beside tarnel.clap and the
# bundle. Each stripped binary names the debug file with its checksum in its debug link, a path
# from its own folder (debuggers look there), so both find the one file: the .clap beside it,
# the bundle's binary three folders up (Contents/<arch>/ inside the bundle).
# Inputs: OBJCOPY, MODULE (the linked module), OUT_DIR, BUNDLE_BINARY (its path in the bundle),
# RELATIVE_LINK (ELF only: objcopy cannot grow a section of a Windows module in place, so the
# Windows bundle's binary is the .clap's copy and names the debug file beside it).
foreach(input OBJCOPY MODULE OUT_DIR BUNDLE_BINARY RELATIVE_LINK)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "PackageModule.cmake needs -D${input}=...")
  endif()
endforeach()

set(debug_file ${OUT_DIR}/tarnel.debug)
get_filename_component(bundle_dir ${BUNDLE_BINARY} DIRECTORY)
file(MAKE_DIRECTORY ${bundle_dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${MODULE} ${debug_file} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} ${MODULE} ${OUT_DIR}/tarnel.clap
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT RELATIVE_LINK)
  file(COPY_FILE ${OUT_DIR}/tarnel.clap ${BUNDLE_BINARY})
  return()
endif()

# The bundle's link: the same checksum after the relative path. The section holds the name, its
# terminating zero padded to four bytes, then the checksum; objcopy itself only writes a bare
# file name there, so the section is written here and printf makes its bytes.
set(link_dump ${OUT_DIR}/tarnel.clap.debuglink)
execute_process(COMMAND ${OBJCOPY} --dump-section .gnu_debuglink=${link_dump} ${OUT_DIR}/tarnel.clap
                        ${link_dump}.scratch COMMAND_ERROR_IS_FATAL ANY)
file(READ ${link_dump} link_hex HEX)
file(REMOVE ${link_dump} ${link_dump}.scratch)
string(LENGTH "${link_hex}" hex_length)
math(EXPR crc_at "${hex_length} - 8")
string(SUBSTRING "${link_hex}" ${crc_at} 8 crc_hex)
file(RELATIVE_PATH link_name ${bundle_dir} ${debug_file})
string(LENGTH "${link_name}" name_length)
math(EXPR zeros "4 - ${name_length} % 4")
set(bytes "${link_name}")
foreach(i RANGE 1 ${zeros})
  string(APPEND bytes "\\000")
endforeach()
foreach(at 0 2 4 6)
  string(SUBSTRING "${crc_hex}" ${at} 2 byte)
  math(EXPR value "0x${byte}")
  math(EXPR high "${value} / 64")
  math(EXPR mid "${value} / 8 % 8")
  math(EXPR low "${value} % 8")
  string(APPEND bytes "\\${high}${mid}${low}")
endforeach()
set(bundle_link ${OUT_DIR}/tarnel.bundle.debuglink)
execute_process(COMMAND printf "${bytes}" OUTPUT_FILE ${bundle_link} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --update-section .gnu_debuglink=${bundle_link} ${OUT_DIR}/tarnel.clap ${BUNDLE_BINARY}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${bundle_link})
