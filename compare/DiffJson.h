#pragma once

#include <functional>
#include <string>
#include <utility>

#include "compare/CollisionDiff.h"

// The findings as one JSON document, written piece by piece:
//   {"old": PATH, "new": PATH, "findings": [FINDING, ...], "notes": [NOTE, ...], "differ": BOOL}
// FINDING: {"finding": "removed"|"added"|"moved"|"changed", "name", "oldIndex", "newIndex"}
// (an index null when the record is on one side only); "changed" adds "moved",
// "fields": [{"field", "old", "new"}], "sections": [{"section", "oldCount",
// "newCount", "elements": [{"index", "old", "new"}]}] and, when the records
// end differently, "end": {"old", "new"} (null for a complete record). Every
// changed element is listed. Values have the shapes of the JSON export.
namespace brantel {

class DiffJsonWriter {
public:
    // Takes what `out` holds and empties it; called within a piece when a
    // record's elements would make it large.
    using Drain = std::function<void(std::string& out)>;
    explicit DiffJsonWriter(Drain drain = {}) : drain_(std::move(drain)) {}

    // Each call appends its piece to `out`; the caller writes it out.
    void begin(std::string& out, const std::string& beforePath, const std::string& afterPath);
    void removed(std::string& out, const RecordEntry& before);
    void added(std::string& out, const RecordEntry& after);
    void changed(std::string& out, const RecordData& before, const RecordData& after, bool moved,
                 const RecordDiff& diff);
    void trailingBytesDiffer(std::string& out, const TrailingBytes& before, const TrailingBytes& after);
    void end(std::string& out, bool differ);

private:
    void startFinding(std::string& out, const char* kind, std::string_view name, std::int32_t before,
                      std::int32_t after);

    Drain drain_;
    bool firstFinding_ = true;
    std::string notes_;  // notes come after the findings
};

}  // namespace brantel
