#pragma once

#include <cstdint>
#include <string_view>

#include "format/CollisionFormat.h"

namespace brantel {

// Which parts of a record a load shows; read again at every section.
struct SectionOptions {
    bool showVertexFace = true;  // vertex and face elements
    bool showBoxes = true;
    bool showSpheres = true;
    bool surfaceSummary = false;  // effective only with the other three

    bool operator==(const SectionOptions&) const = default;
};

// Whether a record's section of this kind is written out under `options`.
constexpr bool SectionShown(const SectionOptions& options, Section section) noexcept {
    switch (section) {
        case Section::Spheres: return options.showSpheres;
        case Section::Boxes: return options.showBoxes;
        case Section::Vertices:
        case Section::Faces: return options.showVertexFace;
    }
    return true;
}

// What a report is formatted with.
struct ReportFormat {
    SectionOptions sections;
    int languageIndex = 0;
    char decimalSeparator = ',';

    bool operator==(const ReportFormat&) const = default;
};

// What the program around a load supplies: the window, the command-line tool
// and the tests each plug in their own.
class LoadHost {
public:
    virtual SectionOptions sectionOptions() = 0;
    virtual int languageIndex() = 0;
    virtual char decimalSeparator() = 0;
    // True when the three above answer the same for the whole walk, as on a
    // formatting thread: a builder then asks them once, not at every use.
    virtual bool formatFixed() { return false; }
    ReportFormat format() { return {sectionOptions(), languageIndex(), decimalSeparator()}; }
    // The progress range becomes 0..fileSize with the position at 0.
    virtual void progressStart(std::uint64_t fileSize) = 0;
    virtual void progressPosition(std::uint64_t position) = 0;
    // Lets the window handle every pending event (menu commands may run).
    virtual void processEvents() = 0;
    // Called every few thousand elements of a long section, so a host can
    // keep repainting without letting commands in mid-section.
    virtual void keepAlive() {}
    // The modal warning about a non-zero unknownValue; returns when closed.
    virtual void warn(std::string_view message) = 0;
    // True once the load should stop at the next record (the window closes).
    virtual bool stopRequested() { return false; }

protected:
    ~LoadHost() = default;
};

}  // namespace brantel
