/*
 * Holds the main menu as one constant table, so that an entry is added, moved or rebound by
 * editing a single row. A row names its parent by the same TForm1 member that an earlier row
 * fills, which is why m3_3 stands before Deutsch1 and English1. Rows with an empty caption, such
 * as N1, count as separators through MenuRow::isSeparator. Captions given as plain strings are the
 * same in both languages; the others are catalogue keys to be looked up in the current one. The
 * table stores pointers to members, not to objects, so it is bound to no window and needs none to
 * exist.
 */
#include "ui/main/MainMenu.h"

#include "ui/main/BrantelU.h"

namespace brantel {
namespace {

using F = TForm1;
using Check = MenuRow::Check;
// Marks rows without a shortcut. A bare key such as Qt::Key_F3 converts to a QKeyCombination by
// itself, so only keys with a modifier need the helper below.
constexpr QKeyCombination kNone = Qt::Key_unknown;
// ctrl(Qt::Key_L) gives Ctrl+L; Qt maps Qt::CTRL to the Command key on macOS.
constexpr QKeyCombination ctrl(Qt::Key key) { return Qt::CTRL | key; }

// A menu is one row, and so is each of its items; a row's parent comes before it.
// clang-format off
const MenuRow kRows[] = {
//   member         name        parent   caption                     shortcut         check           handler
    {&F::m1,        "m1",       nullptr, Msg::MenuFile,              kNone,           Check::None,    nullptr},
    {&F::m1_1,      "m1_1",     &F::m1,  Msg::MenuLoadFile,          ctrl(Qt::Key_L), Check::None,    &F::m1_1Click},
    {&F::m1_2,      "m1_2",     &F::m1,  Msg::MenuSaveOutput,        ctrl(Qt::Key_S), Check::None,    &F::m1_2Click},
    {&F::m1_4,      "m1_4",     &F::m1,  Msg::MenuSaveCollisionFile, kNone,           Check::None,    &F::m1_4Click},
    {&F::N1,        "N1",       &F::m1,  {},                         kNone,           Check::None,    nullptr},
    {&F::m1_3,      "m1_3",     &F::m1,  Msg::MenuExit,              ctrl(Qt::Key_X), Check::None,    &F::m1_3Click},
    {&F::m2,        "m2",       nullptr, Msg::MenuEdit,              kNone,           Check::None,    nullptr},
    {&F::m2_1,      "m2_1",     &F::m2,  Msg::MenuClearOutput,       kNone,           Check::None,    &F::m2_1Click},
    {&F::N3,        "N3",       &F::m2,  {},                         kNone,           Check::None,    nullptr},
    {&F::m2_2,      "m2_2",     &F::m2,  Msg::MenuFind,              ctrl(Qt::Key_F), Check::None,    &F::m2_2Click},
    {&F::m2_3,      "m2_3",     &F::m2,  Msg::MenuFindAgain,         Qt::Key_F3,      Check::None,    &F::m2_3Click},
    {&F::m3,        "m3",       nullptr, Msg::MenuOptions,           kNone,           Check::None,    nullptr},
    {&F::m3_3,      "m3_3",     &F::m3,  Msg::MenuLanguage,          kNone,           Check::None,    nullptr},
    {&F::Deutsch1,  "Deutsch1", &F::m3_3, "&Deutsch",                kNone,           Check::RadioOn, &F::Deutsch1Click},
    {&F::English1,  "English1", &F::m3_3, "&English",                kNone,           Check::RadioOff, &F::English1Click},
    {&F::N2,        "N2",       &F::m3,  {},                         kNone,           Check::None,    nullptr},
    {&F::m3_1,      "m3_1",     &F::m3,  Msg::MenuShowVertexFace,    kNone,           Check::On,      &F::m3_1Click},
    {&F::m3_2,      "m3_2",     &F::m3,  Msg::MenuShowBoxes,         kNone,           Check::On,      &F::m3_2Click},
    {&F::m3_4,      "m3_4",     &F::m3,  Msg::MenuShowSpheres,       kNone,           Check::On,      &F::m3_4Click},
    {&F::m3_5,      "m3_5",     &F::m3,  Msg::MenuSurfaceSummary,    kNone,           Check::Off,     &F::m3_5Click},
    {&F::m5,        "m5",       nullptr, Msg::MenuView,              kNone,           Check::None,    nullptr},
    {&F::m5_1,      "m5_1",     &F::m5,  Msg::MenuGeometry,          Qt::Key_F4,      Check::None,    &F::m5_1Click},
    {&F::m5_2,      "m5_2",     &F::m5,  Msg::MenuCheckFile,         kNone,           Check::None,    &F::m5_2Click},
    {&F::m5_3,      "m5_3",     &F::m5,  Msg::MenuCompareWith,       kNone,           Check::None,    &F::m5_3Click},
    {&F::m4,        "m4",       nullptr, Msg::MenuHelp,              kNone,           Check::None,    nullptr},
    {&F::m4_1,      "m4_1",     &F::m4,  Msg::MenuAbout,             kNone,           Check::None,    &F::m4_1Click},
};
// clang-format on

}  // namespace

// The span refers to a static array, so it stays valid as long as the program runs, and its length
// follows the array when rows are added.
std::span<const MenuRow> MainMenuRows() { return kRows; }

}  // namespace brantel
