# Writes a C++ source holding the bytes of INPUT as `const char NAME[]` (with
# a NUL after them) and `const size_t NAME_SIZE`-style size SIZE_NAME, in
# namespace NAMESPACE. Run with cmake -P at build time, so an edit of INPUT
# rebuilds the program.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
# Twenty bytes a line.
string(REGEX REPLACE "(('[^']*',){20})" "\\1\n    " body "${body}")
file(WRITE "${OUTPUT}.tmp"
  "// Made at build time from ${SOURCE_NAME}; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "extern const char ${NAME}[];\n"
  "extern const size_t ${SIZE_NAME};\n"
  "const char ${NAME}[] = {\n    ${body}'\\0'};\n"
  "const size_t ${SIZE_NAME} = ${size};\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
