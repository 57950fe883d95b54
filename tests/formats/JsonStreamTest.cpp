/*
 * Checks that JSON sent to a sink piece by piece is, byte for byte, the text a dump of the same
 * document built in memory gives. Layouts supplies the samples; Whole builds the expected document
 * from one, and Streamed sends the same content through a JsonStream: leading fields, then the
 * list and its items, then the trailing fields. A stream is closed by end or, when a run is cut
 * short, by its destructor. The last two tests cover a sink that throws and calls made after the
 * end.
 */
#include "JsonStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velqor::formats {
namespace {

// A document of fields with one list among them, as a command writes it.
struct Layout {
    const char* name;
    Json before; // fields before the list, in order
    // Null when the document has no list; items is then ignored.
    const char* listKey;
    std::vector<Json> items;
    Json after; // fields after it
};

Json Whole(const Layout& layout) {
    // A layout whose before was never set holds null, which counts here as no fields.
    Json fields = layout.before.is_null() ? Json::object() : layout.before;
    Json list = Json::array();
    for (const Json& item : layout.items)
        list.push_back(item);
    if (layout.listKey)
        fields[layout.listKey] = list;
    // The trailing fields go in after the list, because the dump is compared as text and the order
    // of the keys shows in it.
    for (const auto& [key, value] : layout.after.items())
        fields[key] = value;
    return Document(fields);
}

// Writes the first itemsWritten items. With end false the trailing fields are left out too, as in
// a run that stops in the middle of its list.
std::string Streamed(const Layout& layout, size_t itemsWritten, bool end) {
    std::string text;
    {
        // The destructor may still write to text, so text is declared outside the block and
        // returned only after the stream is gone.
        JsonStream stream([&](std::string_view part) { text.append(part); });
        for (const auto& [key, value] : layout.before.items())
            stream.field(key, value);
        if (layout.listKey) {
            stream.beginList(layout.listKey);
            for (size_t i = 0; i < itemsWritten; ++i)
                stream.item(layout.items[i]);
        }
        // Cut off otherwise: the stream closes itself on the way out.
        if (end) {
            for (const auto& [key, value] : layout.after.items())
                stream.field(key, value);
            stream.end();
        }
    }
    return text;
}

// The samples vary what stands around the list, since that decides commas, brackets and line
// breaks: no list, an empty one, a single item, fields after it, none before it. The nested module
// checks the indentation and escapes inside an item.
std::vector<Layout> Layouts() {
    const Json module = Json::parse(R"({"ip": "192.168.0.101", "mac": "02-00-00-00-00-01",
        "name": "two\nlines \"quoted\"", "firmware": 3, "adapters": ["lo", "eth0"],
        "empty": [], "none": {}, "nested": {"values": [1, 2, {"deep": [true, null]}]},
        "ms": 3.25})");
    return {
        {"no list", Json{{"answering", 0}}, nullptr, {}, Json::object()},
        {"an empty list", Json{{"rounds", 2}, {"dropped", 0}}, "modules", {}, Json::object()},
        {"one item", Json{{"rounds", 2}}, "modules", {module}, Json::object()},
        {"items then a summary",
         Json{{"dryRun", false}},
         "modules",
         {module, Json{{"mac", "02-00-00-00-00-02"}, {"ok", true}}, Json::object(), Json::array()},
         Json{{"summary", {{"modules", 4}, {"ok", 3}, {"failed", 1}}}}},
        {"the list first", Json::object(), "modules", {1, "two", nullptr}, Json{{"x", "y"}}},
        // Bytes that are not UTF-8 (an interface's name) are replaced, as DumpJson does.
        {"not UTF-8",
         Json{{"host", std::string("h\xff")}},
         "modules",
         {Json{{"name", std::string("\xc3(")}}},
         Json::object()},
    };
}

TEST(JsonStream, writesTheTextTheWholeDocumentsDumpGives) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        const Json whole = Whole(layout);
        const std::string streamed = Streamed(layout, layout.items.size(), true);
        // The stream ends its document with a newline that DumpJson does not add.
        EXPECT_EQ(streamed, DumpJson(whole, 2) + "\n");
        EXPECT_EQ(ParseJson(streamed, "streamed"), ParseJson(DumpJson(whole), "whole"));
    }
}

TEST(JsonStream, aRunCutShortStillLeavesOneValidDocumentWithTheItemsWritten) {
    for (const Layout& layout : Layouts()) {
        if (!layout.listKey)
            continue;
        // Runs from no item up to the full list, so four items give five runs; even the full list
        // is cut short, as end is not called.
        for (size_t written = 0; written <= layout.items.size(); ++written) {
            SCOPED_TRACE(std::string(layout.name) + ", items written: " + std::to_string(written));
            // The expected document holds just the items written and no trailing fields, so a
            // summary that was never reached must not appear.
            Layout cut = layout;
            cut.items.resize(written);
            cut.after = Json::object();
            EXPECT_EQ(Streamed(layout, written, false), DumpJson(Whole(cut), 2) + "\n");
        }
    }
}

TEST(JsonStream, writesNothingMoreOnceTheSinkFailed) {
    std::string text;
    int calls = 0;
    {
        JsonStream stream([&](std::string_view part) {
            // The first two calls carry the text up to the list's opening bracket. The third comes
            // from item and throws before it appends anything.
            if (++calls == 3)
                throw std::runtime_error("disk full");
            text.append(part);
        });
        stream.field("rounds", 1);
        stream.beginList("modules");
        EXPECT_THROW(stream.item(Json{{"mac", "m"}}), std::runtime_error);
        // The failure has to reach the caller and also end the stream, so the item and end calls
        // below do nothing.
        EXPECT_TRUE(stream.ended());
        stream.item(Json{{"mac", "n"}});
        stream.end();
    }
    // Still 3 after item, end and the destructor: none of them went back to the failed sink. The
    // text therefore stays open at the bracket.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(text, "{\n  \"format\": 1,\n  \"rounds\": 1,\n  \"modules\": [");
}

TEST(JsonStream, aFormatFieldIsWrittenOnceAndAnEmptyStreamIsTheBareDocument) {
    std::string text;
    {
        JsonStream stream([&](std::string_view part) { text.append(part); });
        // The stream writes the format field itself, so this 7 is dropped and the document keeps
        // the value that Document gives.
        stream.field("format", 7);
        stream.end();
        // A second end and a field after it add nothing, so the text still equals the bare
        // document.
        stream.end();
        stream.field("late", 1);
    }
    EXPECT_EQ(text, DumpJson(Document(Json::object()), 2) + "\n");
}

} // namespace
} // namespace velqor::formats
