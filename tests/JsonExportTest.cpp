/*
 * Runs collision files built in memory through ExportJson and checks the JSON that comes out.
 * Export returns the raw text together with the exporter's own verdict; Parse reads that text back
 * with JsonReader for tests that look at single values. JsonValue keeps a number as its text, so
 * Integer can check the written form as well as the value, and Bits can compare floats down to the
 * last bit. ExpectRecord compares a whole parsed object with the RecordSpec it was encoded from.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "export/JsonExport.h"
#include "support/SyntheticCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/ExportRun.h"
#include "support/JsonReader.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::JsonReader;
using testing::JsonValue;
using testing::RecordSpec;

struct Exported {
    std::string text;
    ExportEnd end;
};

Exported Export(const std::string& bytes, ExportSections sections = {}) {
    // RunExport hands back just the text, so the lambda stores the ExportEnd through its reference
    // to result. The name is fixed as in.col so that expected texts do not depend on the string
    // the callback gets.
    Exported result;
    result.text = testing::RunExport(bytes, [&](const std::string&, FileReader& file, BufferedOutput& out) {
        result.end = ExportJson(file, "in.col", out, sections);
    });
    return result;
}

JsonValue Parse(const std::string& bytes, ExportSections sections = {}) {
    return JsonReader::Parse(Export(bytes, sections).text);
}

// The bits a JSON float value stands for ("NaN" as the quiet NaN, any other
// NaN as "NaN(0x" and its eight hex digits ")").
std::uint32_t Bits(const JsonValue& v) {
    if (v.kind == JsonValue::Kind::String) {
        if (v.text == "Infinity") return 0x7F800000u;
        if (v.text == "-Infinity") return 0xFF800000u;
        if (v.text == "NaN") return 0x7FC00000u;
        // The prefix has 6 characters, the digits 8 and the bracket 1, which makes 15; substr(6,
        // 8) takes the digits. NaN(0x7f800001) gives 0x7F800001.
        if (v.text.size() == 15 && v.text.rfind("NaN(0x", 0) == 0 && v.text.back() == ')') {
            return static_cast<std::uint32_t>(std::stoul(v.text.substr(6, 8), nullptr, 16));
        }
        throw std::runtime_error("not a float: " + v.text);
    }
    if (v.kind != JsonValue::Kind::Number) throw std::runtime_error("not a number");
    // Parsed straight to float: going through double would round twice and could miss the exact
    // bits. Comparing bits also tells 0 from -0 and lets equal NaNs match, which comparing floats
    // does not.
    return std::bit_cast<std::uint32_t>(std::strtof(v.text.c_str(), nullptr));
}

// Every float comes back bit for bit, NaN payloads included.
std::uint32_t Expected(float value) { return std::bit_cast<std::uint32_t>(value); }

std::int64_t Integer(const JsonValue& v) {
    EXPECT_EQ(v.kind, JsonValue::Kind::Number);
    // stoll stops at the first character that is no digit and would read 5.5 as 5, so a point or
    // exponent has to be ruled out first.
    EXPECT_EQ(v.text.find_first_of(".eE"), std::string::npos) << v.text;
    return std::stoll(v.text);
}

// The worked example, byte for byte.
TEST(JsonExport, BarrierDocument) {
    // The file has 192 bytes but the record's size reads 184, since that field leaves out 8 bytes
    // of the record. The index counts from 1, the offset from 0.
    const Exported e = Export(encodeRecords({barrierRecord()}));
    EXPECT_TRUE(e.end.complete);
    EXPECT_EQ(
        e.text,
        "{\"file\": \"in.col\", \"size\": 192,\n"
        " \"objects\": [\n"
        "  {\"index\": 1, \"offset\": 0, \"size\": 184, \"name\": \"barrier\", \"id\": [42, 1, 0, 0], "
        "\"radius\": 5.5, \"center\": [0, 0, 1.25], \"minimum\": [-4, -1, 0], \"maximum\": [4, 1, 2.5], "
        "\"spheres\": [\n"
        "   {\"radius\": 1, \"center\": [2, 0, 1], \"surface\": 3}], \"unknownValue\": 0, \"boxes\": [\n"
        "   {\"minimum\": [-4, -1, 0], \"maximum\": [4, 1, 2.5], \"surface\": 3}], \"vertices\": [\n"
        "   [0, 0, 0],\n"
        "   [1, 0, 0],\n"
        "   [0, 1, 0]], \"faces\": [\n"
        "   {\"vertices\": [0, 1, 2], \"surface\": 12}], \"truncated\": false}\n"
        " ],\n"
        " \"outcome\": \"complete\", \"message\": null}\n");
}

TEST(JsonExport, EmptyFile) {
    const JsonValue doc = Parse("");
    EXPECT_EQ(Integer(doc.at("size")), 0);
    EXPECT_TRUE(doc.at("objects").items.empty());
    EXPECT_EQ(doc.at("outcome").text, "complete");
    EXPECT_EQ(doc.at("message").kind, JsonValue::Kind::Null);
}

TEST(JsonExport, NamesBecomeUtf8Strings) {
    // Bytes from 0x80 up are read as Windows-1252: 0x80 becomes the euro sign U+20AC, while 0x81,
    // which has no character there, keeps its number as U+0081. A NUL ends the name, but a name
    // that fills all 20 bytes has none and must still come out whole.
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"caf\xE9 \x80\x81", "caf\u00E9 \u20AC\u0081"},
        {"say \"hi\"\\", "say \"hi\"\\"},
        {"a\r\nb\tc\x01", "a\r\nb\tc\x01"},
        {std::string("ab\0cd", 5), "ab"},
        {"twenty_bytes_long_xy", "twenty_bytes_long_xy"},
        {"", ""},
    };
    for (const auto& c : cases) {
        RecordSpec r = barrierRecord();
        r.name = c.bytes;
        const JsonValue doc = Parse(encodeRecords({r}));
        EXPECT_EQ(doc.at("objects").items.at(0).at("name").text, c.utf8);
    }
}

// Non-finite values are strings; a signalling NaN does not end the walk.
TEST(JsonExport, NonFiniteFloatsAndTheWalkGoesOn) {
    RecordSpec r = barrierRecord();
    // All exponent bits set with the top fraction bit clear makes a signalling NaN; quieting it on
    // the way would give 7fc00001 in the text.
    r.radius = std::bit_cast<float>(0x7F800001u);  // signalling
    r.center.x = -std::numeric_limits<float>::infinity();
    r.vertices[2].z = std::numeric_limits<float>::infinity();
    // A quiet NaN with the sign bit set. Only 0x7FC00000 may be written as plain NaN, so this one
    // needs its digits or the sign is lost.
    r.spheres[0].radius = std::bit_cast<float>(0xFFC00000u);
    RecordSpec second = barrierRecord();
    second.name = "after";
    const JsonValue doc = Parse(encodeRecords({r, second}));
    const JsonValue& first = doc.at("objects").items.at(0);
    EXPECT_EQ(first.at("radius").text, "NaN(0x7f800001)");
    EXPECT_EQ(first.at("center").items.at(0).text, "-Infinity");
    EXPECT_EQ(first.at("vertices").items.at(2).items.at(2).text, "Infinity");
    EXPECT_EQ(first.at("spheres").items.at(0).at("radius").text, "NaN(0xffc00000)");
    EXPECT_EQ(doc.at("objects").items.at(1).at("name").text, "after");
    EXPECT_EQ(doc.at("outcome").text, "complete");
}

struct StopCase {
    const char* what;
    std::string bytes;
    std::size_t objects;
    bool lastTruncated;
    std::string message;
};

TEST(JsonExport, WhatStopsTheList) {
    const std::string barrier = encodeRecords({barrierRecord()});
    RecordSpec badTag = barrierRecord();
    badTag.tag = "coll";
    // The whole record has 192 bytes. Cutting at 188 takes the last 4 off its only face; 74 and 98
    // fall in the middle of a field. In the last two cases the first record is whole, so the
    // trouble is reported at offset 192 and adds no object.
    const StopCase cases[] = {
        {"last face cut short", barrier.substr(0, 188), 1, true,
         "The file ends inside record 1 at offset 0: 1 of 1 faces are missing"},
        {"file ends inside the sphere count", barrier.substr(0, 74), 1, true,
         "Stream read error: the file ends inside the sphere count of record 1 at offset 0"},
        {"file ends inside unknownValue", barrier.substr(0, 98), 1, true,
         "Stream read error: the file ends inside the unknownValue of record 1 at offset 0"},
        {"short header", barrier + std::string(10, 'x'), 1, false,
         "Error while reading collision data: 10 bytes at offset 192 are too few for a record header"},
        {"bad tag", barrier + encodeRecords({badTag}), 1, false,
         "No collision data found at offset 192: the bytes there do not begin with COLL"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Exported e = Export(c.bytes);
        EXPECT_FALSE(e.end.complete);
        const JsonValue doc = JsonReader::Parse(e.text);
        ASSERT_EQ(doc.at("objects").items.size(), c.objects);
        const JsonValue& last = doc.at("objects").items.back();
        EXPECT_EQ(last.at("truncated").boolean, c.lastTruncated);
        EXPECT_EQ(doc.at("outcome").text, "stopped");
        EXPECT_EQ(doc.at("message").text, c.message);
        // Every shown section has its array, empty where the file ended first.
        for (const char* key : {"spheres", "boxes", "vertices", "faces"})
            EXPECT_NE(last.find(key), nullptr) << key;
    }
    // The file ends before unknownValue is reached, so it is null; 0 would pass for a value read
    // from the file.
    const JsonValue cut = Parse(barrier.substr(0, 74));
    EXPECT_EQ(cut.at("objects").items.at(0).at("unknownValue").kind, JsonValue::Kind::Null);
    const JsonValue faces = Parse(barrier.substr(0, 188));
    EXPECT_EQ(faces.at("objects").items.at(0).at("vertices").items.size(), 3u);
    EXPECT_TRUE(faces.at("objects").items.at(0).at("faces").items.empty());
}

// A count of 2^31 or more runs no element, and the next field follows the
// count directly, as in the report.
TEST(JsonExport, HugeCountGivesNoElements) {
    RecordSpec r = barrierRecord();
    r.spheres.clear();
    // The count is written as given, apart from the now empty list. Read as a signed 32-bit number
    // it is negative, so a loop up to it runs zero times.
    r.sphereCount = 0x80000000u;
    const JsonValue doc = Parse(encodeRecords({r, barrierRecord()}));
    ASSERT_EQ(doc.at("objects").items.size(), 2u);
    EXPECT_TRUE(doc.at("objects").items[0].at("spheres").items.empty());
    EXPECT_EQ(doc.at("objects").items[0].at("boxes").items.size(), 1u);
    // One sphere less, 20 bytes of radius, centre and surface, puts the second record at 192 - 20
    // = 172.
    EXPECT_EQ(Integer(doc.at("objects").items[1].at("offset")), 172);
    EXPECT_EQ(doc.at("outcome").text, "complete");
}

TEST(JsonExport, HiddenSectionsAreLeftOutAndSkipped) {
    const std::string bytes = encodeRecords({barrierRecord(), barrierRecord()});
    // Three flags cover four arrays: the one set shows the boxes, the two cleared take out
    // spheres, vertices and faces.
    const JsonValue doc = Parse(bytes, {false, true, false});
    ASSERT_EQ(doc.at("objects").items.size(), 2u);
    for (const JsonValue& object : doc.at("objects").items) {
        EXPECT_EQ(object.find("spheres"), nullptr);
        EXPECT_EQ(object.find("vertices"), nullptr);
        EXPECT_EQ(object.find("faces"), nullptr);
        EXPECT_EQ(object.at("boxes").items.size(), 1u);
        EXPECT_EQ(Integer(object.at("unknownValue")), 0);
    }
    // Hidden arrays still have to be stepped over by their size, or the second record would not be
    // found at 192.
    EXPECT_EQ(Integer(doc.at("objects").items[1].at("offset")), 192);
}

void ExpectVec3(const JsonValue& v, const testing::Vec3& expected) {
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(Bits(v.items[0]), Expected(expected.x));
    EXPECT_EQ(Bits(v.items[1]), Expected(expected.y));
    EXPECT_EQ(Bits(v.items[2]), Expected(expected.z));
}

void ExpectRecord(const JsonValue& o, const RecordSpec& r, std::int64_t index, std::uint64_t offset) {
    EXPECT_EQ(Integer(o.at("index")), index);
    EXPECT_EQ(Integer(o.at("offset")), static_cast<std::int64_t>(offset));
    EXPECT_EQ(Integer(o.at("size")), static_cast<std::int64_t>(testing::recordLength(r) - 8));
    // Compares the record's bytes with the UTF-8 in the JSON, so it holds only for ASCII names
    // without a NUL.
    EXPECT_EQ(o.at("name").text, r.name.substr(0, 20));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Integer(o.at("id").items.at(i)), r.id[i]);
    EXPECT_EQ(Bits(o.at("radius")), Expected(r.radius));
    ExpectVec3(o.at("center"), r.center);
    ExpectVec3(o.at("minimum"), r.minimum);
    ExpectVec3(o.at("maximum"), r.maximum);
    EXPECT_EQ(Integer(o.at("unknownValue")), r.unknownValue);
    ASSERT_EQ(o.at("spheres").items.size(), r.spheres.size());
    for (std::size_t i = 0; i < r.spheres.size(); ++i) {
        const JsonValue& s = o.at("spheres").items[i];
        EXPECT_EQ(Bits(s.at("radius")), Expected(r.spheres[i].radius));
        ExpectVec3(s.at("center"), r.spheres[i].center);
        EXPECT_EQ(Integer(s.at("surface")), r.spheres[i].surface);
    }
    ASSERT_EQ(o.at("boxes").items.size(), r.boxes.size());
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
        const JsonValue& b = o.at("boxes").items[i];
        ExpectVec3(b.at("minimum"), r.boxes[i].minimum);
        ExpectVec3(b.at("maximum"), r.boxes[i].maximum);
        EXPECT_EQ(Integer(b.at("surface")), r.boxes[i].surface);
    }
    ASSERT_EQ(o.at("vertices").items.size(), r.vertices.size());
    for (std::size_t i = 0; i < r.vertices.size(); ++i) ExpectVec3(o.at("vertices").items[i], r.vertices[i]);
    ASSERT_EQ(o.at("faces").items.size(), r.faces.size());
    for (std::size_t i = 0; i < r.faces.size(); ++i) {
        const JsonValue& f = o.at("faces").items[i];
        EXPECT_EQ(Integer(f.at("vertices").items.at(0)), r.faces[i].a);
        EXPECT_EQ(Integer(f.at("vertices").items.at(1)), r.faces[i].b);
        EXPECT_EQ(Integer(f.at("vertices").items.at(2)), r.faces[i].c);
        EXPECT_EQ(Integer(f.at("surface")), r.faces[i].surface);
    }
    EXPECT_FALSE(o.at("truncated").boolean);
}

// Float bit patterns the generated files lack, put into some records.
void Season(RecordSpec& r, std::size_t k) {
    static constexpr std::uint32_t kPatterns[] = {
        0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x00800000u, 0x3DCCCCCDu,
        0x4B7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x4CBEBC20u};
    const auto pattern = [&](std::size_t i) {
        // The index wraps round the 14 patterns: k = 12 and i = 2 give 14 % 14 = 0, the first one.
        // The caller's k goes up by 3, which shares no factor with 14, so over 14 calls the start
        // passes through each pattern once.
        return std::bit_cast<float>(kPatterns[(k + i) % std::size(kPatterns)]);
    };
    if (!r.vertices.empty()) {
        r.vertices[0].x = pattern(0);
        // With a single vertex this is the same one as above, but another coordinate, so neither
        // pattern overwrites the other.
        r.vertices.back().z = pattern(1);
    }
    r.radius = pattern(2);
    if (!r.spheres.empty()) r.spheres[0].center.y = pattern(3);
    if (!r.boxes.empty()) r.boxes[0].maximum.x = pattern(4);
    r.unknownValue = static_cast<std::int32_t>(k) - 3;
    if (!r.faces.empty()) r.faces[0].surface = 0xFFFFFFFFu;
    r.id[3] = 0xFF;
}

// Generated files through JSON and back: every value equals what was written,
// floats bit for bit.
TEST(JsonExport, RoundTripOfGeneratedFiles) {
    for (const std::uint64_t seed : {1u, 7u}) {
        bench::SyntheticRecords generator(seed);
        std::vector<RecordSpec> records;
        std::size_t bytes = 0;
        while (bytes < 3'000'000) {
            records.push_back(generator.next(400'000));
            // The size after push_back serves as k, so every third record is seasoned, with k = 3,
            // 6, 9 and so on. Season changes values but no list lengths, so the record keeps its
            // length.
            if (records.size() % 3 == 0) Season(records.back(), records.size());
            bytes += testing::recordLength(records.back());
        }
        const JsonValue doc = Parse(encodeRecords(records));
        const auto& objects = doc.at("objects").items;
        ASSERT_EQ(objects.size(), records.size());
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectRecord(objects[i], records[i], static_cast<std::int64_t>(i + 1), offset);
            // Stops at the first bad record, so that one slip does not bury its cause under
            // failures from those after it. The leading :: is needed because testing here also
            // names brantel::testing.
            if (::testing::Test::HasFailure()) return;
            offset += testing::recordLength(records[i]);
        }
        EXPECT_EQ(doc.at("outcome").text, "complete");
    }
}

}  // namespace
}  // namespace brantel
