# embed_resources(<target> <name> <folder>)
# Assembles every file of <folder> whose name is a decimal number ("101.png", "7.xml") into
# <target>'s read-only data and gives <target> the function `const platform::resources::Table&
# <name>()` listing them as (extension in capitals, number). Other files (generators, notes) are
# left out. The symbols are hidden: they never leave the library or program. A change to a file
# rebuilds the table; adding or removing one is seen at the next configure.
function(embed_resources target name folder)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  list(SORT files)
  set(assembly "")
  set(declarations "")
  set(entries "")
  set(embedded "")
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WLE)
    get_filename_component(extension ${file} LAST_EXT)
    if(IS_DIRECTORY ${file} OR NOT stem MATCHES "^[0-9]+$" OR extension STREQUAL "")
      continue()
    endif()
    string(SUBSTRING ${extension} 1 -1 type)
    string(TOUPPER ${type} type)
    string(MAKE_C_IDENTIFIER "${name}_${type}_${stem}" symbol)
    string(REPLACE "\\" "\\\\\\\\" escaped ${file})
    string(REPLACE "\"" "\\\\\\\"" escaped ${escaped})
    string(APPEND assembly
      "asm(\".pushsection .rodata.${name}, \\\"a\\\", @progbits\\n\"\n"
      "    \".balign 16\\n.globl ${symbol}_begin\\n.hidden ${symbol}_begin\\n${symbol}_begin:\\n\"\n"
      "    \".incbin \\\"${escaped}\\\"\\n\"\n"
      "    \".globl ${symbol}_end\\n.hidden ${symbol}_end\\n${symbol}_end:\\n.byte 0\\n.popsection\\n\");\n")
    string(APPEND declarations
      "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char ${symbol}_begin[];\n"
      "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char ${symbol}_end[];\n")
    math(EXPR id "${stem}")
    string(APPEND entries
      "    {\"${type}\", ${id}, ${symbol}_begin, static_cast<size_t>(${symbol}_end - ${symbol}_begin)},\n")
    list(APPEND embedded ${file})
  endforeach()
  if(entries STREQUAL "")
    set(entries "    {\"\", 0, nullptr, 0},\n")
    set(count 0)
  else()
    list(LENGTH embedded count)
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Made by embed_resources() from ${folder}; rebuilt by the build.
#include \"platform/resources/Resources.h\"

${assembly}
${declarations}
namespace {
const ::platform::resources::Resource kEntries[] = {
${entries}};
}  // namespace

__attribute__((visibility(\"hidden\"))) PLATFORM_RESOURCE_TABLE(${name}) {
    static const ::platform::resources::Table table{kEntries, ${count}};
    return table;
}
" @ONLY)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${embedded}")
  target_sources(${target} PRIVATE ${source})
  target_link_libraries(${target} PUBLIC platform_resources)
endfunction()
