// The geometry window's drawing, checked pixel by pixel on a real X server
// with Mesa's software renderer (run through geometry_under_xvfb.sh).
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/main/CompareWindow.h"
#include "ui/geometry/ComparisonGhost.h"
#include "ui/geometry/GeometryView.h"
#include "ui/geometry/GeometryWindow.h"
#include "report/SurfacePalette.h"
#include "support/ColourDifference.h"
#include "support/FakeDialogs.h"
#include "support/GeometryFixture.h"
#include "support/TempFolder.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::TempFolder;

namespace {

QColor Colour(Rgb c) { return QColor(c.r, c.g, c.b); }
QColor Brighter(Rgb c) {
    const auto up = [](int v) { return qRound(v + (255 - v) * 0.6); };
    return QColor(up(c.r), up(c.g), up(c.b));
}
bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
QString Describe(QColor c) { return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

}  // namespace

class GeometryRenderTest : public QObject {
    Q_OBJECT

    TempFolder folder;
    FakeDialogs dialogs;
    std::unique_ptr<TForm1> form;
    GeometryWindow* window = nullptr;

    void caretTo(std::string_view prefix) {
        ReportText& report = form->session.report;
        const std::int64_t line = testing::lineStartingWith(report, prefix);
        QVERIFY(line >= 0);
        report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)));
        QCoreApplication::processEvents();
    }
    QImage frame() const { return window->view()->grabFramebuffer(); }
    QPoint pixelOf(geometry::Vec3f point) const {
        const auto p = window->camera().project(point, window->view()->width(), window->view()->height());
        return p ? QPoint(qRound(p->x), qRound(p->y)) : QPoint(-1, -1);
    }
    // Whether the pixel at `point`, or one next to it for thin lines, has the colour.
    bool shows(const QImage& image, geometry::Vec3f point, QColor expected, int tolerance, int reach = 0,
               bool quiet = false) const {
        const QPoint centre = pixelOf(point);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const QPoint p = centre + QPoint(dx, dy);
                if (image.rect().contains(p) && Near(image.pixelColor(p), expected, tolerance)) return true;
            }
        }
        if (!quiet) qWarning("at (%d, %d): %s, expected %s", centre.x(), centre.y(),
                 qPrintable(Describe(image.rect().contains(centre) ? image.pixelColor(centre) : QColor())),
                 qPrintable(Describe(expected)));
        return false;
    }

    // Shows `record`, alone in a file of its own, from above.
    void showAlone(const testing::RecordSpec& record) {
        const std::string file = folder.file(record.name + ".col");
        testing::writeFile(file, testing::encodeRecords({record}));
        form->CurrentFile = file;
        form->LoadCollisionFile(false);
        caretTo("Name: " + record.name);
        QTest::keyClick(window, Qt::Key_7);
    }
    void backToFixture() {
        form->CurrentFile = folder.file("fixture.col");
        form->LoadCollisionFile(false);
        caretTo("Name: ramp");
        QTest::keyClick(window, Qt::Key_7);
    }
    // Forty unit squares in a row of eight by five, two faces each, every one
    // of its own surface value. The values step by 20, so that a table
    // indexed by value modulo 20 or 64 would give many of them one colour.
    static testing::RecordSpec Squares() {
        testing::RecordSpec squares;
        squares.name = "squares";
        for (std::uint32_t k = 0; k < 40; ++k) {
            const float x = float(k % 8) * 1.25f, y = float(k / 8) * 1.25f;
            const auto first = static_cast<std::uint32_t>(squares.vertices.size());
            squares.vertices.insert(squares.vertices.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
            squares.faces.push_back({first, first + 1, first + 2, 3 + 20 * k});
            squares.faces.push_back({first, first + 2, first + 3, 3 + 20 * k});
        }
        return squares;
    }
    static geometry::Vec3f SquareCentre(std::uint32_t k, float dx = 0.7f, float dy = 0.3f) {
        return {float(k % 8) * 1.25f + dx, float(k / 8) * 1.25f + dy, 0};
    }

private slots:
    void initTestCase() {
        const std::string file = folder.file("fixture.col");
        testing::writeFile(file, testing::geometryFixtureBytes());
        form = std::make_unique<TForm1>(dialogs, SettingsPlace{folder.file("Mirelok.ini"), "/opt/"},
                                        std::vector<std::string>{file});
        form->m5_1Click();
        window = form->geometryWindow();
        QVERIFY2(window->view(), "no OpenGL 3.3 context under Xvfb with Mesa");
        window->resize(480, 360);
        caretTo("Name: ramp");
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_7);  // from above: every element apart
        QVERIFY(window->view()->drawing());
    }
    void cleanupTestCase() { form.reset(); }

    void elementsShowInTheirSurfaceColours() {
        const QImage image = frame();
        QVERIFY(shows(image, {4.0f / 3, 2.0f / 3, 0}, Colour(SurfaceColour(5)), 3));
        QVERIFY(shows(image, {2.0f / 3, 4.0f / 3, 0}, Colour(SurfaceColour(7)), 3));
        // The sphere faces the viewer at its centre: lit almost fully.
        QVERIFY(shows(image, {5, 1, 0.75f}, Colour(SurfaceColour(2)), 16));
        // Boxes are their edges only: inside, the background shows.
        QVERIFY(shows(image, {-2.5f, 0, 0.5f}, Colour(SurfaceColour(4)), 3, 1));
        QVERIFY(shows(image, {-2.5f, 1, 0.5f}, QColor(41, 41, 48), 2));
        QVERIFY(shows(image, {1, 4, 0}, QColor(255, 161, 0), 3, 1));  // the unused vertex
        QVERIFY(shows(image, {3.5f, 3.5f, 0}, QColor(41, 41, 48), 2));
    }

    void elementUnderTheCaretLightsUp() {
        caretTo("F 000");
        const QImage image = frame();
        QVERIFY(shows(image, {4.0f / 3, 2.0f / 3, 0}, Brighter(SurfaceColour(5)), 3));
        QVERIFY(shows(image, {2.0f / 3, 4.0f / 3, 0}, Colour(SurfaceColour(7)), 3));
        // A vertex the faces use shows as a point only while the caret is on its line.
        const QColor litPoint = Brighter(Rgb{255, 161, 0});
        QVERIFY(!shows(image, {2, 0, 0}, litPoint, 3, 1, true));
        caretTo("V 001");
        QVERIFY(shows(frame(), {2, 0, 0}, litPoint, 3, 1));
        caretTo("Name: ramp");
    }

    void objectWithManySurfaceValuesKeepsItsColours() {
        // 300 squares of two faces, each square a surface value of its own:
        // more values than the few-values path of the renderer takes.
        testing::RecordSpec tiles;
        tiles.name = "tiles";
        for (std::uint32_t k = 0; k < 300; ++k) {
            const float x = float(k % 20), y = float(k / 20);
            const auto first = static_cast<std::uint32_t>(tiles.vertices.size());
            tiles.vertices.insert(tiles.vertices.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
            tiles.faces.push_back({first, first + 1, first + 2, 1000 + k});
            tiles.faces.push_back({first, first + 2, first + 3, 1000 + k});
        }
        const std::string file = folder.file("tiles.col");
        testing::writeFile(file, testing::encodeRecords({tiles}));
        form->CurrentFile = file;
        form->LoadCollisionFile(false);
        caretTo("Name: tiles");
        QCOMPARE(window->legend()->topLevelItemCount(), 300);
        QTest::keyClick(window, Qt::Key_7);
        const QImage image = frame();
        for (const std::uint32_t k : {0u, 7u, 154u, 299u}) {
            const geometry::Vec3f centre{float(k % 20) + 0.7f, float(k / 20) + 0.3f, 0};
            QVERIFY2(shows(image, centre, Colour(SurfaceColour(1000 + k)), 3), qPrintable(QString::number(k)));
        }
        // Back to the first file for the tests that follow.
        form->CurrentFile = folder.file("fixture.col");
        form->LoadCollisionFile(false);
        caretTo("Name: ramp");
        QTest::keyClick(window, Qt::Key_7);
    }

    void aLargeObjectIsDrawnWholeOverSeveralTurnsOfTheEventLoop() {
        // More triangles than one frame draws; read beside the window.
        const testing::RecordSpec grid = testing::gridRecord(400000, "large");
        const std::string file = folder.file("large.col");
        testing::writeFile(file, testing::encodeRecords({grid}));
        form->CurrentFile = file;
        form->LoadCollisionFile(false);
        QSignalSpy frames(window->view(), &QOpenGLWidget::frameSwapped);
        caretTo("Name: large");
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), 30000);
        QTest::keyClick(window, Qt::Key_7);
        frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(window->view()->pictureComplete() && frames.count() > 0, 30000);
        QVERIFY2(frames.count() > 2, qPrintable(QString::number(frames.count())));
        // The first rows of faces are drawn in the first slice, the last rows in the last:
        // near each corner and in the middle the grid shows one of its eight colours.
        const QImage image = frame();
        std::vector<QColor> swatches;
        for (int row = 0; row < window->legend()->topLevelItemCount(); ++row) {
            swatches.push_back(window->legend()->topLevelItem(row)->icon(0).pixmap(12, 12).toImage().pixelColor(6, 6));
        }
        QCOMPARE(swatches.size(), std::size_t{8});
        const auto side = static_cast<float>(std::ceil(std::sqrt(400000 / 2.0)));
        for (const float y : {40.0f, side / 2, side - 40}) {
            for (const float x : {40.0f, side - 40}) {
                const bool coloured = std::any_of(swatches.begin(), swatches.end(), [&](QColor swatch) {
                    return shows(image, {x, y, 0}, swatch, 16, 1, true);
                });
                QVERIFY2(coloured, qPrintable(QString("at %1, %2: %3").arg(x).arg(y).arg(Describe(image.pixelColor(pixelOf({x, y, 0}))))));
            }
        }
        // A saved image is the whole picture too.
        QCOMPARE(window->view()->grabWholePicture(), image);
        backToFixture();
    }

    void fortySurfaceValuesShowFortyDistinctColours() {
        showAlone(Squares());
        QCOMPARE(window->legend()->topLevelItemCount(), 40);
        const QImage image = frame();
        std::vector<Rgb> seen;
        for (std::uint32_t k = 0; k < 40; ++k) {
            const QPoint p = pixelOf(SquareCentre(k));
            QVERIFY(image.rect().contains(p));
            const QColor c = image.pixelColor(p);
            seen.push_back(Rgb{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())});
            // What the legend's swatch promises is what the square shows.
            const QColor swatch = window->legend()->topLevelItem(int(k))->icon(0).pixmap(12, 12).toImage().pixelColor(6, 6);
            QVERIFY2(Near(c, swatch, 3), qPrintable(QString::number(k) + ": " + Describe(c) + " vs " + Describe(swatch)));
        }
        double smallest = 1e9;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            for (std::size_t j = i + 1; j < seen.size(); ++j) smallest = std::min(smallest, testing::Difference(seen[i], seen[j]));
        }
        QVERIFY2(smallest > 10, qPrintable(QString::number(smallest)));
        backToFixture();
    }

    void edgeModesChangeThePicture() {
        showAlone(Squares());
        // On the diagonal each square's two faces share, and inside one face.
        const geometry::Vec3f diagonal = SquareCentre(9, 0.5f, 0.5f), inside = SquareCentre(9);
        const QColor surface = Colour(SurfaceColour(3 + 20 * 9));
        const QImage plain = frame();
        QVERIFY(shows(plain, diagonal, surface, 3));
        QTest::keyClick(window, Qt::Key_E);
        QCOMPARE(window->drawOptions().edges, EdgeMode::OverFaces);
        const QImage edged = frame();
        QVERIFY(edged != plain);
        QVERIFY(shows(edged, diagonal, QColor(10, 10, 13), 12, 1));
        QVERIFY(shows(edged, inside, surface, 3));
        // Edges only: the faces' inside shows the background, the edges their surface colour.
        QTest::keyClick(window, Qt::Key_W);
        QCOMPARE(window->drawOptions().edges, EdgeMode::Only);
        const QImage wire = frame();
        QVERIFY(shows(wire, inside, QColor(41, 41, 48), 2));
        QVERIFY(shows(wire, diagonal, surface, 3, 1));
        QTest::keyClick(window, Qt::Key_W);
        QCOMPARE(window->drawOptions().edges, EdgeMode::None);
        QVERIFY(frame() == plain);
        backToFixture();
    }

    void backFacesHatchedAndNormalsDrawnOnRequest() {
        showAlone(Squares());
        const geometry::Vec3f inside = SquareCentre(20);
        QTest::keyClick(window, Qt::Key_7, Qt::ControlModifier);  // from below: every face shows its back
        const QImage plain = frame();
        QTest::keyClick(window, Qt::Key_B);
        const QImage hatched = frame();
        QVERIFY(hatched != plain);
        // Darker in stripes: two neighbours across a stripe differ, both darker than the face.
        const QColor face = plain.pixelColor(pixelOf(inside));
        int darker = 0, levels = 0;
        QColor previous;
        for (int dx = 0; dx < 8; ++dx) {
            const QColor c = hatched.pixelColor(pixelOf(inside) + QPoint(dx, 0));
            darker += c.value() < face.value() ? 1 : 0;
            levels += dx > 0 && c != previous ? 1 : 0;
            previous = c;
        }
        QCOMPARE(darker, 8);
        QVERIFY(levels >= 1);
        QTest::keyClick(window, Qt::Key_B);
        QVERIFY(frame() == plain);
        // Normals from the side: lines rising from the faces where there was background.
        QTest::keyClick(window, Qt::Key_1);
        const QImage side = frame();
        QTest::keyClick(window, Qt::Key_N);
        QVERIFY(frame() != side);
        QTest::keyClick(window, Qt::Key_N);
        QVERIFY(frame() == side);
        backToFixture();
    }

    void measuredPointsAndTheirLineShow() {
        // Halfway along the line measured below, on face 0.
        QVERIFY(!shows(frame(), {1, 0.5f, 0}, Qt::white, 10, 1, true));
        QTest::mouseClick(window->view(), Qt::LeftButton, Qt::ShiftModifier, pixelOf({0, 0, 0}) + QPoint(3, -2));
        QTest::mouseClick(window->view(), Qt::LeftButton, Qt::ShiftModifier, pixelOf({2, 1, 0}) + QPoint(-1, 0));
        // The second point is no vertex: taken where the click meets face 0.
        const QImage image = frame();
        QVERIFY(shows(image, {0, 0, 0}, Qt::white, 10, 1));
        QVERIFY(shows(image, {1, 0.5f, 0}, Qt::white, 10, 1));
        // Another object takes the measurement away.
        caretTo("Name: post");
        caretTo("Name: ramp");
        QTest::keyClick(window, Qt::Key_7);
        QVERIFY(!shows(frame(), {1, 0.5f, 0}, Qt::white, 10, 1, true));
    }

    void axisTriadSitsInTheCorner() {
        const QImage image = frame();
        // Bottom left: some pixel in each axis colour family (red X, green Y; Z is edge-on from above).
        bool red = false, green = false;
        const int h = image.height();
        for (int y = h - 80; y < h; ++y) {
            for (int x = 0; x < 80; ++x) {
                const QColor c = image.pixelColor(x, y);
                red = red || (c.red() > 200 && c.green() < 120);
                green = green || (c.green() > 180 && c.red() < 120);
            }
        }
        QVERIFY(red && green);
    }

    // The loaded squares compared with an older version of them, where the
    // third corner of square 9's faces stood in the square's middle, and a
    // square since removed lay over square 20.
    void comparisonGhostShowsWhatChanged() {
        const testing::RecordSpec now = Squares();
        testing::RecordSpec old = now;
        const std::uint32_t corner = 4 * 9 + 2;
        old.vertices[corner] = {SquareCentre(9, 0.5f, 0.5f).x, SquareCentre(9, 0.5f, 0.5f).y, 0};
        const auto first = static_cast<std::uint32_t>(old.vertices.size());
        for (const std::uint32_t k : {0u, 1u, 2u, 3u}) old.vertices.push_back(old.vertices[4 * 20 + k]);
        old.faces.push_back({first, first + 1, first + 2, 1});
        old.faces.push_back({first, first + 2, first + 3, 1});
        const std::string oldFile = folder.file("squares-old.col");
        testing::writeFile(oldFile, testing::encodeRecords({old}));
        showAlone(now);
        const QImage plain = frame();

        dialogs.openAnswers.push_back(QString::fromStdString(oldFile));
        form->m5_3->trigger();
        CompareWindow* compare = form->compareWindow;
        QVERIFY(compare);
        QTRY_VERIFY_WITH_TIMEOUT(!compare->isRunning(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->ghost().state(), ComparisonGhost::State::Shown, 10000);
        QCOMPARE(window->ghost().changedCount(), 3u);  // faces 18 and 19, vertex 38
        QCOMPARE(window->ghost().removedCount(), 6u);  // faces 80 and 81, their four corners
        QVERIFY2(window->statusText().contains("#1"), qPrintable(window->statusText()));
        const QColor ghost(77, 230, 255), removed(255, 64, 64), changed(255, 230, 26);
        // The old edge from square 9's second corner to the middle runs over the face.
        const geometry::Vec3f oldEdge = SquareCentre(9, 0.75f, 0.25f);
        const geometry::Vec3f newEdge = SquareCentre(9, 1.0f, 0.5f);
        const geometry::Vec3f removedDiagonal = SquareCentre(20, 0.5f, 0.5f);
        const auto showsGhost = [&](const QImage& image, bool quiet) {
            return shows(image, oldEdge, ghost, 12, 1, quiet) && shows(image, newEdge, changed, 12, 1, quiet) &&
                   shows(image, removedDiagonal, removed, 12, 1, quiet);
        };
        const QImage withGhost = frame();
        QVERIFY(withGhost != plain);
        QVERIFY(showsGhost(withGhost, false));
        QVERIFY(!showsGhost(plain, true));
        // G takes it off and puts it back.
        QTest::keyClick(window, Qt::Key_G);
        QVERIFY(!window->action(GeometryCommand::Comparison)->isChecked());
        QVERIFY(frame() == plain);
        QVERIFY(!window->statusText().contains("#1"));
        QTest::keyClick(window, Qt::Key_G);
        QVERIFY(showsGhost(frame(), false));
        // Closing the comparison takes it down for good.
        compare->close();
        QCOMPARE(window->ghost().state(), ComparisonGhost::State::None);
        QVERIFY(!window->action(GeometryCommand::Comparison)->isEnabled());
        QVERIFY(frame() == plain);
        backToFixture();
    }

    void legendValueLightsUpItsElements() {
        QTreeWidget* legend = window->legend();
        QTreeWidgetItem* seven = legend->topLevelItem(3);
        QCOMPARE(seven->text(0), QString("7"));
        QTest::mouseClick(legend->viewport(), Qt::LeftButton, {}, legend->visualItemRect(seven).center());
        QImage image = frame();
        QVERIFY(shows(image, {2.0f / 3, 4.0f / 3, 0}, Brighter(SurfaceColour(7)), 3));
        QVERIFY(shows(image, {4.0f / 3, 2.0f / 3, 0}, Colour(SurfaceColour(5)), 3));
        QTest::mouseClick(legend->viewport(), Qt::LeftButton, {}, legend->visualItemRect(seven).center());
        image = frame();
        QVERIFY(shows(image, {2.0f / 3, 4.0f / 3, 0}, Colour(SurfaceColour(7)), 3));
    }
};

QTEST_MAIN(GeometryRenderTest)
#include "GeometryRenderTest.moc"
