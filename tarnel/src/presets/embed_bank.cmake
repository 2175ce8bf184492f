# Writes a C++ source holding the bytes of INPUT as a constant array behind
# tarnel::presets::factory_bank_text(). Run at build time (cmake -P), so the bank text is
# compiled into the module with no runtime file access and no Python in the build.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# 32 bytes per source line, then each byte pair as 0xNN.
string(REGEX REPLACE "(................................................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from tarnel/src/presets/factory_bank.json by embed_bank.cmake; do not edit.
#include \"tarnel/src/presets/factory_bank_text.h\"

namespace tarnel::presets {

namespace {
const unsigned char kFactoryBankBytes[${byte_count}] = {
${hex}
};
}  // namespace

std::string_view factory_bank_text() {
    return {reinterpret_cast<const char*>(kFactoryBankBytes), sizeof kFactoryBankBytes};
}

}  // namespace tarnel::presets
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
