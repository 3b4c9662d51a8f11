# Installs the desktop entry with the installed program's full path in Exec,
# so that "Open with" finds the program whether or not its folder is on PATH.
# Runs at install time, when CMAKE_INSTALL_PREFIX is the prefix installed to.
set(program "${CMAKE_INSTALL_PREFIX}/bin/workbench")
# The path as one quoted argument of Exec: '"', '`', '$' and '\' escaped by a
# backslash, '%' doubled, and then every backslash escaped once more, as in
# any text of the entry.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(WORKBENCH_EXEC "\"${quoted}\"")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/workbench.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${WORKBENCH_DESKTOP_ENTRY}" "${entry}" @ONLY)
