# The standard version strings of a program or library, in the file itself: section
# ".orvane_version" holds "ORVANE-VERSION", the translation ("Translation=" and the language and
# code page as eight hexadecimal digits) and "Key=value" for the twelve standard keys, each text
# ended by a NUL. The linked-libraries dialog and the about box read them from the file.
#
#   orvane_version_info(<target> DESCRIPTION "…")
function(orvane_version_info target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  set(out "${CMAKE_BINARY_DIR}/generated/version/${target}_version.c")
  set(v "${PROJECT_VERSION}")
  # Spanish (modern sort), Unicode: what the suite's own files carry.
  string(CONCAT content "/* Generated: the version strings of ${target}. */\n"
    "__attribute__((section(\".orvane_version\"), used, aligned(1)))\n"
    "static const char orvane_version_info[] =\n"
    "  \"ORVANE-VERSION\\0\" \"Translation=0c0a04b0\\0\"\n"
    "  \"CompanyName=Nexamark\\0\"\n"
    "  \"FileDescription=${ARG_DESCRIPTION}\\0\"\n"
    "  \"FileVersion=${v}\\0\"\n"
    "  \"InternalName=${target}\\0\"\n"
    "  \"LegalCopyright=Copyright (C) Nexamark. Todos los derechos reservados.\\0\"\n"
    "  \"LegalTrademarks=Orvane es una marca de Nexamark.\\0\"\n"
    "  \"OriginalFilename=$<TARGET_FILE_NAME:${target}>\\0\"\n"
    "  \"ProductName=Orvane\\0\"\n"
    "  \"ProductVersion=${v}\\0\"\n"
    "  \"Comments=\\0\" \"PrivateBuild=\\0\" \"SpecialBuild=\\0\";\n")
  file(GENERATE OUTPUT "${out}" CONTENT "${content}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
