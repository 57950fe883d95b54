// Reading and writing the shared JSON documents: what a reader refuses, and
// the layout every document is written in.

#include "JsonDocument.h"
#include "FormatError.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor::formats {
namespace {

// Checks the layer that the JSON file formats share: parsing with a depth limit, the format
// number, unknown keys and the written layout. The reading helpers report trouble by throwing
// FormatError, so each refusal test calls one inside a try block, records a failure if it returns,
// and compares the message. Most comparisons look for a part of the message, which leaves the
// parser free to add detail.
TEST(JsonDocument, TextThatIsNoDocumentIsRefusedNamingItsSource) {
    // One level too many beside exactly the limit. The closing brackets are counted as literals,
    // so both texts balance only while MAX_JSON_DEPTH is 32; changing the limit means changing 33
    // and 32 here.
    const std::string deep = std::string(MAX_JSON_DEPTH + 1, '[') + std::string(33, ']');
    const std::string deepest = std::string(MAX_JSON_DEPTH, '[') + std::string(32, ']');
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"{\"staticIp\": ", "'f.json' is not valid JSON"},
        {"", "'f.json' is not valid JSON"},
        {R"({"tempUpper": 1e400})", "'f.json': number overflow"},
        {deep, "'f.json' nests objects and lists deeper than 32 levels"},
        // Brackets inside a text are no nesting.
        {"[\"" + deep + "\", " + deep + "]", "deeper than 32 levels"},
    };
    for (const auto& c : cases) {
        try {
            (void)ParseJson(c.text, "'f.json'");
            ADD_FAILURE() << "accepted " << c.text.substr(0, 40);
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW((void)ParseJson(deepest, "x"));
    EXPECT_NO_THROW((void)ParseJson("{\"a\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", "x"));
}

TEST(JsonDocument, FormatIsCheckedWhenGivenAndRefusedWhenNewer) {
    for (const char* text : {R"({})", R"({"format": 1})"})
        EXPECT_NO_THROW(CheckFormat(Json::parse(text), "")) << text;
    // A number above 1 is reported as newer, while 0 is out of range. 1.0 is refused although it
    // equals 1, because it is parsed as a floating-point value and not as a whole number.
    const struct {
        const char* text;
        const char* said;
    } refused[] = {
        {R"({"format": 2})", "net.format: 2 is newer than the format 1"},
        {R"({"format": 0})", "net.format: expected a whole number from 1 to 1"},
        {R"({"format": 1.0})", "net.format: expected a whole number"},
        {R"({"format": "1"})", "net.format: expected a whole number"},
    };
    for (const auto& c : refused) {
        try {
            CheckFormat(Json::parse(c.text), "net");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
}

TEST(JsonDocument, UnknownKeysAreNamedWithTheirPlaceAndLikelyMeaning) {
    const Json object = Json::parse(R"({"gateway": "x", "gatway": "y"})");
    try {
        // The place is put before the key with a dot. The second call passes an empty place, and
        // its message starts with the bare key.
        RequireKnownKeys(object, {"gateway", "staticIp"}, "modules[3].net");
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "modules[3].net.gatway: unknown key (did you mean 'gateway'?)");
    }
    try {
        RequireKnownKeys(Json::parse(R"({"zzzzzz": 1})"), {"gateway"}, "");
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "zzzzzz: unknown key"); // nothing close enough to suggest
    }
}

TEST(JsonDocument, DocumentsStartWithTheirFormatAndKeepTheOrderOfTheirFields) {
    Json fields;
    // The fields are set as mac, format, b, a. Document moves format to the front and writes 1
    // over the 7, while b stays ahead of a: insertion order and not alphabetical order.
    fields["mac"] = "02-00-00-00-00-01";
    fields["format"] = 7; // a document's own number is always the one written
    fields["b"] = 1;
    fields["a"] = 2;
    EXPECT_EQ(DumpJson(Document(fields)), R"({"format":1,"mac":"02-00-00-00-00-01","b":1,"a":2})");
    // Bytes that are not UTF-8 are replaced, not an abort.
    EXPECT_EQ(DumpJson(Json(std::string("a\xff"))), "\"a\xef\xbf\xbd\"");
}

} // namespace
} // namespace velqor::formats
