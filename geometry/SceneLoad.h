#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/FileStamp.h"
#include "base/WorkControl.h"
#include "geometry/GeometryScene.h"
#include "geometry/RecordGeometry.h"

// Reading one record and building its scene, as one piece of work that can
// run beside the window: progress over both parts, and a stop honoured within
// a slice of elements while reading and between the building's steps.
namespace brantel::geometry {

struct RecordPlace {
    std::uint64_t offset = 0;  // of the record's tag
    std::uint64_t bytes = 0;   // up to the next record or the file's end, for progress; 0 if not known
    std::int32_t index = 0;    // 1-based record number
};

struct SceneLoad {
    ReadStatus status = ReadStatus::NoRecord;
    // Set when status is Read. Shared, so that a pick hierarchy built later
    // can read it while the window shows it.
    std::shared_ptr<GeometryScene> scene;
};

// The record at `place` in the file at `path` as it was when stamped `loaded`;
// `control` (optional) hears progress in thousandths and may stop the work.
SceneLoad LoadScene(const std::string& path, const FileStamp& loaded, const RecordPlace& place,
                    WorkControl* control = nullptr, PickerBuild pickerBuild = PickerBuild::Now);

}  // namespace brantel::geometry
