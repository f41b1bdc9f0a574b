#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MessageCatalogue.h"

namespace brantel {
namespace {

Msg key(int entry) { return static_cast<Msg>(entry); }

// The geometry window's status labels that a count follows.
bool followedByNumber(Msg m) {
    return m == Msg::GeometryFacesBeyondVertexCount || m == Msg::GeometryNonFinite || m == Msg::GeometryUnusedVertices;
}

TEST(MessageCatalogueTexts, LanguageSubmenuIsNamedInTheOtherLanguage) {
    EXPECT_EQ(MessageCatalogue(Msg::MenuLanguage, kGerman), "&Language");
    EXPECT_EQ(MessageCatalogue(Msg::MenuLanguage, kEnglish), "&Sprache");
}

TEST(MessageCatalogueTexts, SpotChecksInBothLanguages) {
    EXPECT_EQ(MessageCatalogue(Msg::MenuClearOutput, kGerman), "Ausgabetext &l\xF6schen");
    EXPECT_EQ(MessageCatalogue(Msg::LabelFaceCount, kGerman), "Fl\xE4" "chen-Anzahl: ");
    EXPECT_EQ(MessageCatalogue(Msg::LabelObjectCount, kEnglish), "collision object(s)");
    EXPECT_EQ(MessageCatalogue(Msg::FilterCollisionFiles, kGerman), "Kollisionsdateien|*.col|Alle Dateien|*.*");
    EXPECT_EQ(MessageCatalogue(Msg::FilterTextFiles, kEnglish), "Text files|*.txt|All files|*.*");
    EXPECT_EQ(MessageCatalogue(Msg::MsgSearchNotFound, kEnglish), "Search string not found!");
    EXPECT_EQ(MessageCatalogue(Msg::FindChooseObject, kGerman), " Kollisionsobjekt ausw\xE4hlen ");
}

TEST(MessageCatalogueTexts, SameAndDifferentLabels) {
    for (const Msg same : {Msg::LabelRadius, Msg::LabelMinimum, Msg::LabelMaximum}) {
        EXPECT_EQ(MessageCatalogue(same, kGerman), MessageCatalogue(same, kEnglish));
    }
    EXPECT_EQ(MessageCatalogue(Msg::LabelCenter, kGerman), "Zentrum: ");
    EXPECT_EQ(MessageCatalogue(Msg::LabelCenter, kEnglish), "Center : ");
}

TEST(MessageCatalogueTexts, GeometryWindowEntriesFollowTheSpecifiedOnes) {
    EXPECT_EQ(static_cast<int>(Msg::MenuView), static_cast<int>(Msg::ContextSelectAll) + 1);
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kGerman), "&Ansicht");
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kEnglish), "&View");
    EXPECT_EQ(MessageCatalogue(Msg::MenuGeometry, kGerman), "&Geometrie");
    EXPECT_EQ(MessageCatalogue(Msg::MenuGeometry, kEnglish), "&Geometry");
    EXPECT_EQ(MessageCatalogue(Msg::GeometryTitle, kGerman), "Geometrie");
    EXPECT_EQ(MessageCatalogue(Msg::GeometryFaces, kGerman), "Fl\xE4" "chen");
    EXPECT_EQ(static_cast<int>(Msg::GeometryFaces), kMessageCount - 1);
}

TEST(MessageCatalogueTexts, AccessKeysAndBlanks) {
    // The entries up to the not-found message; those after it are checked below.
    for (int entry = 0; entry <= static_cast<int>(Msg::MsgSearchNotFound); ++entry) {
        for (const int language : {kGerman, kEnglish}) {
            const std::string text(MessageCatalogue(key(entry), language));
            ASSERT_FALSE(text.empty());
            const auto ampersands = std::count(text.begin(), text.end(), '&');
            EXPECT_EQ(ampersands, entry <= 15 ? 1 : 0) << entry << " " << language;
            const bool framed = entry >= 19 && entry <= 22;
            EXPECT_EQ(text.front() == ' ', framed) << entry;
            const bool endsInBlank = framed || (entry >= 26 && entry <= 30) || entry == 32 ||
                                     entry == 36 || entry == 38;
            EXPECT_EQ(text.back() == ' ', endsInBlank) << entry;
        }
    }
}

TEST(MessageCatalogueTexts, GeometryWindowAccessKeysAndBlanks) {
    for (int entry = static_cast<int>(Msg::MenuView); entry < kMessageCount; ++entry) {
        for (const int language : {kGerman, kEnglish}) {
            const std::string text(MessageCatalogue(key(entry), language));
            ASSERT_FALSE(text.empty());
            const bool menuCaption = key(entry) == Msg::MenuView || key(entry) == Msg::MenuGeometry;
            EXPECT_EQ(std::count(text.begin(), text.end(), '&'), menuCaption ? 1 : 0) << entry << " " << language;
            EXPECT_NE(text.front(), ' ') << entry;
            EXPECT_EQ(text.back() == ' ', followedByNumber(key(entry))) << entry;
        }
    }
}

TEST(MessageCatalogueTexts, ContextMenuCaptions) {
    EXPECT_EQ(MessageCatalogue(Msg::ContextCopy, kGerman), "&Kopieren");
    EXPECT_EQ(MessageCatalogue(Msg::ContextSelectAll, kGerman), "Alles &markieren");
    EXPECT_EQ(MessageCatalogue(Msg::ContextCopy, kEnglish), "&Copy");
    EXPECT_EQ(MessageCatalogue(Msg::ContextSelectAll, kEnglish), "Select &All");
}

}  // namespace
}  // namespace brantel
