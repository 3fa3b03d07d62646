# Writes OUTPUT, a C++ file that defines the std::string_view NAME holding
# the bytes of INPUT exactly, whatever they are.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT}
  "#include <string_view>\nnamespace tarvenlok {\nnamespace {\nconstexpr char kBytes[] = {${bytes} 0};\n}\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(kBytes, ${size});\n}\n")
