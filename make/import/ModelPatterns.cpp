// Writes the file patterns of the models the import library reads, sorted,
// as C++ string literals one per line: brantel_model_patterns OUT
#include <assimp/Importer.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brantel_model_patterns OUT\n");
        return 64;
    }
    Assimp::Importer importer;
    std::string list;  // "*.3ds;*.obj;..."
    importer.GetExtensionList(list);
    std::vector<std::string> patterns;
    for (std::size_t from = 0; from < list.size();) {
        std::size_t end = list.find(';', from);
        if (end == std::string::npos) end = list.size();
        const std::string pattern = list.substr(from, end - from);
        // Anything a C++ literal would need escaped is not a pattern we expect.
        const bool plain = pattern.size() > 2 && pattern.starts_with("*.") &&
                           pattern.find_first_of("\"\\\n") == std::string::npos;
        if (!pattern.empty() && !plain) {
            std::fprintf(stderr, "brantel_model_patterns: unexpected pattern '%s'\n", pattern.c_str());
            return 1;
        }
        if (plain) patterns.push_back(pattern);
        from = end + 1;
    }
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Made while building from the import library's list.\n";
    for (const std::string& pattern : patterns) out << '"' << pattern << "\",\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "brantel_model_patterns: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
