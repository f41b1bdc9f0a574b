// Reading and building an object as work beside a window: progress, stopping
// at any point, and a file changed while it is read.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "geometry/SceneLoad.h"
#include "support/CollisionFileBuilder.h"
#include "support/GeometryFixture.h"
#include "support/TempFolder.h"

namespace brantel::geometry {
namespace {

namespace t = brantel::testing;

// Notes every call; stops at the `stopAt`-th question (counted from 0), and
// runs `onProgress` at each report.
class Recorder final : public WorkControl {
public:
    void progress(std::uint64_t done, std::uint64_t total) override {
        reports.push_back({done, total});
        if (onProgress) onProgress();
    }
    bool stopRequested() override { return questions++ == stopAt; }

    struct Report {
        std::uint64_t done, total;
    };
    std::vector<Report> reports;
    std::size_t questions = 0;
    std::size_t stopAt = static_cast<std::size_t>(-1);
    std::function<void()> onProgress;
};

class SceneLoadTest : public ::testing::Test {
protected:
    // Several slices of elements, and more faces than the coarse stand-in keeps.
    static constexpr std::uint32_t kFaces = 60000;
    void SetUp() override {
        path_ = folder_.file("grid.col");
        t::writeFile(path_, t::encodeRecords({t::rampRecord(), t::gridRecord(kFaces)}));
        place_ = {t::recordLength(t::rampRecord()), t::recordLength(t::gridRecord(kFaces)), 2};
    }
    SceneLoad load(Recorder& control) { return LoadScene(path_, StampOf(path_).value(), place_, &control); }

    t::TempFolder folder_;
    std::string path_;
    RecordPlace place_;
};

TEST_F(SceneLoadTest, ProgressRisesToTheWholeAndEverythingIsBuilt) {
    Recorder control;
    const SceneLoad loaded = load(control);
    ASSERT_EQ(loaded.status, ReadStatus::Read);
    ASSERT_TRUE(loaded.scene);
    ASSERT_GE(control.reports.size(), 6u) << "a few reports while reading, one per building step";
    for (std::size_t i = 0; i < control.reports.size(); ++i) {
        EXPECT_EQ(control.reports[i].total, 1000u);
        if (i > 0) {
            EXPECT_GE(control.reports[i].done, control.reports[i - 1].done) << i;
        }
    }
    EXPECT_EQ(control.reports.back().done, 1000u);
    const GeometryScene& scene = *loaded.scene;
    EXPECT_EQ(scene.record.faces.size(), kFaces);
    EXPECT_EQ(scene.record.name, "grid");
    EXPECT_EQ(scene.triangles.triangleCount(), kFaces);
    EXPECT_FALSE(scene.coarse.corners.empty()) << "built with the rest, not on the first move";
    // The hierarchy is there at once: straight down onto face 1 of the grid (corners 0, 2 and 1 across).
    const Vec3f a = scene.record.vertices[scene.record.faces[1].a], b = scene.record.vertices[scene.record.faces[1].b],
                c = scene.record.vertices[scene.record.faces[1].c];
    const Vec3f centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 10};
    const auto hit = scene.picker().pick(Ray{centre, {0, 0, -1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, PickKind::Face);
    EXPECT_EQ(hit->index, 1u);
}

TEST_F(SceneLoadTest, AStopIsHonouredWhereverItComes) {
    Recorder whole;
    ASSERT_EQ(load(whole).status, ReadStatus::Read);
    const std::size_t asked = whole.questions;
    ASSERT_GE(asked, 6u);
    // The first slice, one in the middle of the read, the first building step and the last question.
    for (const std::size_t at : {std::size_t{0}, std::size_t{2}, asked - 4, asked - 1}) {
        Recorder control;
        control.stopAt = at;
        const SceneLoad loaded = load(control);
        EXPECT_EQ(loaded.status, ReadStatus::Stopped) << at;
        EXPECT_FALSE(loaded.scene) << at;
        EXPECT_EQ(control.questions, at + 1) << "nothing asked after the stop";
    }
}

TEST_F(SceneLoadTest, AFileChangedWhileItIsReadIsSaidSo) {
    Recorder control;
    control.onProgress = [this, appended = false]() mutable {
        if (appended) return;
        std::ofstream(path_, std::ios::app | std::ios::binary) << "more";
        appended = true;
    };
    const SceneLoad loaded = load(control);
    EXPECT_EQ(loaded.status, ReadStatus::FileChanged);
    EXPECT_FALSE(loaded.scene);
}

}  // namespace
}  // namespace brantel::geometry
