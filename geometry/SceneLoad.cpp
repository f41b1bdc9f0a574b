#include "geometry/SceneLoad.h"

#include <algorithm>
#include <utility>

namespace brantel::geometry {
namespace {

constexpr std::uint64_t kWhole = 1000;
// Reading is about as long as the building on a large object; the building's
// steps are fewer and longer, so they share the later part.
constexpr std::uint64_t kReadShare = 500;

// One part of the work as a span of the whole's progress.
class PartControl final : public WorkControl {
public:
    PartControl(WorkControl& whole, std::uint64_t from, std::uint64_t to) : whole_(whole), from_(from), to_(to) {}
    void progress(std::uint64_t done, std::uint64_t total) override {
        const std::uint64_t part = total == 0 ? 0 : (to_ - from_) * std::min(done, total) / total;
        whole_.progress(from_ + part, kWhole);
    }
    bool stopRequested() override { return whole_.stopRequested(); }

private:
    WorkControl& whole_;
    std::uint64_t from_, to_;
};

}  // namespace

SceneLoad LoadScene(const std::string& path, const FileStamp& loaded, const RecordPlace& place, WorkControl* control,
                    PickerBuild pickerBuild) {
    SceneLoad result;
    RecordRead read;
    if (control) {
        PartControl reading(*control, 0, kReadShare);
        read = ReadRecordGeometry(path, loaded, place.offset, place.index, &reading, place.bytes);
    } else {
        read = ReadRecordGeometry(path, loaded, place.offset, place.index);
    }
    result.status = read.status;
    if (read.status != ReadStatus::Read) return result;
    try {
        if (control) {
            PartControl building(*control, kReadShare, kWhole);
            result.scene = std::make_shared<GeometryScene>(std::move(read.geometry), &building, pickerBuild);
        } else {
            result.scene = std::make_shared<GeometryScene>(std::move(read.geometry), nullptr, pickerBuild);
        }
    } catch (const SceneStopped&) {
        result.status = ReadStatus::Stopped;
    }
    return result;
}

}  // namespace brantel::geometry
