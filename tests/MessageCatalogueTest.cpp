/*
 * Checks the message texts in German and English: exact wording for chosen entries, and the form
 * of the text for whole groups of them. A table gives the expected form entry by entry for the
 * earlier messages, while the later ones are walked by their numeric value from one known entry to
 * another. Those walks rest on the order of the enumerators, so other tests pin where the groups
 * begin, meet and end. The tests share no state and can run in any order. Expected umlauts are
 * single bytes such as \xF6 for ö, not UTF-8 sequences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "locale/MessageCatalogue.h"

namespace brantel {
namespace {

// Turns a loop counter back into an entry. Nothing checks the number here, so callers keep it
// between the values of two existing entries.
Msg key(int entry) { return static_cast<Msg>(entry); }

// The geometry window's status labels that a count (or a file name) follows.
bool followedByNumber(Msg m) {
    // An entry listed here must end in a blank, and a geometry entry not listed must not, so a new
    // label with a value after it has to be added.
    return m == Msg::GeometryFacesBeyondVertexCount || m == Msg::GeometryNonFinite || m == Msg::GeometryUnusedVertices ||
           m == Msg::GeometryImageNotSaved;
}

// The geometry window's menu captions: each with one access key.
bool geometryMenuCaption(Msg m) {
    // The range includes both ends and goes by numeric value: an entry inserted between
    // GeometryActionFit and GeometryActionHelp counts as a menu caption and then needs exactly one
    // access key.
    return m == Msg::MenuGeometry || (static_cast<int>(m) >= static_cast<int>(Msg::GeometryActionFit) &&
                                      static_cast<int>(m) <= static_cast<int>(Msg::GeometryActionHelp));
}

TEST(MessageCatalogueTexts, LanguageSubmenuIsNamedInTheOtherLanguage) {
    // The language passed is the one in use, and the caption is worded in the other, so the two
    // expected texts look swapped but are not.
    EXPECT_EQ(MessageCatalogue(Msg::MenuLanguage, kGerman), "&Language");
    EXPECT_EQ(MessageCatalogue(Msg::MenuLanguage, kEnglish), "&Sprache");
}

TEST(MessageCatalogueTexts, SpotChecksInBothLanguages) {
    EXPECT_EQ(MessageCatalogue(Msg::MenuClearOutput, kGerman), "Ausgabetext &l\xF6schen");
    // The literal is split after \xE4 because a hex escape takes in every hex digit that follows:
    // the c of "chen" would become part of it. In "l\xF6schen" the s is no hex digit, so no split
    // is needed.
    EXPECT_EQ(MessageCatalogue(Msg::LabelFaceCount, kGerman), "Fl\xE4" "chen-Anzahl: ");
    EXPECT_EQ(MessageCatalogue(Msg::LabelObjectCount, kEnglish), "collision object(s)");
    EXPECT_EQ(MessageCatalogue(Msg::FilterCollisionFiles, kGerman), "Kollisionsdateien|*.col|Alle Dateien|*.*");
    EXPECT_EQ(MessageCatalogue(Msg::FilterTextFiles, kEnglish), "Text files|*.txt|All files|*.*");
    EXPECT_EQ(MessageCatalogue(Msg::MsgSearchNotFound, kEnglish), "Search string not found!");
    EXPECT_EQ(MessageCatalogue(Msg::FindChooseObject, kGerman), " Kollisionsobjekt ausw\xE4hlen ");
}

TEST(MessageCatalogueTexts, SameAndDifferentLabels) {
    // Compares the two languages only with each other, so a change of wording made in both still
    // passes.
    for (const Msg same : {Msg::LabelRadius, Msg::LabelMinimum, Msg::LabelMaximum}) {
        EXPECT_EQ(MessageCatalogue(same, kGerman), MessageCatalogue(same, kEnglish));
    }
    // Both labels are nine characters long, the English one through the extra blank before its
    // colon, so a value after either starts in the same column.
    EXPECT_EQ(MessageCatalogue(Msg::LabelCenter, kGerman), "Zentrum: ");
    EXPECT_EQ(MessageCatalogue(Msg::LabelCenter, kEnglish), "Center : ");
}

TEST(MessageCatalogueTexts, GeometryWindowEntriesFollowTheEarlierOnes) {
    EXPECT_EQ(static_cast<int>(Msg::MenuView), static_cast<int>(Msg::ContextSelectAll) + 1);
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kGerman), "&Ansicht");
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kEnglish), "&View");
    EXPECT_EQ(MessageCatalogue(Msg::MenuGeometry, kGerman), "&Geometrie");
    EXPECT_EQ(MessageCatalogue(Msg::MenuGeometry, kEnglish), "&Geometry");
    EXPECT_EQ(MessageCatalogue(Msg::GeometryTitle, kGerman), "Geometrie");
    EXPECT_EQ(MessageCatalogue(Msg::GeometryFaces, kGerman), "Fl\xE4" "chen");
    // Pins the upper end of the geometry entries, where the walk in
    // GeometryWindowAccessKeysAndBlanks stops. An entry added between these two would escape that
    // walk, and this line fails first.
    EXPECT_EQ(static_cast<int>(Msg::GeometryImageNotSaved), static_cast<int>(Msg::MenuSaveCollisionFile) - 1);
}

// What each key's text looks like at its edges, in both languages: menu
// captions carry one access key; the find dialog's frame captions are framed
// by blanks; labels that a value follows end in a blank.
TEST(MessageCatalogueTexts, AccessKeysAndBlanks) {
    enum Shape { Menu, Plain, Framed, Label };
    // The table is kept by hand, and a key left out is simply not checked here. LabelObjectCount
    // is Plain although it goes with a count, because its number stands in front, as in "2
    // collision object(s)".
    const std::pair<Msg, Shape> keys[] = {
        {Msg::MenuFile, Menu},          {Msg::MenuLoadFile, Menu},         {Msg::MenuSaveOutput, Menu},
        {Msg::MenuExit, Menu},          {Msg::MenuEdit, Menu},             {Msg::MenuClearOutput, Menu},
        {Msg::MenuFind, Menu},          {Msg::MenuFindAgain, Menu},        {Msg::MenuOptions, Menu},
        {Msg::MenuShowVertexFace, Menu}, {Msg::MenuShowBoxes, Menu},       {Msg::MenuLanguage, Menu},
        {Msg::MenuShowSpheres, Menu},   {Msg::MenuSurfaceSummary, Menu},   {Msg::MenuHelp, Menu},
        {Msg::MenuAbout, Menu},         {Msg::FilterCollisionFiles, Plain}, {Msg::FilterTextFiles, Plain},
        {Msg::FindCaption, Plain},      {Msg::FindChooseObject, Framed},   {Msg::FindSearchFor, Framed},
        {Msg::FindInWholeText, Framed}, {Msg::FindInObjectNames, Framed},  {Msg::PleaseWait, Plain},
        {Msg::ErrReadCollision, Plain}, {Msg::ErrNoCollisionData, Plain},  {Msg::LabelRadius, Label},
        {Msg::LabelCenter, Label},      {Msg::LabelMinimum, Label},        {Msg::LabelMaximum, Label},
        {Msg::LabelVertexCount, Label}, {Msg::ErrReadVertex, Plain},       {Msg::LabelFaceCount, Label},
        {Msg::ErrReadFace, Plain},      {Msg::MsgNoOutputText, Plain},     {Msg::LabelObjectCount, Plain},
        {Msg::LabelSphereCount, Label}, {Msg::ErrReadSphere, Plain},       {Msg::LabelBoxCount, Label},
        {Msg::ErrReadBox, Plain},       {Msg::MsgSearchNotFound, Plain},
    };
    for (const auto& [key, shape] : keys) {
        for (const int language : {kGerman, kEnglish}) {
            // The checks below compare bare counts and booleans, so the trace is what tells which
            // entry and language failed.
            SCOPED_TRACE(std::to_string(static_cast<int>(key)) + " in language " + std::to_string(language));
            const std::string text(MessageCatalogue(key, language));
            // Must be an ASSERT: front() and back() are undefined on an empty string. It ends the
            // whole test, so entries after an empty one are not reported.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(std::count(text.begin(), text.end(), '&'), shape == Menu ? 1 : 0);
            EXPECT_EQ(text.front() == ' ', shape == Framed);
            EXPECT_EQ(text.back() == ' ', shape == Framed || shape == Label);
        }
    }
}

// Entries added after the geometry window's, in the order they came.
TEST(MessageCatalogueTexts, CollisionFileAndModelEntries) {
    EXPECT_EQ(MessageCatalogue(Msg::MenuSaveCollisionFile, kGerman), "Als &Kollisionsdatei speichern...");
    EXPECT_EQ(MessageCatalogue(Msg::MenuSaveCollisionFile, kEnglish), "Save as &collision file...");
    EXPECT_EQ(static_cast<int>(Msg::FilterModelFiles), static_cast<int>(Msg::MenuSaveCollisionFile) + 1);
    // Ties the last entry to kMessageCount, the bound of the loop in LaterEntriesAreOneTextEach.
    // An entry appended after ErrModelEmpty has to move this expectation along.
    EXPECT_EQ(static_cast<int>(Msg::ErrModelEmpty), kMessageCount - 1);
    EXPECT_EQ(MessageCatalogue(Msg::FilterModelFiles, kGerman), "3D-Modelle");
    // The lookup returns %1 as it stands, without filling it in.
    EXPECT_EQ(MessageCatalogue(Msg::ErrModelNotConverted, kGerman), "Das 3D-Modell l\xE4sst sich nicht umwandeln: %1");
    EXPECT_EQ(MessageCatalogue(Msg::ErrModelEmpty, kEnglish), "The 3D model %1 holds no faces, spheres or boxes");
}

TEST(MessageCatalogueTexts, GeometryWindowAccessKeysAndBlanks) {
    const int last = static_cast<int>(Msg::GeometryImageNotSaved);
    for (int entry = static_cast<int>(Msg::MenuGeometry); entry <= last; ++entry) {
        for (const int language : {kGerman, kEnglish}) {
            const std::string text(MessageCatalogue(key(entry), language));
            ASSERT_FALSE(text.empty());
            const bool menuCaption = geometryMenuCaption(key(entry));
            EXPECT_EQ(std::count(text.begin(), text.end(), '&'), menuCaption ? 1 : 0) << entry << " " << language;
            EXPECT_NE(text.front(), ' ') << entry;
            // Compared both ways: a missing blank after a listed label fails, and so does a stray
            // one on another entry.
            EXPECT_EQ(text.back() == ' ', followedByNumber(key(entry))) << entry;
        }
    }
}

TEST(MessageCatalogueTexts, ContextMenuCaptions) {
    // Within each language the two captions use different access keys: K and M in German, C and A
    // in English.
    EXPECT_EQ(MessageCatalogue(Msg::ContextCopy, kGerman), "&Kopieren");
    EXPECT_EQ(MessageCatalogue(Msg::ContextSelectAll, kGerman), "Alles &markieren");
    EXPECT_EQ(MessageCatalogue(Msg::ContextCopy, kEnglish), "&Copy");
    EXPECT_EQ(MessageCatalogue(Msg::ContextSelectAll, kEnglish), "Select &All");
}

// The entries after the report's: one text each (no lists to split), the
// menu captions with one access key, placeholders the same in both languages.
// A file dialog's filter is the exception: label|pattern pairs, which the
// dialogs read as pairs, like the filters of the open and save dialogs.
TEST(MessageCatalogueTexts, LaterEntriesAreOneTextEach) {
    for (int entry = static_cast<int>(Msg::MenuView); entry < kMessageCount; ++entry) {
        const std::string german(MessageCatalogue(static_cast<Msg>(entry), kGerman));
        const std::string english(MessageCatalogue(static_cast<Msg>(entry), kEnglish));
        EXPECT_FALSE(german.empty()) << entry;
        EXPECT_FALSE(english.empty()) << entry;
        if (static_cast<Msg>(entry) == Msg::GeometryImageFilter) {
            // Two label and pattern pairs hold three bars, so equal counts mean equally many pairs
            // in both languages. The continue also skips the placeholder check for this entry.
            EXPECT_EQ(std::count(german.begin(), german.end(), '|'), std::count(english.begin(), english.end(), '|'));
            continue;
        }
        EXPECT_EQ(german.find('|'), std::string::npos) << german;
        EXPECT_EQ(english.find('|'), std::string::npos) << english;
        for (const char* placeholder : {"%1", "%2", "%3", "%4"}) {
            // Compares presence only, not number or position, so a translation may reorder its
            // placeholders. With %1 in the German text alone, false meets true and the check
            // fails.
            EXPECT_EQ(german.find(placeholder) == std::string::npos, english.find(placeholder) == std::string::npos)
                << entry << " " << placeholder;
        }
    }
    for (const int language : {kGerman, kEnglish}) {
        for (const Msg key : {Msg::MenuView, Msg::MenuCheckFile, Msg::MenuCompareWith}) {
            const std::string text(MessageCatalogue(key, language));
            EXPECT_EQ(std::count(text.begin(), text.end(), '&'), 1) << text;
        }
    }
    EXPECT_EQ(MessageCatalogue(Msg::MenuView, kGerman), "&Ansicht");
    EXPECT_EQ(MessageCatalogue(Msg::MenuCompareWith, kGerman), "&Vergleichen mit...");
    EXPECT_EQ(MessageCatalogue(Msg::MenuCompareWith, kEnglish), "C&ompare with...");
}

}  // namespace
}  // namespace brantel
