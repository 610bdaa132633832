/*
 * Helpers for a recording's text: a table-driven CRC-32, a line listing the state at a pass, and
 * fixed-width hexadecimal.
 */
#include "session/format.h"

#include <array>

namespace session {

namespace {

constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = crcTable();

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    // Inverting on entry and exit lets a caller pass the result for one piece as crc for the next
    // and get the checksum of both joined.
    crc = ~crc;
    for (char b : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string stateLine(long long pass, const std::vector<std::pair<std::string, std::string>>& digest) {
    std::string line = "# state " + std::to_string(pass);
    for (const auto& [name, value] : digest) line.append(" ").append(name).append("=").append(value);
    return line;
}

std::string hexWord(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string word(std::size_t(digits), '0');
    // Filled from the right: 0x2a in 4 digits gives "002a", while 0x1234 in 2 keeps only "34".
    for (int i = digits - 1; i >= 0; --i, value >>= 4) word[std::size_t(i)] = kDigits[value & 15];
    return word;
}

}  // namespace session
