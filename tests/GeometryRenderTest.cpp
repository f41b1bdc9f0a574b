// The geometry window's drawing, checked pixel by pixel on a real X server
// with Mesa's software renderer (run through geometry_under_xvfb.sh).
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/geometry/GeometryView.h"
#include "ui/geometry/GeometryWindow.h"
#include "report/SurfacePalette.h"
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
