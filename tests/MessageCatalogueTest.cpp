#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MessageCatalogue.h"

namespace brantel {
namespace {

Msg key(int entry) { return static_cast<Msg>(entry); }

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

TEST(MessageCatalogueTexts, AccessKeysAndBlanks) {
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

// The comparison's entries: the menu captions carry an access key, and the
// word lists have as many words as the window takes from them.
TEST(MessageCatalogueTexts, ComparisonEntries) {
    const struct {
        Msg key;
        long words;
    } lists[] = {{Msg::CompareKinds, 5}, {Msg::CompareFieldNames, 7}, {Msg::CompareSectionNames, 4},
                 {Msg::CompareElementNames, 4}, {Msg::CompareWords, 7}};
    for (const int language : {kGerman, kEnglish}) {
        for (const Msg key : {Msg::MenuView, Msg::MenuCompareWith}) {
            const std::string text(MessageCatalogue(key, language));
            EXPECT_EQ(std::count(text.begin(), text.end(), '&'), 1) << text;
        }
        for (const auto& list : lists) {
            const std::string text(MessageCatalogue(list.key, language));
            EXPECT_EQ(std::count(text.begin(), text.end(), '|') + 1, list.words) << text;
            EXPECT_EQ(text.find("||"), std::string::npos) << text;
        }
        for (int entry = static_cast<int>(Msg::MenuView); entry < kMessageCount; ++entry) {
            EXPECT_FALSE(MessageCatalogue(key(entry), language).empty()) << entry;
        }
    }
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kGerman), "&Ansicht");
    EXPECT_EQ(MessageCatalogue(Msg::MenuCompareWith, kGerman), "&Vergleichen mit...");
    EXPECT_EQ(MessageCatalogue(Msg::MenuCompareWith, kEnglish), "&Compare with...");
}

}  // namespace
}  // namespace brantel
