// The geometry window through the real main window, on the offscreen
// platform: everything but the drawing, which has a test of its own under Xvfb.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/report/ReportView.h"
#include "ui/geometry/GeometryWindow.h"
#include "locale/MessageCatalogue.h"
#include "support/FakeDialogs.h"
#include "support/GeometryFixture.h"
#include "support/TempFolder.h"
#include "ui/common/Windows1252.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::TempFolder;

namespace {

QString german(Msg key) { return decodeWindows1252(MessageCatalogue(key, kGerman)); }

}  // namespace

class GeometryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    FakeDialogs dialogs;
    std::string file;

    SettingsPlace place() const { return {folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}; }
    std::unique_ptr<TForm1> makeForm(bool load = true) {
        auto form = std::make_unique<TForm1>(dialogs, place(), load ? std::vector<std::string>{file}
                                                                     : std::vector<std::string>{});
        form->setPumpInterval(0);
        return form;
    }
    // Opens the geometry window on the object around `prefix`, seen from above.
    GeometryWindow* openAt(TForm1& form, std::string_view prefix, std::size_t from = 0) {
        form.m5_1Click();
        GeometryWindow* window = form.geometryWindow();
        window->resize(400, 300);
        moveCaret(form, prefix, from);
        QTest::keyClick(window, Qt::Key_7);
        return window;
    }
    static std::int64_t moveCaret(TForm1& form, std::string_view prefix, std::size_t from = 0) {
        ReportText& report = form.session.report;
        const std::int64_t line = testing::lineStartingWith(report, prefix, from);
        report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)) + 2);
        QCoreApplication::processEvents();
        return line;
    }
    static QPoint pixelOf(const GeometryWindow& window, geometry::Vec3f point) {
        const auto p = window.camera().project(point, window.canvas()->width(), window.canvas()->height());
        return p ? QPoint(qRound(p->x), qRound(p->y)) : QPoint(-1, -1);
    }
    static std::string caretLine(const TForm1& form) {
        const ReportText& report = form.session.report;
        return std::string(report.lineText(report.lineOfOffset(report.SelectionStart())));
    }

