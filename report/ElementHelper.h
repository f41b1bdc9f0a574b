#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "report/ObjectIndex.h"

namespace brantel {

// A second thread that formats the back part of a long slice of elements
// while the loading thread formats the front part: the lines come out the
// same, in the same order, and the walk with its pumps and questions stays
// on the loading thread.
class ElementHelper {
public:
    ElementHelper();
    ~ElementHelper();
    ElementHelper(const ElementHelper&) = delete;
    ElementHelper& operator=(const ElementHelper&) = delete;

    // Runs `job` on the helper's thread; the previous job must be done.
    void start(std::function<void()> job);
    // Returns once the job is done.
    void wait();

    // Room for `bytes` of lines, kept from job to job. Plain heap memory: a
    // few hundred kilobytes are used of what is asked for, and only pages
    // used are committed.
    char* lineRoom(std::size_t bytes) {
        if (bytes > lineCapacity_) {
            lines_ = std::make_unique_for_overwrite<char[]>(bytes);
            lineCapacity_ = bytes;
        }
        return lines_.get();
    }

    // What the job leaves: whole lines with their CR LF (at lineRoom()), where
    // each ends, and the surface values in order of first appearance.
    std::vector<std::uint32_t> lineEnds;
    SurfaceValues values;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<char[]> lines_;
    std::size_t lineCapacity_ = 0;
    std::function<void()> job_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace brantel
