// make_large_col SIZE_MB OUTFILE [SEED]: a synthetic collision file of about
// SIZE_MB megabytes (10^6 bytes) for benchmarks. The same arguments always
// give the same bytes.
// make_large_col --tiny COUNT OUTFILE: COUNT header-only records with
// distinct names.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

#include "support/SyntheticCollisionFile.h"

namespace {

// Takes the text only when from_chars reads it to its last character and the number fits T, so
// "12x", an empty text and, for an unsigned T, "-1" are all refused.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    // A call such as "--tiny 5" lacks the output file and falls to the other form, where "--tiny"
    // is not a number, so it ends in the usage text.
    const bool tiny = argc == 4 && std::string_view(argv[1]) == "--tiny";
    std::uint64_t megabytes = 0;
    std::uint64_t seed = 1;
    std::uint32_t count = 0;
    // The limit of 1000000 megabytes keeps the byte count computed below at 10^12 or less, well
    // inside 64 bits.
    const bool valid = tiny ? parseNumber(argv[2], count)
                            : argc >= 3 && argc <= 4 && parseNumber(argv[1], megabytes) &&
                                  (argc == 3 || parseNumber(argv[3], seed)) && megabytes <= 1000000;
    if (!valid) {
        std::fprintf(stderr, "usage: make_large_col SIZE_MB OUTFILE [SEED]\n"
                             "       make_large_col --tiny COUNT OUTFILE\n");
        return 64;
    }
    const char* path = tiny ? argv[3] : argv[2];
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "make_large_col: cannot create %s\n", path);
        return 1;
    }
    const auto written = tiny ? brantel::bench::WriteTinyRecordsFile(out, count)
                              : brantel::bench::WriteSyntheticCollisionFile(out, megabytes * 1000000, seed);
    // Closing writes out what is still buffered, so a disk that fills up at the very end shows in
    // the check below instead of being lost in the destructor.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_large_col: cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %llu bytes, %llu records\n", path, static_cast<unsigned long long>(written.bytes),
                static_cast<unsigned long long>(written.records));
    return 0;
}
