#pragma once

#include <QKeySequence>
#include <span>

#include "locale/MessageCatalogue.h"

class QAction;
class QMenu;

namespace brantel {

class TForm1;

// One row of the main menu: the window member it fills, in menu order.
struct MenuRow {
    // The member: a menu, or an item or separator of one.
    struct Member {
        constexpr Member(QMenu* TForm1::*m) : menu(m) {}
        constexpr Member(QAction* TForm1::*a) : action(a) {}
        QMenu* TForm1::*menu = nullptr;
        QAction* TForm1::*action = nullptr;
    };
    // From the catalogue in the current language, fixed, or none (a separator).
    struct Caption {
        constexpr Caption() = default;
        constexpr Caption(Msg k) : key(k), fromCatalogue(true) {}
        constexpr Caption(const char* text) : fixed(text) {}
        Msg key{};
        bool fromCatalogue = false;
        const char* fixed = nullptr;
    };
    // Radio items next to each other in one menu exclude each other.
    enum class Check { None, Off, On, RadioOff, RadioOn };

    Member member;
    const char* name;         // object name
    QMenu* TForm1::*parent;   // nullptr: the menu bar
    Caption caption;
    QKeyCombination shortcut;  // Qt::Key_unknown: none
    Check check;
    void (TForm1::*handler)();  // for items; runs after the check mark has changed

    bool isMenu() const { return member.menu != nullptr; }
    bool isSeparator() const { return !isMenu() && !caption.fromCatalogue && !caption.fixed; }
};

// The main menu, in the order it is shown.
std::span<const MenuRow> MainMenuRows();

}  // namespace brantel
