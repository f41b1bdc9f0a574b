/*
 * Builds collision records from a JSON document whose "objects" array holds one object per record.
 * ReadJsonRecords() walks the top level and starts a JsonRecordReader for each object; its read()
 * dispatches on the keys, and each helper reads to the end of its value, so the next token is
 * again a key or the closing brace. Unknown keys are skipped together with their values. Each
 * record goes to the target as soon as it is read, so those before an error have already been
 * delivered. JSON syntax errors are turned into MakeFailure, the kind that wrong values raise
 * directly.
 */
#include "make/JsonRecords.h"

#include <charconv>
#include <limits>

#include "make/ByteInput.h"
#include "base/DataText.h"
#include "make/JsonPull.h"

namespace brantel {
namespace {

using Token = JsonPull::Token;

// Fills one MadeRecord from the object's keys. read() must set made_ before any helper runs,
// because fail() and the warnings name the record through it.
class JsonRecordReader {
public:
    JsonRecordReader(JsonPull& json, std::string_view file, MakeMessages& messages)
        : json_(json), file_(file), messages_(messages) {}

    // The object's '{' has been read.
    void read(MadeRecord& made);

private:
    [[noreturn]] void fail(const std::string& where, const std::string& text) const {
        throw MakeFailure(file_, RecordProblem(*made_, json_.offset(), where, text));
    }
    FloatBits floatValue(const char* where);
    Vec3Bits vec3(const char* where);
    template <typename Integer>
    Integer integer(Token token, const char* where);
    template <typename Element, typename ReadOne>
    void array(std::vector<Element>& into, const char* where, ReadOne readOne);
    CollisionSphere sphere();
    CollisionBox box();
    CollisionFace face();
    void name(const std::string& utf8);
    void nameField(std::string_view hex);
    void counts();

