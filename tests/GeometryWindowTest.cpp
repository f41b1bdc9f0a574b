// The geometry window through the real main window, on the offscreen
// platform: everything but the drawing, which has a test of its own under Xvfb.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QHeaderView>
#include <QImage>
#include <QFile>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <fstream>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/main/CompareWindow.h"
#include "ui/geometry/ComparisonGhost.h"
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

// Looks the text up in the German catalogue whatever language the form has at the moment, so an
// expected string doesn't change with SetLanguage. The catalogue holds Windows-1252 bytes, which
// have to be decoded before they can equal a QString.
QString german(Msg key) { return decodeWindows1252(MessageCatalogue(key, kGerman)); }
QString english(Msg key) { return decodeWindows1252(MessageCatalogue(key, kEnglish)); }

// Compares the eight bytes of the PNG signature and asks for more than eight, so a file that stops
// right after the signature fails. The signature holds no zero byte, so the literal is compared at
// its full length.
bool IsPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

}  // namespace

// Drives a real TForm1 on a small file written for the test: put the caret somewhere or send a key
// or click, then ask the geometry window what it shows. Camera, highlight, status text and
// messages are compared as values, not as pixels. The form is a local of the test, so it is gone
// before cleanup() takes the folder away.
class GeometryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // Handed to the form when it is made and still filled by the tests afterwards: an answer
    // queued here is what the next file dialog returns, and messages shown as errors collect in
    // it.
    FakeDialogs dialogs;
    std::string file;

    // The settings file lies in the test's own folder, so two forms made one after the other in a
    // test share their settings, while another test starts without any.
    SettingsPlace place() const { return {folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}; }
    // Without `load` the form starts with no file, which lets a test change the report's options
    // first and load afterwards. The form must not outlive `dialogs`.
    std::unique_ptr<TForm1> makeForm(bool load = true) {
        auto form = std::make_unique<TForm1>(dialogs, place(), load ? std::vector<std::string>{file}
                                                                     : std::vector<std::string>{});
        form->setPumpInterval(0);
        return form;
    }
    // Opens the geometry window on the object around `prefix`, seen from above.
    // `beside`: even a small object is read on the window's reading thread.
    GeometryWindow* openAt(TForm1& form, std::string_view prefix, std::size_t from = 0, bool beside = false) {
        form.m5_1Click();
        GeometryWindow* window = form.geometryWindow();
        window->resize(400, 300);
        if (beside) window->setReadHereLimit(0);
        moveCaret(form, prefix, from);
        // A large object is read beside the window, and can be picked a little
        // after it is drawn: what follows looks at it read and pickable.
        const auto ready = [window] { return !window->reading() && (!window->scene() || window->scene()->hasPicker()); };
        if (!QTest::qWaitFor(ready, 20000)) qWarning("the object was not read in time");
        // The top view looks down the z axis, so points given with z = 0 can be reasoned about in
        // x and y alone.
        QTest::keyClick(window, Qt::Key_7);
        return window;
    }
    // Returns the line it found. Prefixes such as "F 000" occur in both objects of the fixture, so
    // a search for the second object's line needs `from` set to a line inside that object. The
    // prefix has to exist, as the result is used as an index unchecked.
    static std::int64_t moveCaret(TForm1& form, std::string_view prefix, std::size_t from = 0) {
        ReportText& report = form.session.report;
        const std::int64_t line = testing::lineStartingWith(report, prefix, from);
        // Two characters into the line instead of at its start: the window has to find the element
        // from any place in its line.
        report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)) + 2);
        // Moving the caret merely schedules the window's update; handling the events here carries
        // it out before the caller looks.
        QCoreApplication::processEvents();
        return line;
    }
    // Projects with the canvas's own size, so the result is in canvas coordinates and the click
    // must be sent to canvas(), not to the window. A point the camera cannot project gives (-1,
    // -1), which lies outside the canvas.
    static QPoint pixelOf(const GeometryWindow& window, geometry::Vec3f point) {
        const auto p = window.camera().project(point, window.canvas()->width(), window.canvas()->height());
        return p ? QPoint(qRound(p->x), qRound(p->y)) : QPoint(-1, -1);
    }
    // Puts the caret on the line that begins with `prefix` and lets the window
    // follow it at once, with no event handled in between.
    static void caretTo(TForm1& form, std::string_view prefix) {
        ReportText& report = form.session.report;
        const std::int64_t line = testing::lineStartingWith(report, prefix);
        // On failure this returns from the helper alone: the test is marked as failed, but the
        // caller carries on.
        QVERIFY(line >= 0);
        report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)));
        // Called directly instead of through the event loop. A read on the other thread may have
        // finished by now, but its result cannot have been delivered, so reading() can be checked
        // without a race.
        form.geometryWindow()->followCaret();
    }
    // A file of the fixture's two objects with large grids between them.
    void writeLargeObjects() {
        testing::writeFile(file, testing::encodeRecords({testing::rampRecord(), testing::gridRecord(kLarge, "large"),
                                                         testing::gridRecord(kLarge, "wide"), testing::postRecord()}));
    }
    // Number of faces in a grid. It has to stay above the window's limit for reading on the spot,
    // or the tests that expect reading() right after a caret move would fail.
    static constexpr std::uint32_t kLarge = 300000;
    // The line in which the selection starts, which after a click in the view is the line of the
    // chosen element.
    static std::string caretLine(const TForm1& form) {
        const ReportText& report = form.session.report;
        return std::string(report.lineText(report.lineOfOffset(report.SelectionStart())));
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees a
    // file or a dialog answer left by another. The folder comes first because the path of the file
    // is made from it.
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        file = folder->file("fixture.col");
        testing::writeFile(file, testing::geometryFixtureBytes());
    }
    // Runs after the test function has returned and its form, with the windows and any reading
    // thread, is gone, so nothing still uses the folder.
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
        // The window is made on first use: until F4 is pressed there is none, and geometryWindow()
        // gives null.
        QVERIFY(!form->geometryWindow());
        QTest::keyClick(form->Memo1, Qt::Key_F4);
        GeometryWindow* window = form->geometryWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Geometry"));
        // F4 again raises the same window.
        window->hide();
        QTest::keyClick(form->Memo1, Qt::Key_F4);
        // Compares the pointers: hiding keeps the window, and opening it again must not make a
        // second one.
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
        // A line that belongs to the object but to none of its elements clears the highlight.
        moveCaret(*form, "Radius");
        QVERIFY(!window->highlight().element);
        moveCaret(*form, "V 004");
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Vertex, 4}));

        // "B 000" occurs in ramp as well, so the search for it has to begin at post's name line.
        const std::int64_t second = testing::lineStartingWith(form->session.report, "Name: post");
        moveCaret(*form, "B 000", static_cast<std::size_t>(second));
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Box, 0}));

        form->SetLanguage(1);
        QCOMPARE(window->windowTitle(), QString("post - Geometry"));
        // Clearing the report leaves no object to show; the title never reads
        // the emptied list, not even before the caret is followed again.
        form->m2_1Click();
        // Changing the language sets the title anew while the window still remembers post and the
        // report is already empty. This is the moment at which a lookup by the old object number
        // would go past the end of the list.
        form->SetLanguage(1);
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("Geometry"));
        QVERIFY(!window->scene());
    }

    // The fixture's first object is built with one flaw of each sort. It has 6 vertices, so valid
    // numbers are 0 to 5; of its 3 faces, 0 uses 0, 1, 2 and 1 uses 0, 2, 3, while face 2 names a
    // vertex beyond the 6 and is counted but not drawn.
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

    // The coordinates are in the object's own space and are turned into pixels in the test, so the
    // rows don't depend on the window's size.
    void clickingAnElementSelectsItsReportLine_data() {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("beside");
        // Each read here and read on the reading thread: the pick hierarchy and the links come with the scene.
        for (const bool beside : {false, true}) {
            // The suffix keeps the row names of the two passes distinct, so a failure tells which
            // way of reading it concerns. Returning the reference lets the row's values be
            // streamed in directly.
            const auto row = [beside](const char* name) -> QTestData& {
                return QTest::newRow(beside ? qPrintable(QString(name) + ", read beside") : name);
            };
            // Faces 0 and 1 share the diagonal from vertex 0 at (0, 0) to vertex 2 at (2, 2). With
            // x = 4/3 and y = 2/3 the point is below it, in face 0; the next row swaps the two and
            // is above it, in face 1. Both are well away from the corners.
            row("face 0") << 4.0f / 3 << 2.0f / 3 << "F 000: 0; 1; 2  |  [5]" << int(geometry::PickKind::Face) << beside;
            row("face 1") << 2.0f / 3 << 4.0f / 3 << "F 001: 0; 2; 3  |  [7]" << int(geometry::PickKind::Face) << beside;
            row("sphere") << 5.0f << 1.0f << "S 000:" << int(geometry::PickKind::Sphere) << beside;
            row("box") << -2.5f << 1.0f << "B 000:" << int(geometry::PickKind::Box) << beside;
            // Vertex 4 is a corner of no drawn face, so a click on it meets the lone point itself.
            row("point") << 1.0f << 4.0f << "V 004:" << int(geometry::PickKind::Vertex) << beside;
        }
    }
    void clickingAnElementSelectsItsReportLine() {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(bool, beside);
        auto form = makeForm();
        // The caret starts on the name line, which is no element, so the highlight checked at the
        // end can only come from the click.
        GeometryWindow* window = openAt(*form, "Name: ramp", 0, beside);
        QVERIFY(window->scene());
        // All targets lie at z = 0. For the sphere this is its centre, and the ray through the
        // centre meets the surface on its way, so the same pixel hits it.
        QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, pixelOf(*window, {x, y, 0}));
        const std::string selected = caretLine(*form);
        QVERIFY2(QString::fromStdString(selected).startsWith(line), selected.c_str());
        // The whole line is selected, and the element now counts as under the caret.
        const ReportText& report = form->session.report;
        // Equal to the length of the line's text, so the selection stops before the line break.
        QCOMPARE(report.SelectionLength(), static_cast<std::uint64_t>(selected.size()));
        QVERIFY(window->highlight().element);
        QCOMPARE(int(window->highlight().element->kind), kind);
    }

    void dragOrbitsInsteadOfClicking() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        const std::uint64_t before = form->session.report.SelectionStart();
        const geometry::Vec3f eye = window->camera().eye();
        // Starts on face 0, where a plain click would select a report line. An unchanged caret
        // afterwards therefore shows that the drag held the click back.
        const QPoint start = pixelOf(*window, {4.0f / 3, 2.0f / 3, 0});
        QTest::mousePress(window->canvas(), Qt::LeftButton, {}, start);
        // Built by hand so that it states the left button as held while no button changes, which
        // is what tells a drag from mere hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), QPointF(start + QPoint(40, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->canvas(), &move);
        QTest::mouseRelease(window->canvas(), Qt::LeftButton, {}, start + QPoint(40, 0));
        QCOMPARE(form->session.report.SelectionStart(), before);
        QVERIFY(!(window->camera().eye() == eye));
    }

    // What the report leaves out is still part of the object: the geometry comes from the file,
    // not from the report's text. Clicking such an element leaves the caret alone and says so in
    // the status line.
    void hiddenSectionHasNoLineToSelect() {
        // Made without a file, because the choice of sections has to be set before the report is
        // written by LoadCollisionFile.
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
        // Three lines: kind and number, the values as the report prints them, then the surface.
        // For face 1 these are its corners 0, 2, 3 and surface 7; for the sphere below, radius
        // 0.75, centre (5, 1, 0) and surface 2.
        QCOMPARE(window->toolTipFor(*face), QString::fromUtf8("Fläche 001\n0; 2; 3\nOberfläche: 7"));
        const auto sphere = window->elementAt(pixelOf(*window, {5, 1, 0}));
        QVERIFY(sphere);
        QCOMPARE(window->toolTipFor(*sphere), QString::fromUtf8("Kugel 000\n0.75 | 5; 1; 0\nOberfläche: 2"));
        // The corner of the canvas lies beside every element, and there the result is empty.
        QVERIFY(!window->elementAt(QPoint(2, 2)));
    }

    // The step goes through the report: the caret lands on the header line of the neighbouring
    // object and the window shows the object found there. Past the last object the key does
    // nothing and does not wrap round to the first.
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

    // The window follows the caret whoever moves it. "S 000" occurs once in each object, so the
    // first search stops in ramp and the second, going on from there, in post.
    void findAndSearchAgainAreFollowed() {
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        form->session.search.SearchText = "S 000";
        form->m2_3Click();
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
        QCOMPARE(window->highlight().element, (ElementRef{geometry::PickKind::Sphere, 0}));
        // The same command again continues behind the last hit with the text unchanged.
        form->m2_3Click();
        QCoreApplication::processEvents();
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
    }

    void changedFileIsReportedInsteadOfDrawn_data() {
        QTest::addColumn<bool>("beside");
        QTest::newRow("read here") << false;
        QTest::newRow("read beside") << true;
    }
    // Offsets in the report were taken from the file as it was loaded, so once the file differs,
    // the object is not drawn from it. Both ways of reading have to notice this and give the same
    // message.
    void changedFileIsReportedInsteadOfDrawn() {
        QFETCH(bool, beside);
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        if (beside) window->setReadHereLimit(0);
        {
            std::ofstream out(file, std::ios::app | std::ios::binary);
            out << "more";
        }
        moveCaret(*form, "F 000");
        QTRY_VERIFY(!window->reading());
        QVERIFY(!window->scene());
        QCOMPARE(window->messageText(), german(Msg::GeometryFileChanged));
        // The title comes from the report, which still knows the object's name, so it is right
        // even without a scene.
        QCOMPARE(window->windowTitle(), QString("ramp - Geometrie"));
        // Loading the file again shows it.
        form->LoadCollisionFile(false);
        moveCaret(*form, "F 000");
        QTRY_VERIFY(!window->reading());
        QVERIFY(window->scene());
    }

    void aLargeObjectSaysLoadingUntilItIsRead() {
        writeLargeObjects();
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        caretTo(*form, "Name: large");
        // Nothing has been handed back yet: no event has been handled since.
        QVERIFY(window->reading());
        QVERIFY(!window->scene());
        // The percentage depends on how far the thread has come, so the pattern accepts any
        // digits. German puts a space before the percent sign and English none, which is why there
        // are two patterns.
        const QString loadingGerman = window->messageText();
        QVERIFY2(QRegularExpression("^Lade Objekt\\.\\.\\. \\d+ %$").match(loadingGerman).hasMatch(), qPrintable(loadingGerman));
        QCOMPARE(window->windowTitle(), QString("large - Geometrie"));
        // The language changes in the middle of the read: the loading message must be translated
        // on the spot, not with the next step of progress.
        form->SetLanguage(1);
        const QString loadingEnglish = window->messageText();
        QVERIFY2(QRegularExpression("^Loading object\\.\\.\\. \\d+%$").match(loadingEnglish).hasMatch(), qPrintable(loadingEnglish));
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), 20000);
        QVERIFY(window->scene());
        QCOMPARE(window->scene()->record.faces.size(), std::size_t{kLarge});
        // Drawn first; its pick hierarchy follows from the same read.
        QTRY_VERIFY_WITH_TIMEOUT(window->scene()->hasPicker(), 20000);
        QCOMPARE(window->messageText(), QString());
        QCOMPARE(window->windowTitle(), QString("large - Geometry"));
        const QString status = window->statusText();
        QVERIFY2(status.contains(english(Msg::LabelFaceCount) + QString::number(kLarge)), qPrintable(status));
    }

    void caretMovesDuringAReadShowOnlyTheLatestObject() {
        writeLargeObjects();
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        // Each move while the one before is still being read.
        for (const char* name : {"Name: large", "Name: wide", "Name: large", "Name: wide"}) caretTo(*form, name);
        QElapsedTimer waited;
        waited.start();
        // The time limit ends the loop if the read never finishes; the check for a scene after it
        // then fails instead of the test hanging.
        while (window->reading() && waited.elapsed() < 20000) {
            QVERIFY2(!window->scene(), "an object shown while the latest is still being read");
            // Handling events here is what gives a result from an overtaken read its chance to
            // arrive and be shown wrongly.
            QTest::qWait(2);
        }
        QVERIFY(window->scene());
        QCOMPARE(window->scene()->record.name, std::string("wide"));
        QCOMPARE(window->windowTitle(), QString("wide - Geometrie"));
        // A small object is read at once; the large one still being read never replaces it.
        caretTo(*form, "Name: large");
        QVERIFY(window->reading());
        caretTo(*form, "Name: post");
        // Already false without any event handled: post was read within the call, and the large
        // read it replaced no longer counts as the window's own.
        QVERIFY(!window->reading());
        QCOMPARE(window->scene()->record.name, std::string("post"));
        // Long enough for the abandoned read to end and announce itself; post has to be there
        // still.
        QTest::qWait(500);
        QCOMPARE(window->scene()->record.name, std::string("post"));
        QCOMPARE(window->windowTitle(), QString("post - Geometrie"));
    }

    void closingDuringAReadStopsIt() {
        writeLargeObjects();
        auto form = makeForm();
        form->m5_1Click();
        GeometryWindow* window = form->geometryWindow();
        caretTo(*form, "Name: large");
        QVERIFY(window->reading());
        window->close();
        // Must hold straight after close(), not merely once the thread has come to its end.
        QVERIFY(!window->reading());
        QTest::qWait(300);  // the stopped read announces its end to the closed window
        QVERIFY(!window->scene());
        // Opened again, it reads the object anew.
        form->m5_1Click();
        // The caret has not moved since, so the same object is wanted again. The stopped read left
        // no scene, which means this one must come from a new read.
        QTRY_VERIFY_WITH_TIMEOUT(window->scene() != nullptr, 20000);
        QCOMPARE(window->scene()->record.name, std::string("large"));
        // Taken down with the main window while reading: nothing is left to call on it.
        caretTo(*form, "Name: wide");
        QVERIFY(window->reading());
        // Destroys the main window and the geometry window with it while the thread is at work.
        // The wait that follows runs the event loop, where a result still addressed to the
        // destroyed window would show up as a crash.
        form.reset();
        QTest::qWait(100);
    }

    // The legend has one row per surface value in ascending order, so value 5 is row 2 of 2, 4, 5,
    // 7. Column 0 holds the value and column 3 how many elements carry it.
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
        // A second click on the highlighted row takes the highlight away; -1 stands for no row.
        QTest::mouseClick(legend->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(window->highlight().row, -1);
    }

    // Each form lives in a block of its own and shares the settings file through place(), so each
    // block stands for one run of the program.
    void placementIsStoredOnlyByARunThatOpenedTheWindow() {
        {
            auto form = makeForm();
            // Closing writes the settings. As the geometry window was not opened, the file must
            // have no section for it, not one with default values.
            QVERIFY(form->close());
        }
        QVERIFY(testing::readFile(place().iniPath).find("GEOMETRY") == std::string::npos);
        {
            auto form = makeForm();
            form->m5_1Click();
            form->geometryWindow()->applyPlacement({30, 40, 500, 350});
            QVERIFY(form->close());
            // Closing the main window takes the geometry window off the screen too, otherwise it
            // would keep the program running.
            QVERIFY(!form->geometryWindow()->isVisible());
        }
        const std::string text = testing::readFile(place().iniPath);
        QVERIFY2(text.find("[GEOMETRY]\r\nLeft=") != std::string::npos, text.c_str());
        QVERIFY2(text.find("Width=500\r\nHeight=350\r\n") != std::string::npos, text.c_str());
        auto form = makeForm();
        form->m5_1Click();
        // A third run that just opens the window: 500 by 350 can only come from the settings file.
        QCOMPARE(form->geometryWindow()->size(), QSize(500, 350));
    }

    void windowAnnouncesTheLineAndLeavesTheSessionAlone() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        // Without the main window listening nothing is selected: the window only asks.
        QObject::disconnect(window, &GeometryWindow::reportLineChosen, form.get(), nullptr);
        QSignalSpy chosen(window, &GeometryWindow::reportLineChosen);
        const std::uint64_t before = form->session.report.SelectionStart();
        QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, pixelOf(*window, {5, 1, 0}));
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(form->session.report.SelectionStart(), before);
        // One announcement from the click on the sphere and one from the page key. The first
        // argument is the report line; the second is true for the click and false for the page
        // key.
        QCOMPARE(chosen.count(), 2);
        const ReportText& report = form->session.report;
        const auto sphereLine = chosen.at(0).at(0).value<std::size_t>();
        QVERIFY(report.lineText(sphereLine).substr(0, 5) == "S 000");
        QCOMPARE(chosen.at(0).at(1).toBool(), true);
        const auto postLine = chosen.at(1).at(0).value<std::size_t>();
        // The header of the next object, the line above its name.
        QCOMPARE(static_cast<std::int64_t>(postLine) + 1, testing::lineStartingWith(report, "Name: post"));
        QCOMPARE(chosen.at(1).at(1).toBool(), false);
    }

    void cutShortRecordStatesItsCountAndWhatWasRead() {
        testing::RecordSpec cut = testing::rampRecord();
        cut.name = "cut";
        cut.faces.clear();
        // Twelve equal faces: only their number matters here.
        for (std::uint32_t k = 0; k < 12; ++k) cut.faces.push_back({0, 1, 2, 5});
        const std::string bytes = testing::encodeRecords({cut});
        // Ten whole faces and half of the eleventh.
        testing::writeFile(file, bytes.substr(0, bytes.size() - 16 - 8));
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: cut");
        QVERIFY2(window->statusText().contains(german(Msg::LabelFaceCount) + "12 (10 gelesen)"),
                 qPrintable(window->statusText()));
        // Complete sections say their count alone.
        QVERIFY2(window->statusText().contains(german(Msg::LabelVertexCount) + "6   "), qPrintable(window->statusText()));
        form->SetLanguage(1);
        QVERIFY2(window->statusText().contains("Face count: 12 (10 read)"), qPrintable(window->statusText()));
    }

    void legendColumnsShowWholeCountsAndHeaders() {
        testing::RecordSpec many;
        many.name = "many";
        many.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // 4000000000 is above 2147483647, the largest signed 32-bit value, so it would come out
        // negative if it were handled as signed. With ten digits, and a count of 168000 beside it,
        // it also asks for wide columns.
        many.faces.assign(168000, {0, 1, 2, 4000000000u});
        // A second surface value, so that the large one sits in row 1, below value 1 in row 0.
        many.faces.push_back({0, 1, 2, 1});
        testing::writeFile(file, testing::encodeRecords({many}));
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: many");
        window->resize(420, 300);
        // The headers differ in length between the languages, so the columns have to be fitted
        // again after the switch, not just when the object is shown.
        for (const int language : {kGerman, kEnglish}) {
            form->SetLanguage(language);
            QCoreApplication::processEvents();
            QTreeWidget* legend = window->legend();
            QHeaderView* header = legend->header();
            const QFontMetrics metrics(legend->font());
            QVERIFY(legend->topLevelItemCount() == 2);
            for (int column = 0; column < 4; ++column) {
                // The wider of header and cell text, without any margin: the least width at which
                // neither is cut off.
                const int needed = std::max(header->fontMetrics().horizontalAdvance(legend->headerItem()->text(column)),
                                            metrics.horizontalAdvance(legend->topLevelItem(1)->text(column)));
                QVERIFY2(header->sectionSize(column) >= needed,
                         qPrintable(QString("%1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(needed)));
            }
            QCOMPARE(legend->topLevelItem(1)->text(3), QString("168000"));
            QCOMPARE(legend->topLevelItem(1)->text(0), QString("4000000000"));
            // The window's splitter may not squeeze the columns out of sight.
            QVERIFY2(header->length() <= legend->viewport()->width(),
                     qPrintable(QString("%1 > %2").arg(header->length()).arg(legend->viewport()->width())));
        }
    }

    // Keys, menu entries and check marks work on one shared state, so a change made through one is
    // looked for in the others. View names are checked in English first and once more in German.
    void commandsFromKeysMenusAndTheContextMenuAlike() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        form->SetLanguage(1);
        QCOMPARE(window->viewText(), QString("top \u00b7 perspective"));
        QTest::keyClick(window, Qt::Key_5);
        QCOMPARE(window->viewText(), QString("top \u00b7 orthographic"));
        // The mark on the projection entry stands for perspective, so it is gone once the view is
        // orthographic.
        QVERIFY(!window->action(GeometryCommand::Projection)->isChecked());
        // With Ctrl the same key gives the opposite side; the projection chosen before stays as it
        // is.
        QTest::keyClick(window, Qt::Key_7, Qt::ControlModifier);
        QCOMPARE(window->viewText(), QString("bottom \u00b7 orthographic"));
        QTest::keyClick(window, Qt::Key_1);
        QCOMPARE(window->viewText(), QString("front \u00b7 orthographic"));
        // A drag turns away from any axis.
        const QPoint start(100, 100);
        QTest::mousePress(window->canvas(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 5)), QPointF(start + QPoint(30, 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->canvas(), &move);
        QTest::mouseRelease(window->canvas(), Qt::LeftButton, {}, start + QPoint(30, 5));
        QCOMPARE(window->viewText(), QString("free \u00b7 orthographic"));
        form->SetLanguage(0);
        QCOMPARE(window->viewText(), QString("frei \u00b7 orthografisch"));

        // Edges: the key, the menu entry and the other mode are one setting.
        QTest::keyClick(window, Qt::Key_E);
        QCOMPARE(window->drawOptions().edges, EdgeMode::OverFaces);
        QVERIFY(window->action(GeometryCommand::Edges)->isChecked());
        // The two edge modes exclude each other: choosing this one clears the mark of the other.
        window->action(GeometryCommand::EdgesOnly)->trigger();
        QCOMPARE(window->drawOptions().edges, EdgeMode::Only);
        QVERIFY(!window->action(GeometryCommand::Edges)->isChecked());
        // Switching the edges-only mode off leads to no edges at all, not back to the mode that
        // was set before it.
        QTest::keyClick(window, Qt::Key_W);
        QCOMPARE(window->drawOptions().edges, EdgeMode::None);
        QTest::keyClick(window, Qt::Key_N);
        QTest::keyClick(window, Qt::Key_B);
        // Compares the options as a whole, so N and B must each have set one flag and left the
        // edges untouched.
        QCOMPARE(window->drawOptions(), (DrawOptions{EdgeMode::None, true, true}));

        QVERIFY(!window->helpShown());
        QTest::keyClick(window, Qt::Key_F1);
        QVERIFY(window->helpShown());
        QTest::keyClick(window, Qt::Key_Question);
        QVERIFY(!window->helpShown());

        // A right click that does not drag opens the menu with the same commands.
        QMenu* menu = window->contextMenu();
        QVERIFY(!menu->isVisible());
        QTest::mouseClick(window->canvas(), Qt::RightButton, {}, QPoint(50, 50));
        QVERIFY(menu->isVisible());
        // The menu holds the very same action objects, not copies, which is why check marks, texts
        // and shortcuts can't differ between the menu and the keys.
        QVERIFY(menu->actions().contains(window->action(GeometryCommand::Edges)));
        QVERIFY(menu->actions().contains(window->action(GeometryCommand::SaveImage)));
        QCOMPARE(window->action(GeometryCommand::Edges)->text(), german(Msg::GeometryActionEdges));
        QCOMPARE(window->action(GeometryCommand::SaveImage)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        menu->hide();
    }

    // The ghost follows the open comparison: what it lists for the object
    // under the caret, in either language; a new run replaces it, a file
    // changed since is said, closing the list takes it down.
    void comparisonGhostFollowsTheOpenComparison() {
        using State = ComparisonGhost::State;
        testing::RecordSpec ramp = testing::rampRecord();
        // Face 1 has surface 7 in the loaded file and 9 here, which is the single change the first
        // comparison is to find. post is missing from this file and so counts as added in the
        // loaded one.
        ramp.faces[1].surface = 9;
        const std::string onlyRamp = folder->file("only-ramp.col");
        testing::writeFile(onlyRamp, testing::encodeRecords({ramp}));
        testing::RecordSpec post = testing::postRecord();
        post.spheres[0].radius = 2;
        const std::string postChanged = folder->file("post-changed.col");
        testing::writeFile(postChanged, testing::encodeRecords({testing::rampRecord(), post}));

        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        QAction* toggle = window->action(GeometryCommand::Comparison);
        QCOMPARE(window->ghost().state(), State::None);
        QVERIFY(!toggle->isEnabled());
        // The answer has to be queued before the command, which asks for the other file as it
        // starts. The comparison then runs beside the event loop, and the result is false if it
        // has not ended after ten seconds.
        const auto compareWith = [&](const std::string& other) {
            dialogs.openAnswers.push_back(QString::fromStdString(other));
            form->m5_3->trigger();
            return QTest::qWaitFor([&] { return !form->compareWindow->isRunning(); }, 10000);
        };

        QVERIFY(compareWith(onlyRamp));
        QVERIFY(toggle->isEnabled() && toggle->isChecked());
        // Tried repeatedly, because the other version of the object is read from its file before
        // it can be shown. States that need no such read, like Added further down, are compared at
        // once.
        QTRY_COMPARE(window->ghost().state(), State::Shown);
        QCOMPARE(window->ghost().changedCount(), 1u);
        QCOMPARE(window->ghost().removedCount(), 0u);
        QVERIFY2(window->statusText().contains(QString::fromUtf8("Vergleich mit #1: 1 ge\u00e4ndert (gelb), 0 entfernt")),
                 qPrintable(window->statusText()));
        form->SetLanguage(1);
        QVERIFY(window->statusText().contains("Compared with #1: 1 changed (yellow), 0 removed (red)"));
        moveCaret(*form, "Name: post");
        QCOMPARE(window->ghost().state(), State::Added);
        QVERIFY(window->statusText().contains(english(Msg::GeometryComparisonAdded)));

        // A new run: post changed, ramp not.
        QVERIFY(compareWith(postChanged));
        QTRY_COMPARE(window->ghost().state(), State::Shown);
        // The place of the object in the other file, counted from 1: post comes second there,
        // after ramp. The status line names it as "#2".
        QCOMPARE(window->ghost().otherIndex(), 2);
        QCOMPARE(window->ghost().changedCount(), 1u);  // the sphere
        // Switching the ghost off also takes its sentence out of the status line, while the
        // comparison itself stays and can be shown again.
        QTest::keyClick(window, Qt::Key_G);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!window->statusText().contains("Compared with"));
        QTest::keyClick(window, Qt::Key_G);
        QVERIFY(window->statusText().contains("Compared with #2"));
        moveCaret(*form, "Name: ramp");
        QCOMPARE(window->ghost().state(), State::Unchanged);
        QVERIFY(window->statusText().contains(english(Msg::GeometryComparisonUnchanged)));

        // The other file changed since: its version is not read as it is now.
        testing::writeFile(postChanged, testing::encodeRecords({post}));
        moveCaret(*form, "Name: post");
        QTRY_COMPARE(window->ghost().state(), State::CannotRead);
        QVERIFY(window->statusText().contains(english(Msg::GeometryComparisonCannotRead)));

        // Another file loaded: the list, still open, is not about it.
        form->CurrentFile = onlyRamp;
        form->LoadCollisionFile(false);
        moveCaret(*form, "Name: ramp");
        QCOMPARE(window->ghost().state(), State::None);
        QVERIFY(!toggle->isEnabled());
        // With the first file back the open list applies again without a new run. The other file
        // is still the changed one, so the state returns to CannotRead.
        form->CurrentFile = file;
        form->LoadCollisionFile(false);
        moveCaret(*form, "Name: post");
        QVERIFY(toggle->isEnabled());
        QTRY_COMPARE(window->ghost().state(), State::CannotRead);

        form->compareWindow->close();
        QCOMPARE(window->ghost().state(), State::None);
        QVERIFY(!toggle->isEnabled());
        QVERIFY(!window->statusText().contains(english(Msg::GeometryComparisonCannotRead)));
    }

    // Past the list's limit the comparison keeps no changes: the ghost says
    // it cannot tell rather than calling the object unchanged.
    void comparisonGhostPastTheListsLimit() {
        using State = ComparisonGhost::State;
        std::vector<testing::RecordSpec> before, after;
        // Each pair differs in its radius, 1 against 2, so these objects alone supply as many
        // changes as the list can hold. ramp follows them with a change of its own that finds no
        // room.
        for (std::size_t i = 0; i < CompareWindow::kMaxListed; ++i) {
            testing::RecordSpec r;
            r.name = "r";
            r.name += std::to_string(i);  // not "r" + ...: GCC 12 -O3 warns falsely on it
            r.radius = 1;
            before.push_back(r);
            r.radius = 2;
            after.push_back(r);
        }
        before.push_back(testing::rampRecord());
        after.push_back(testing::rampRecord());
        after.back().faces[1].surface = 9;
        const std::string old = folder->file("old.col");
        testing::writeFile(old, testing::encodeRecords(before));
        testing::writeFile(file, testing::encodeRecords(after));

        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        dialogs.openAnswers.push_back(QString::fromStdString(old));
        form->m5_3->trigger();
        // Allows more time than the other comparisons, as there are more than kMaxListed objects
        // to go through.
        QVERIFY(QTest::qWaitFor([&] { return !form->compareWindow->isRunning(); }, 60000));
        QVERIFY(!form->compareWindow->everyFindingListed());
        QTRY_COMPARE(window->ghost().state(), State::NotListed);
        form->SetLanguage(1);
        QVERIFY2(window->statusText().contains(english(Msg::GeometryComparisonNotListed)), qPrintable(window->statusText()));
        // The first object is within the limit, so its change was kept: reaching the limit affects
        // the objects past it and not the whole comparison.
        moveCaret(*form, "Name: r0");
        QTRY_COMPARE(window->ghost().state(), State::Shown);
    }

    void infoPanelDescribesTheElementUnderTheCaret() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        QCOMPARE(window->infoText(), german(Msg::GeometryNothingSelected));
        moveCaret(*form, "F 001");
        QVERIFY2(window->infoText().startsWith(german(Msg::GeometryFace) + " 001\n"), qPrintable(window->infoText()));
        // Face 1 is a right triangle with two sides of 2, so its area is 2 * 2 / 2 = 2, and its
        // long side from (0, 0) to (2, 2) is the root of 8, 2.828427.
        QVERIFY2(window->infoText().contains(german(Msg::GeometryArea) + ": 2\n"), qPrintable(window->infoText()));
        form->SetLanguage(1);
        QVERIFY2(window->infoText().contains("Edge lengths: 2.828427; 2; 2\n"), qPrintable(window->infoText()));
        moveCaret(*form, "V 000");
        // Face 2 is listed although it cannot be drawn: use is counted from the vertex numbers in
        // the record.
        QVERIFY2(window->infoText().contains("Used by faces: 0, 1, 2\n"), qPrintable(window->infoText()));
    }

    void shiftClicksMeasureBetweenSnappedPoints() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        form->SetLanguage(1);
        const std::uint64_t before = form->session.report.SelectionStart();
        // A pixel off each corner: the points snap to vertices 0 (0, 0, 0) and 2 (2, 2, 0).
        QTest::mouseClick(window->canvas(), Qt::LeftButton, Qt::ShiftModifier, pixelOf(*window, {0, 0, 0}) + QPoint(2, -2));
        QVERIFY2(window->statusText().contains(english(Msg::GeometryMeasureFirst)), qPrintable(window->statusText()));
        QTest::mouseClick(window->canvas(), Qt::LeftButton, Qt::ShiftModifier, pixelOf(*window, {2, 2, 0}) + QPoint(-2, 2));
        QVERIFY2(window->statusText().contains("Distance: 2.828427 (dx 2; dy 2; dz 0)"), qPrintable(window->statusText()));
        // Measuring selects nothing.
        QCOMPARE(form->session.report.SelectionStart(), before);
    }

    void savesTheViewAsPngOrLeavesTheTargetAlone() {
        auto form = makeForm();
        GeometryWindow* window = openAt(*form, "Name: ramp");
        // A name with every printable ASCII character but the slash, and some beyond.
        QString name;
        // Runs from 1 to 127, so control characters are in the name as well. 0 and the slash are
        // left out because a POSIX file name cannot contain them. These are 126 bytes; the rest
        // adds 11 in UTF-8, which stays below the usual limit of 255.
        for (char16_t c = 1; c < 128; ++c) {
            if (c != u'/') name += QChar(c);
        }
        name += QStringLiteral("\u00e4\u00df\u4e2d.png");
        const QString target = QString::fromStdString(folder->file("")) + name;
        dialogs.saveAnswers = {target};
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogs.saveCalls, 1);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        const std::string written = testing::readFile(QFile::encodeName(target).toStdString());
        QVERIFY(IsPng(written));
        // Decodes the whole picture, so a file that merely begins like a PNG is not enough.
        QVERIFY(!QImage::fromData(QByteArray::fromStdString(written), "PNG").isNull());

        // Hostile targets: each fails with a message and leaves what was there.
        const std::string old = folder->file("old.png");
        testing::writeFile(old, "old picture");
        {
            // A file-size limit below the picture's size.
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            // Lowers the soft limit alone: a process without privileges could not raise the hard
            // one again, and every later write in this run would be bound by it.
            small.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &small);
            const bool saved16 = window->saveImageTo(QString::fromStdString(old));
            // The limit holds for the whole process, so it is put back before any check, since a
            // failing QVERIFY returns from the function at once.
            setrlimit(RLIMIT_FSIZE, &saved);
            QVERIFY(!saved16);
            QCOMPARE(testing::readFile(old), std::string("old picture"));
        }
        // Opening this device works, but writing to it fails for lack of space, so the error
        // arrives during the write and not at the start.
        QVERIFY(!window->saveImageTo("/dev/full"));  // a full disk
        QVERIFY(!window->saveImageTo(QString::fromStdString(folder->file("missing/folder/x.png"))));
        // One message for each of the three failures above: the size limit, the full device and
        // the missing folder.
        QCOMPARE(dialogs.errors.size(), 3);
        QVERIFY(dialogs.errors.at(0).startsWith(german(Msg::GeometryImageNotSaved)));

        // A pipe takes the picture as a stream.
        const std::string fifo = folder->file("pipe");
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        // Its reading end is open before the write, as a reader's would be.
        const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(readEnd >= 0);
        std::string received;
        // A pipe holds a limited amount, so a larger picture would block the saving thread until
        // somebody reads. The reading therefore has to go on beside it.
        std::thread reader([&] {
            char chunk[4096];
            // Gives up after 5000 idle rounds of about a millisecond, so a picture that never
            // comes ends the thread instead of blocking the join.
            for (int idle = 0; idle < 5000;) {
                const ssize_t n = read(readEnd, chunk, sizeof chunk);
                if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
                // Before the writer has opened the pipe, read() returns 0 as well, so 0 means the
                // end only after something has been received. While the writer is there but has
                // sent nothing new, the result is negative and counts as idle.
                if (n == 0 && !received.empty()) break;  // the writer closed its end
                if (n <= 0) {
                    ++idle;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        const bool piped = window->saveImageTo(QString::fromStdString(fifo));
        // Joined before the checks: a failing QVERIFY would leave the function with the thread
        // still joinable, and its destructor would then end the program.
        reader.join();
        close(readEnd);
        QVERIFY(piped);
        QVERIFY(IsPng(received));
        // Cancelled: nothing asked of the disk.
        dialogs.saveAnswers = {std::nullopt};
        window->action(GeometryCommand::SaveImage)->trigger();
        QCOMPARE(dialogs.saveCalls, 2);
        QCOMPARE(dialogs.errors.size(), 3);
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(GeometryWindowTest)
#include "GeometryWindowTest.moc"
