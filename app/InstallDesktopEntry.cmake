# Installs the desktop entry with the installed program's full path in Exec,
# so that "Open with" finds the program whether or not its folder is on PATH.
# Runs at install time, when CMAKE_INSTALL_PREFIX is the prefix installed to;
# the entry is made in WORKBENCH_DESKTOP_STAGING and installed from there, so
# that it is listed in the install manifest like every other file.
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
configure_file("${WORKBENCH_DESKTOP_ENTRY}" "${WORKBENCH_DESKTOP_STAGING}/workbench.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES "${WORKBENCH_DESKTOP_STAGING}/workbench.desktop")