    JsonPull& json_;
    std::string_view file_;
    MakeMessages& messages_;
    MadeRecord* made_ = nullptr;
};

// The number goes to ParseExactFloat() as text, not by way of a double. Strings are accepted as
// well, since JSON has no number for infinity or NaN.
FloatBits JsonRecordReader::floatValue(const char* where) {
    const Token t = json_.next();
    if (t == Token::Number || t == Token::String) {
        if (const auto bits = ParseExactFloat(json_.text())) return *bits;
    }
    fail(where, "a float expected (a number, \"Infinity\", \"-Infinity\", \"NaN\" or \"NaN(0x...)\")");
}

Vec3Bits JsonRecordReader::vec3(const char* where) {
    if (json_.next() != Token::BeginArray) fail(where, "an array of three floats expected");
    // Braces evaluate their items from left to right, which the order of the tokens depends on;
    // the parentheses of a call would not promise that.
    Vec3Bits v{floatValue(where), floatValue(where), floatValue(where)};
    if (json_.next() != Token::EndArray) fail(where, "an array of three floats expected");
    return v;
}

// Accepts the number only when from_chars takes its whole text. 7 passes, while 7.0 and 7e2 stop
// after the 7 and are refused; a value outside Integer's range gives an error code, so 256 fails
// for an 8-bit id byte. The caller reads the token itself, which lets it check for null first.
template <typename Integer>
Integer JsonRecordReader::integer(Token token, const char* where) {
    Integer value{};
    const std::string_view text = json_.text();
    if (token == Token::Number) {
        const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc{} && at == text.data() + text.size()) return value;
    }
    fail(where, "an integer from " + std::to_string(std::numeric_limits<Integer>::min()) + " to " +
                    std::to_string(std::numeric_limits<Integer>::max()) + " expected");
}

// Reads a list from its opening bracket. readOne gets the first token of an element, already
// consumed, and has to read the rest of it, or the loop would take leftovers for the next element.
// Clearing first means that a repeated key replaces the earlier list instead of adding to it.
template <typename Element, typename ReadOne>
void JsonRecordReader::array(std::vector<Element>& into, const char* where, ReadOne readOne) {
    into.clear();
    if (json_.next() != Token::BeginArray) fail(where, "an array expected");
    for (Token t = json_.next(); t != Token::EndArray; t = json_.next()) {
        if (into.size() >= 0x7FFFFFFFu) fail(where, "more elements than a count can hold");
        into.push_back(readOne(t));
    }
}

// The opening brace was consumed by the caller. Fields whose keys are absent keep the value from
// the {} initializer, and a repeated key overwrites.
CollisionSphere JsonRecordReader::sphere() {
    CollisionSphere s{};
    for (Token t = json_.next(); t != Token::EndObject; t = json_.next()) {
        const std::string key(json_.text());
        if (key == "radius") s.radius = floatValue("sphere radius");
        else if (key == "center") s.center = vec3("sphere center");
        else if (key == "surface") s.surface = integer<std::uint32_t>(json_.next(), "sphere surface");
        else json_.skipValue(t);
    }
    return s;
}

CollisionBox JsonRecordReader::box() {
    CollisionBox b{};
    for (Token t = json_.next(); t != Token::EndObject; t = json_.next()) {
        const std::string key(json_.text());
        if (key == "minimum") b.minimum = vec3("box minimum");
        else if (key == "maximum") b.maximum = vec3("box maximum");
        else if (key == "surface") b.surface = integer<std::uint32_t>(json_.next(), "box surface");
        else json_.skipValue(t);
    }
    return b;
}

CollisionFace JsonRecordReader::face() {
    CollisionFace f{};
    for (Token t = json_.next(); t != Token::EndObject; t = json_.next()) {
        const std::string key(json_.text());
        if (key == "vertices") {
            if (json_.next() != Token::BeginArray) fail("face", "an array of three vertex numbers expected");
            f.vertex1 = integer<std::uint32_t>(json_.next(), "face corner");
            f.vertex2 = integer<std::uint32_t>(json_.next(), "face corner");
            f.vertex3 = integer<std::uint32_t>(json_.next(), "face corner");
            if (json_.next() != Token::EndArray) fail("face", "an array of three vertex numbers expected");
        } else if (key == "surface") {
            f.surface = integer<std::uint32_t>(json_.next(), "face surface");
        } else {
            json_.skipValue(t);
        }
    }
    return f;
}

// Converts before measuring, so the limit counts Windows-1252 bytes: twenty umlauts take 40 bytes
// in UTF-8 yet fit. The field is zeroed first, which pads short names and removes an earlier one;
// a name of exactly 20 bytes has no zero after it.
void JsonRecordReader::name(const std::string& utf8) {
    std::size_t lost = 0;
    std::string bytes = Utf8ToWindows1252(utf8, lost);
    auto& field = made_->record.header.name;
    field.fill('\0');
    if (lost != 0) {
        messages_.warning(file_, RecordProblem(*made_, json_.offset(), "name",
                                               std::to_string(lost) +
                                                   " characters Windows-1252 lacks are written as '?'"));
    }
    if (bytes.size() > kNameFieldSize) {
        messages_.warning(file_, RecordProblem(*made_, json_.offset(), "name",
                                               "cut to the 20 bytes of the name field"));
        bytes.resize(kNameFieldSize);
    }
    std::copy(bytes.begin(), bytes.end(), field.begin());
}

// Sets the field's raw bytes, two hex digits each, first byte first: 41 becomes 65.
void JsonRecordReader::nameField(std::string_view hex) {
    auto& field = made_->record.header.name;
    if (hex.size() != 2 * kNameFieldSize) fail("nameField", "40 hex digits expected");
    for (std::size_t i = 0; i < kNameFieldSize; ++i) {
        unsigned value = 0;
        const auto [at, error] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, value, 16);
        // from_chars stops at the first character that is no hex digit, so 4G yields 4 with one
        // digit used; the check on at refuses it.
        if (error != std::errc{} || at != hex.data() + 2 * i + 2) fail("nameField", "40 hex digits expected");
        field[i] = static_cast<char>(value);
    }
}

void JsonRecordReader::counts() {
    if (json_.next() != Token::BeginArray) fail("counts", "an array of four counts expected");
    // The four counts follow the order of kSectionsInFileOrder, while SectionNumber() picks the
    // slot each is stored in. A number is stored as given even if it differs from the elements
    // listed.
    for (const Section s : kSectionsInFileOrder) {
        const Token t = json_.next();
        // null: the count was never read, so the elements listed are all there is.
        const auto listed = static_cast<std::uint32_t>(made_->record.elementCount(s));
        made_->record.counts[SectionNumber(s)] = t == Token::Null ? listed : integer<std::uint32_t>(t, "counts");
    }
    if (json_.next() != Token::EndArray) fail("counts", "an array of four counts expected");
}

