# The bitmap fonts are converted at build time from the VGA console fonts of
# Debian's console-setup-linux package into tables compiled into `platform`.
# For each font the first file is the font proper; the files after it supply
# only the glyphs it lacks (see README.md in this folder).
set(LA_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH
    "Folder of the PSF console fonts (Debian package console-setup-linux)")

find_package(ZLIB REQUIRED)

set(la_font_8x8 FullCyrSlav-VGA8 Uni2-VGA8 FullGreek-VGA8)
set(la_font_8x14 Uni2-VGA14 FullCyrSlav-VGA14 FullGreek-VGA14)
set(la_font_8x16 Uni2-VGA16 FullCyrSlav-VGA16 FullGreek-VGA16)

set(la_font_files "")
foreach(font IN LISTS la_font_8x8 la_font_8x14 la_font_8x16)
  set(path ${LA_CONSOLE_FONT_DIR}/${font}.psf.gz)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR
      "Console font ${path} is missing. The bitmap fonts are built from the Debian package "
      "console-setup-linux: install it with scripts/install-deps (or apt-get install "
      "console-setup-linux), or point LA_CONSOLE_FONT_DIR at a folder holding its PSF files.")
  endif()
  list(APPEND la_font_files ${path})
endforeach()

function(la_font_args out name height cell_width)
  set(args --font ${name} ${height} ${cell_width})
  foreach(font IN LISTS ARGN)
    list(APPEND args ${LA_CONSOLE_FONT_DIR}/${font}.psf.gz)
  endforeach()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

# Same-size files first; a file of another size is scaled, as a last resort.
la_font_args(args_8x8 FONT_8X8 8 8 ${la_font_8x8} Uni2-VGA14)
la_font_args(args_8x14 FONT_8X14 14 8 ${la_font_8x14} Uni2-VGA16)
la_font_args(args_9x16 FONT_9X16 16 9 ${la_font_8x16} Uni2-VGA14)

add_executable(psf_fonts ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_include_directories(psf_fonts PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(psf_fonts PRIVATE ZLIB::ZLIB)

set(la_fonts_cpp ${CMAKE_CURRENT_BINARY_DIR}/fonts_generated.cpp)
add_custom_command(
  OUTPUT ${la_fonts_cpp}
  COMMAND psf_fonts ${la_fonts_cpp} ${args_8x8} ${args_8x14} ${args_9x16}
  DEPENDS psf_fonts ${la_font_files}
  COMMENT "Converting the console fonts into code page 866 tables"
  VERBATIM)
target_sources(platform PRIVATE ${la_fonts_cpp})

# A literal with a character that code page 866 cannot show must not compile.
set(la_literal_probe ${CMAKE_CURRENT_BINARY_DIR}/cp866_literal_rejected.cpp)
file(WRITE ${la_literal_probe}
  "#include \"platform/text.h\"\n"
  "using platform::operator\"\"_cp866;\n"
  "const char* rejected = \"Zürich ŝ\"_cp866;\n")
add_test(NAME platform.cp866_literal_rejects_unmappable_characters
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${PROJECT_SOURCE_DIR} ${la_literal_probe})
set_tests_properties(platform.cp866_literal_rejects_unmappable_characters PROPERTIES
  PASS_REGULAR_EXPRESSION "utf8_literal_has_no_cp866_form")
