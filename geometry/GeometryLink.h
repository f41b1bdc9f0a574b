#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/CollisionDecoder.h"
#include "report/ObjectIndex.h"
#include "geometry/Picker.h"

// Between report lines and drawn elements, in both directions. No window and
// no OpenGL here, so the linking is testable anywhere.
namespace brantel {

struct ElementRef {
    geometry::PickKind kind = geometry::PickKind::Face;
    std::uint32_t index = 0;
    friend bool operator==(const ElementRef&, const ElementRef&) = default;
};

Section SectionOf(geometry::PickKind kind) noexcept;

// The object whose dump holds report line `line`: from its header line up to
// the next object's header. An index into `objects` (file order), or nothing
// before the first object.
std::optional<std::size_t> ObjectAtLine(std::span<const ObjectEntry> objects, std::int64_t line);

// The element printed on `line` of the object's dump, given its section
// sizes as read from the file; nothing for any other line.
std::optional<ElementRef> ElementAtLine(const ObjectEntry& object, std::int64_t line,
                                        const std::array<std::uint32_t, kSectionCount>& counts);

// The report line of an element, or -1 when its section was not printed.
std::int64_t ReportLineOf(const ObjectEntry& object, ElementRef element);

}  // namespace brantel
