# The Windows command line under wine: --version names the file version and
# the release date, --help the options, and without fbclient.dll a run says
# what to install, exits 1 and writes nothing.
#
#   cmake -DEXE=... -DEMULATOR=... -DVERSION=... -DWORK=... -P cli_checks.cmake

macro(run)
  execute_process(COMMAND ${EMULATOR} ${EXE} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
endmacro()

function(fail what)
  message(FATAL_ERROR "${what}\nexit: ${status}\nstdout: ${out}\nstderr: ${err}")
endfunction()

run(--version)
if(NOT status EQUAL 0 OR NOT out MATCHES
   "^cep-atualiza ${VERSION} \\(dados de [0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]")
  fail("--version: exit 0, the file version and the release date")
endif()
message(STATUS "${out}")

run(--help)
string(FIND "${out}" "Uso: cep-atualiza [op" usage)
string(FIND "${out}" "--release-dir DIR" release_dir)
if(NOT status EQUAL 0 OR NOT usage EQUAL 0 OR release_dir LESS 0)
  fail("--help: exit 0, the usage and the options")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run(--work-dir "${WORK}" "C:\\Dados\\LUMEXBD.FDB")
string(FIND "${err}" "fbclient.dll" names_file)
string(FIND "${err}" "Instale o cliente do Firebird 3" says_what)
file(GLOB left "${WORK}/*")
if(NOT status EQUAL 1 OR names_file LESS 0 OR says_what LESS 0 OR left)
  fail("no fbclient.dll: exit 1, the message, the work folder left empty (${left})")
endif()
message(STATUS "${err}")