private slots:
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        file = folder->file("fixture.col");
        testing::writeFile(file, testing::geometryFixtureBytes());
    }
    void cleanup() { folder.reset(); }

    void viewMenuOpensTheWindowWithF4InEitherLanguage() {
        auto form = makeForm();
        QCOMPARE(form->m5->title(), QString("&Ansicht"));
        QCOMPARE(form->m5_1->text(), QString("&Geometrie"));
        QCOMPARE(form->m5_1->shortcut(), QKeySequence(Qt::Key_F4));
        form->English1->trigger();
        QCOMPARE(form->m5->title(), QString("&View"));
        QCOMPARE(form->m5_1->text(), QString("&Geometry"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(!form->geometryWindow());
        QTest::keyClick(form->Memo1, Qt::Key_F4);
        GeometryWindow* window = form->geometryWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Geometry"));
        // F4 again raises the same window.
        window->hide();
        QTest::keyClick(form->Memo1, Qt::Key_F4);
        QCOMPARE(form->geometryWindow(), window);
        QVERIFY(window->isVisible());
    }

    void followsTheCaretFromObjectToObjectAndElementToElement() {
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        QVERIFY(window && window->isVisible());
        // The caret starts above the first object.
        QCOMPARE(window->windowTitle(), QString("Geometrie"));
        QCOMPARE(window->messageText(), german(Msg::GeometryNoObject));

        moveCaret(*form, "F 001");
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
        QVERIFY(window->scene());
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Face, 1}));
        moveCaret(*form, "Radius");
        QVERIFY(!window->highlight().element);
        moveCaret(*form, "V 004");
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Vertex, 4}));

        const std::int64_t second = testing::lineStartingWith(form->session.report, "Name: post");
        moveCaret(*form, "B 000", static_cast<std::size_t>(second));
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Box, 0}));

        form->SetLanguage(1);
        QCOMPARE(window->windowTitle(), QString("post - Geometry"));
        // Clearing the report leaves no object to show; the title never reads
        // the emptied list, not even before the caret is followed again.
        form->m2_1Click();
        form->SetLanguage(1);
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("Geometry"));
        QVERIFY(!window->scene());
    }

    void statusLineCountsWhatCannotBeDrawn() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "F 000");
        const QString status = window->statusText();
        QVERIFY2(status.contains(german(Msg::LabelFaceCount) + "3"), qPrintable(status));
        QVERIFY2(status.contains(german(Msg::LabelVertexCount) + "6"), qPrintable(status));
        QVERIFY2(status.contains(german(Msg::GeometryFacesBeyondVertexCount) + "1"), qPrintable(status));
        QVERIFY2(status.contains(german(Msg::GeometryNonFinite) + "1"), qPrintable(status));
        // Vertex 4 only: 1 and 3 are corners of drawn faces, 5 is not finite.
        QVERIFY2(status.contains(german(Msg::GeometryUnusedVertices) + "1"), qPrintable(status));
    }

    void clickingAnElementSelectsItsReportLine_data() {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::newRow("face 0") << 4.0f / 3 << 2.0f / 3 << "F 000: 0; 1; 2  |  [5]" << int(geometry::PickKind::Face);
        QTest::newRow("face 1") << 2.0f / 3 << 4.0f / 3 << "F 001: 0; 2; 3  |  [7]" << int(geometry::PickKind::Face);
        QTest::newRow("sphere") << 5.0f << 1.0f << "S 000:" << int(geometry::PickKind::Sphere);
        QTest::newRow("box") << -2.5f << 1.0f << "B 000:" << int(geometry::PickKind::Box);
        QTest::newRow("point") << 1.0f << 4.0f << "V 004:" << int(geometry::PickKind::Vertex);
    }
    void clickingAnElementSelectsItsReportLine() {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(QString, line);
        QFETCH(int, kind);
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, pixelOf(*window, {x, y, 0}));
        const std::string selected = caretLine(*form);
        QVERIFY2(QString::fromStdString(selected).startsWith(line), selected.c_str());
        // The whole line is selected, and the element now counts as under the caret.
        const ReportText& report = form->session.report;
        QCOMPARE(report.SelectionLength(), static_cast<std::uint64_t>(selected.size()));
        QVERIFY(window->highlight().element);
        QCOMPARE(int(window->highlight().element->kind), kind);
    }

    void dragOrbitsInsteadOfClicking() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        const std::uint64_t before = form->session.report.SelectionStart();
        const geometry::Vec3f eye = window->camera().eye();
        const QPoint start = pixelOf(*window, {4.0f / 3, 2.0f / 3, 0});
        QTest::mousePress(window->canvas(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), QPointF(start + QPoint(40, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->canvas(), &move);
        QTest::mouseRelease(window->canvas(), Qt::LeftButton, {}, start + QPoint(40, 0));
        QCOMPARE(form->session.report.SelectionStart(), before);
        QVERIFY(!(window->camera().eye() == eye));
    }

    void hiddenSectionHasNoLineToSelect() {
        auto form = makeForm(false);
        form->m3_4->setChecked(false);  // spheres left out of the report
        form->CurrentFile = file;
        form->LoadCollisionFile(false);
        GeometryWindow* window = openAt(*form, "Name: ramp");
        const std::uint64_t before = form->session.report.SelectionStart();
        QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, pixelOf(*window, {5, 1, 0}));
        QCOMPARE(form->session.report.SelectionStart(), before);
        QVERIFY2(window->statusText().contains(german(Msg::GeometryNoReportLine)), qPrintable(window->statusText()));
        // The sphere is drawn and read all the same.
        QCOMPARE(window->scene()->record.spheres.size(), std::size_t{1});
    }

    void tooltipNamesKindNumberValuesAndSurface() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        const auto face = window->elementAt(pixelOf(*window, {2.0f / 3, 4.0f / 3, 0}));
        QVERIFY(face);
        QCOMPARE(window->toolTipFor(*face), QString::fromUtf8("Fläche 001\n0; 2; 3\nOberfläche: 7"));
        const auto sphere = window->elementAt(pixelOf(*window, {5, 1, 0}));
        QVERIFY(sphere);
        QCOMPARE(window->toolTipFor(*sphere), QString::fromUtf8("Kugel 000\n0.75 | 5; 1; 0\nOberfläche: 2"));
        QVERIFY(!window->elementAt(QPoint(2, 2)));
    }

    void pageKeysStepBetweenObjects() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "F 001");
        QTest::keyClick(window, Qt::Key_PageDown);
        QVERIFY(caretLine(*form).starts_with("2. COLL ("));
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
        QTest::keyClick(window, Qt::Key_PageDown);  // no object after the last
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
        QTest::keyClick(window, Qt::Key_PageUp);
        QVERIFY(caretLine(*form).starts_with("1. COLL ("));
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
    }

    void findAndSearchAgainAreFollowed() {
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        form->session.search.SearchText = "S 000";
        form->m2_3Click();
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Sphere, 0}));
        form->m2_3Click();
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
    }

    void changedFileIsReportedInsteadOfDrawn() {
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        {
            std::ofstream out(file, std::ios::app | std::ios::binary);
            out << "more";
        }
        moveCaret(*form, "F 000");
        QVERIFY(!window->scene());
        QCOMPARE(window->messageText(), german(Msg::GeometryFileChanged));
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
        // Loading the file again shows it.
        form->LoadCollisionFile(false);
        moveCaret(*form, "F 000");
        QVERIFY(window->scene());
    }

    void legendClickHighlightsASurfaceValue() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        QTreeWidget* legend = window->legend();
        QCOMPARE(legend->topLevelItemCount(), 4);  // 2, 4, 5, 7
        QTreeWidgetItem* five = legend->topLevelItem(2);
        QCOMPARE(five->text(0), QString("5"));
        QCOMPARE(five->text(3), QString("2"));  // faces 0 and 2, drawn or not
        const QRect rect = legend->visualItemRect(five);
        QTest::mouseClick(legend->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(window->highlight().row, 2);
        QTest::mouseClick(legend->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(window->highlight().row, -1);
    }

    void placementIsStoredOnlyByARunThatOpenedTheWindow() {
        {
            auto form = makeForm();
            QVERIFY(form->close());
        }
        QVERIFY(testing::readFile(place().iniPath).find("GEOMETRY") == std::string::npos);
        {
            auto form = makeForm();
            form->m5_1Click();
            form->geometryWindow()->applyPlacement({30, 40, 500, 350});
            QVERIFY(form->close());
            QVERIFY(!form->geometryWindow()->isVisible());
        }
        const std::string text = testing::readFile(place().iniPath);
        QVERIFY2(text.find("[GEOMETRY]\r\nLeft=") != std::string::npos, text.c_str());
        QVERIFY2(text.find("Width=500\r\nHeight=350\r\n") != std::string::npos, text.c_str());
        auto form = makeForm();
        form->m5_1Click();
        QCOMPARE(form->geometryWindow()->size(), QSize(500, 350));
    }
};

QTEST_MAIN(GeometryWindowTest)
#include "GeometryWindowTest.moc"