void JsonRecordReader::read(MadeRecord& made) {
    made_ = &made;
    made.inputOffset = json_.offset();
    CollisionRecord& r = made.record;
    bool haveCounts = false, haveNameField = false;
    // One bit per bound: radius 1, center 2, minimum 4, maximum 8.
    unsigned boundsGiven = 0;
    made.sizeGiven = false;
    for (Token t = json_.next(); t != Token::EndObject; t = json_.next()) {
        const std::string key(json_.text());
        if (key == "size") {
            r.header.size = integer<std::uint32_t>(json_.next(), "size");
            made.sizeGiven = true;
        } else if (key == "name") {
            if (json_.next() != Token::String) fail("name", "a string expected");
            // nameField is exact and wins in either order: coming first it makes this skip the
            // conversion, coming later it overwrites the field.
            if (!haveNameField) name(std::string(json_.text()));
        } else if (key == "nameField") {
            if (json_.next() != Token::String) fail("nameField", "a string expected");
            nameField(json_.text());
            haveNameField = true;
        } else if (key == "id") {
            if (json_.next() != Token::BeginArray) fail("id", "an array of four bytes expected");
            for (auto& b : r.header.id) b = integer<std::uint8_t>(json_.next(), "id");
            if (json_.next() != Token::EndArray) fail("id", "an array of four bytes expected");
        } else if (key == "radius") {
            r.header.radius = floatValue("radius");
            boundsGiven |= 1;
        } else if (key == "center") {
            r.header.center = vec3("center");
            boundsGiven |= 2;
        } else if (key == "minimum") {
            r.header.minimum = vec3("minimum");
            boundsGiven |= 4;
        } else if (key == "maximum") {
            r.header.maximum = vec3("maximum");
            boundsGiven |= 8;
        } else if (key == "spheres") {
            array(r.spheres, "spheres", [this](Token element) {
                if (element != Token::BeginObject) fail("spheres", "an object per sphere expected");
                return sphere();
            });
        } else if (key == "boxes") {
            array(r.boxes, "boxes", [this](Token element) {
                if (element != Token::BeginObject) fail("boxes", "an object per box expected");
                return box();
            });
        } else if (key == "vertices") {
            // The element's '[' is already consumed, so vec3(), which reads its own, cannot be
            // used here.
            array(r.vertices, "vertices", [this](Token element) {
                if (element != Token::BeginArray) fail("vertices", "an array of three floats per vertex expected");
                const CollisionVertex v{floatValue("vertex"), floatValue("vertex"), floatValue("vertex")};
                if (json_.next() != Token::EndArray) fail("vertices", "an array of three floats per vertex expected");
                return v;
            });
        } else if (key == "faces") {
            array(r.faces, "faces", [this](Token element) {
                if (element != Token::BeginObject) fail("faces", "an object per face expected");
                return face();
            });
        } else if (key == "unknownValue") {
            const Token v = json_.next();
            r.unknownValue = v == Token::Null ? 0 : integer<std::int32_t>(v, "unknownValue");
        } else if (key == "counts") {
            counts();
            haveCounts = true;
        } else if (key == "truncated") {
            const Token v = json_.next();
            if (v != Token::True && v != Token::False) fail("truncated", "true or false expected");
            made.truncated = v == Token::True;
        } else {
            json_.skipValue(t);
        }
    }
    // Done after the loop, when all lists have been read, since they can come in any order.
    if (!haveCounts) r.countElements();
    // Only all four together count: 1 + 2 + 4 + 8 = 15, whereas radius and center alone give 3.
    made.boundsGiven = boundsGiven == 15;
}

}  // namespace

void ReadJsonRecords(ByteInput& in, std::string_view file, RecordTarget& target, MakeMessages& messages) {
    JsonPull json(in);
    MadeRecord made;
    made.index = 0;
    const auto syntax = [&](const JsonError& error) {
        made.index = 0;
        return MakeFailure(file, RecordProblem(made, error.offset(), "JSON", error.what()));
    };
    try {
        bool sawObjects = false;
        if (json.next() != Token::BeginObject) throw JsonError(json.offset(), "a JSON object expected");
        for (Token t = json.next(); t != Token::EndObject; t = json.next()) {
            if (json.text() != "objects") {
                json.skipValue(t);
                continue;
            }
            sawObjects = true;
            if (json.next() != Token::BeginArray) throw JsonError(json.offset(), "\"objects\" is not an array");
            std::int32_t index = 0;
            for (Token e = json.next(); e != Token::EndArray; e = json.next()) {
                if (e != Token::BeginObject) throw JsonError(json.offset(), "an object per record expected");
                // A fresh record, so nothing from the previous one shows through where keys are
                // absent.
                made = MadeRecord{};
                made.index = ++index;
                JsonRecordReader(json, file, messages).read(made);
                target.record(file, made);
            }
        }
        // Reads past the closing brace, so anything but blanks after it is an error. The missing
        // list is reported only after that, once the document has proved well-formed.
        json.expect(Token::End, "the end of the document");
        if (!sawObjects) throw JsonError(0, "no \"objects\" array");
    } catch (const JsonError& error) {
        throw syntax(error);
    }
}

}  // namespace brantel
