# Writes OUTPUT, a C++ source whose function NAME returns the bytes of INPUT.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -DHEADER=... -P EmbedText.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']+',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Made from ${INPUT} by EmbedText.cmake; not to be edited.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\nconst char bytes[${size} + 1] = {\n    ${bytes}'\\0'};\n}  // namespace\n\n"
  "std::string_view ${NAME}() { return {bytes, ${size}}; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
