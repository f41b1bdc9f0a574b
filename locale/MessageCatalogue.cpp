/*
 * Holds the program's texts in German and English in one constant table and looks them up by
 * message key and language. The key's numeric value is the table position, so the rows must stand
 * in the same order as the values of Msg; a row inserted or moved on one side alone shifts the
 * texts of those after it. Rows with several parts separated by bars, and rows with placeholders
 * such as %1, need the same parts and placeholders in both languages, because the caller gets the
 * raw text and cannot tell which language it came from.
 */
#include "locale/MessageCatalogue.h"

#include <array>
#include <cstddef>

namespace brantel {
namespace {

// One row of the table, German first; swapping the members would swap the languages throughout. A
// German literal is split after an escape when the next letter is also a hex digit: in "Fl\xE4"
// "chen" the c would otherwise be read as part of the escape. The pieces are joined at compile
// time, so the split does not show in the text. The umlauts are single bytes, not UTF-8, so
// whoever displays or converts a text has to treat it as Windows-1252.
struct TextPair {
    std::string_view german;
    std::string_view english;
};

// Windows-1252: \xE4 is a-umlaut, \xF6 is o-umlaut, \xFC u-umlaut, \xDF sharp s.
constexpr std::array<TextPair, kMessageCount> kTexts{{
    {"&Datei", "&File"},
    {"Kollisionsdatei &laden", "&Load Collision File"},
    {"Ausgabetext &speichern", "&Save Output Text"},
    {"B&eenden", "&Exit"},
    {"&Bearbeiten", "&Edit"},
    {"Ausgabetext &l\xF6schen", "&Delete Output Text"},
    {"&Suchen...", "&Find..."},
    {"&Weitersuchen", "&Search Again"},
    {"&Optionen", "&Options"},
    {"&Vertex- und Fl\xE4" "chendaten anzeigen", "Show &Vertex and Face Data"},
    {"Kollisions&quader anzeigen", "Show Collision &Boxes"},
    // The language submenu is named in the language that is not in force.
    {"&Language", "&Sprache"},
    {"Kollisions&kugeln anzeigen", "Show Collision &Spheres"},
    {"&Oberfl\xE4" "chenzusammenfassung", "Surface &Conclusion"},
    {"&Hilfe", "&Help"},
    {"&Info", "&About"},
    {"Kollisionsdateien|*.col|Alle Dateien|*.*", "Collision files|*.col|All files|*.*"},
    {"Textdateien|*.txt|Alle Dateien|*.*", "Text files|*.txt|All files|*.*"},
    {"Suchen", "Find"},
    {" Kollisionsobjekt ausw\xE4hlen ", " Choose Collision Object "},
    {" Suche nach ", " Search for "},
    {" im gesamten Text ", " in whole text "},
    {" in Objektnamen ", " in object names "},
    {"-> BITTE WARTEN! <-", "-> PLEASE WAIT! <-"},
    {"[FEHLER beim Einlesen der Kollisionsdaten]", "[ERROR while reading collision data]"},
    {"[Keine Kollisionsdaten gefunden!]", "[No collision data found!]"},
    {"Radius : ", "Radius : "},
    {"Zentrum: ", "Center : "},
    {"Minimum: ", "Minimum: "},
    {"Maximum: ", "Maximum: "},
    {"Vertex-Anzahl: ", "Vertex count: "},
    {"[FEHLER beim Einlesen der Vertexdaten]", "[ERROR while reading vertex data]"},
    {"Fl\xE4" "chen-Anzahl: ", "Face count: "},
    {"[FEHLER beim Einlesen der Fl\xE4" "chendaten]", "[ERROR while reading face data]"},
    {"Es ist kein Ausgabetext vorhanden!", "There is no output text!"},
    {"Kollisionsobjekt(e)", "collision object(s)"},
    {"Kugel-Anzahl: ", "Sphere count: "},
    {"[FEHLER beim Einlesen der Kugeldaten]", "[ERROR while reading sphere data]"},
    {"Quader-Anzahl: ", "Box count: "},
    {"[FEHLER beim Einlesen der Quaderdaten]", "[ERROR while reading box data]"},
    {"Suchbegriff nicht gefunden!", "Search string not found!"},
    {"&Kopieren", "&Copy"},
    {"Alles &markieren", "Select &All"},
    {"&Ansicht", "&View"},
    {"&Datei pr\xFC" "fen", "&Check file"},
    {"Keine Probleme gefunden.", "No problems found."},
    {"&Vergleichen mit...", "&Compare with..."},
    {"Vergleich mit %1", "Comparison with %1"},
    {"Entfernt|Hinzugef\xFCgt|Verschoben|Ge\xE4ndert|Hinweis", "Removed|Added|Moved|Changed|Note"},
    {"Gr\xF6\xDF" "e|ID|Radius|Zentrum|Minimum|Maximum|Unbekannter Wert",
     "size|id|radius|center|minimum|maximum|unknownValue"},
    {"Kugeln|Quader|Vertices|Fl\xE4" "chen", "spheres|boxes|vertices|faces"},
    {"Kugel|Quader|Vertex|Fl\xE4" "che", "sphere|box|vertex|face"},
    {"Oberfl\xE4" "che|verschoben|und %1 weitere|Ende|vollst\xE4ndig|abgeschnitten in %1 bei %2 von %3|"
     "abgeschnitten vor %1",
     "surface|moved|and %1 more|end|complete|cut in %1 at %2 of %3|cut before %1"},
    {"Bytes nach dem letzten Datensatz unterscheiden sich: %1 ab Position %2 -> %3 ab Position %4",
     "Bytes after the last record differ: %1 at offset %2 -> %3 at offset %4"},
    {"Keine Unterschiede.", "No differences."},
    {"Es ist keine Kollisionsdatei geladen!", "No collision file is loaded!"},
    {"&Geometrie", "&Geometry"},
    {"Geometrie", "Geometry"},
    {"OpenGL 3.3 steht nicht zur Verf\xFCgung: die Geometrie kann hier nicht gezeichnet werden.",
     "OpenGL 3.3 is not available: the geometry cannot be drawn here."},
    {"Die Datei wurde seit dem Laden ge\xE4ndert. Bitte neu laden.",
     "The file has changed since it was loaded. Please load it again."},
    {"Das Objekt kann nicht aus der Datei gelesen werden.", "The object cannot be read from the file."},
    {"Kein Kollisionsobjekt an der Schreibmarke", "No collision object at the caret"},
    {"Fl\xE4" "chen mit Ecken jenseits der Vertex-Anzahl: ", "Faces with corners beyond the vertex count: "},
    {"Nicht endliche Koordinaten: ", "Non-finite coordinates: "},
    {"Unbenutzte Vertices: ", "Unused vertices: "},
    {"Dieses Element hat keine Berichtszeile: sein Abschnitt war beim Laden ausgeblendet.",
     "This element has no report line: its section was hidden during the load."},
    {"Oberfl\xE4" "che", "Surface"},
    {"Kugel", "Sphere"},
    {"Quader", "Box"},
    {"Vertex", "Vertex"},
    {"Fl\xE4" "che", "Face"},
    {"Kugeln", "Spheres"},
    {"Quader", "Boxes"},
    {"Fl\xE4" "chen", "Faces"},
    {"Als &Kollisionsdatei speichern...", "Save as &collision file..."},
}};

}  // namespace

// The view returned points at a string literal, so it stays valid for the whole run and nothing
// has to be freed or copied. Placeholders, bars and the ampersands that mark menu shortcuts are
// still in it; replacing or splitting them is up to the caller.
std::string_view MessageCatalogue(Msg key, int languageIndex) {
    // The index is not range-checked, so key must be a real message below kMessageCount. The
    // array's size is fixed by that constant: a surplus row fails to compile, but a missing one
    // leaves an empty pair at the end.
    const TextPair& pair = kTexts[static_cast<std::size_t>(key)];
    // Two languages share one comparison: kGerman and any lower index select German, any higher
    // index English. An unknown index therefore still yields a text, but a third language would
    // need a new member in the pair and a new case here.
    return languageIndex <= kGerman ? pair.german : pair.english;
}

}  // namespace brantel
