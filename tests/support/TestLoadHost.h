#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"

namespace brantel::testing {

// A load host whose options can be changed from inside the load, which records
// what the window would have shown.
class TestLoadHost final : public LoadHost {
public:
    SectionOptions options;
    int language = 1;
    char separator = '.';
    std::vector<std::string> warnings;
    std::uint64_t progressMax = 0;
    std::uint64_t progress = 0;
    int pumps = 0;
    bool stop = false;
    std::function<void(int pump)> onPump;  // runs "commands" during the load

    SectionOptions sectionOptions() override { return options; }
    int languageIndex() override { return language; }
    char decimalSeparator() override { return separator; }
    void progressStart(std::uint64_t fileSize) override {
        progressMax = fileSize;
        progress = 0;
    }
    void progressPosition(std::uint64_t position) override { progress = position; }
    void processEvents() override {
        ++pumps;
        if (onPump) onPump(pumps);
    }
    void warn(std::string_view message) override { warnings.emplace_back(message); }
    bool stopRequested() override { return stop; }
};

}  // namespace brantel::testing
