/*
 * Checks the JSON parser in four areas: whether a number keeps being marked as written in integer
 * form, refusal of malformed text with a non-empty error message, refusal of very deep nesting,
 * and reading of object members, string escapes and repeated names. parse returns an empty
 * optional on every failure.
 */
#include "core/http/json_value.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// One input text, the type it must parse to, and what integer() must return. That is nullopt
// whenever the value is not an Integer.
struct ScalarCase {
    const char* text;
    JsonValue::Type type;
    std::optional<qint64> integer;
};

TEST(JsonValue, KeepsWhetherANumberWasWrittenAsAnInteger)
{
    // 9223372036854775807 is the largest qint64 and stays an Integer, while one more no longer
    // fits and becomes a plain Number. "4.0" and exponent forms are Numbers even though their
    // values are whole.
    const ScalarCase cases[] = {
        {"4", JsonValue::Type::Integer, 4},
        {"-12", JsonValue::Type::Integer, -12},
        {" 0 ", JsonValue::Type::Integer, 0},
        {"9223372036854775807", JsonValue::Type::Integer, 9223372036854775807LL},
        {"4.0", JsonValue::Type::Number, std::nullopt},
        {"4e0", JsonValue::Type::Number, std::nullopt},
        {"4E+2", JsonValue::Type::Number, std::nullopt},
        {"9223372036854775808", JsonValue::Type::Number, std::nullopt},  // too large to be used as one
        {"\"4\"", JsonValue::Type::String, std::nullopt},
        {"true", JsonValue::Type::Bool, std::nullopt},
        {"null", JsonValue::Type::Null, std::nullopt},
        {"[4]", JsonValue::Type::Array, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = JsonValue::parse(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->type(), c.type);
        EXPECT_EQ(value->integer(), c.integer);
    }
}

TEST(JsonValue, RefusesWhatIsNotJson)
{
    // Each text breaks one rule. Examples are trailing commas, missing separators, unquoted names,
    // leading zeros, incomplete numbers, wrong-case literals, bad escapes, a raw tab inside a
    // string and content after the value.
    const char* cases[] = {
        "", "   ", "{", "{\"a\":1,}", "[1,]", "[1 2]", "{\"a\" 1}", "{a:1}", "01", "1.", ".5", "-", "1e", "+1",
        "True", "nul", "'x'", "\"unterminated", "\"tab\there\"", "\"\\x\"", "\"\\u12G4\"", "{} {}", "[1]]", "NaN",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(JsonValue::parse(text, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(JsonValue, RefusesNestingDeepEnoughToExhaustTheStack)
{
    // 100000 levels must fail while 100 levels must still parse, so any depth limit lies between
    // the two.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(JsonValue::parse(deep).has_value());
    const QByteArray fine = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_TRUE(JsonValue::parse(fine).has_value());
}

TEST(JsonValue, ReadsObjectMembersAndStrings)
{
    const auto value = JsonValue::parse(
        R"( { "a" : {"b": "x\"\\\/\n\u00e9\ud83d\ude00y"}, "dup": 1, "dup": 2, "t": true, "f": false, "é": [ ] } )");
    ASSERT_TRUE(value.has_value());
    ASSERT_TRUE(value->isObject());
    const JsonValue* a = value->member("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->member("b")->string(), QString::fromUtf8("x\"\\/\n\u00e9\U0001F600y"));
    EXPECT_EQ(value->member("dup")->integer(), 2);  // the last of repeated names wins
    EXPECT_TRUE(value->member("t")->isTrue());
    EXPECT_FALSE(value->member("f")->isTrue());
    // The name is written as UTF-8 in the input and must match the same text given as a QString.
    EXPECT_NE(value->member(QString::fromUtf8("é")), nullptr);
    EXPECT_EQ(value->member("A"), nullptr);  // names match exactly
    EXPECT_EQ(a->member("b")->member("x"), nullptr);  // a string has no members
}

} // namespace
