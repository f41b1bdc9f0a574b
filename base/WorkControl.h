#pragma once

#include <cstdint>

namespace brantel {

// What long work offers whoever started it: how far it has come, and a way to
// end it early. Both are called on the thread doing the work, often (at least
// once per record), so they must be cheap.
class WorkControl {
public:
    virtual void progress(std::uint64_t done, std::uint64_t total) = 0;
    // True ends the work at its next record; what was found so far stands.
    virtual bool stopRequested() = 0;

protected:
    ~WorkControl() = default;
};

}  // namespace brantel
