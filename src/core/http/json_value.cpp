/*
 * Parses JSON bytes into a JsonValue tree by recursive descent. JsonParser walks the text with a
 * single position, and each parse function consumes exactly its own value. A syntax error is
 * thrown as SyntaxError, which JsonValue::parse turns into no value plus a message with the
 * offset. Objects keep names and values in two parallel vectors in document order, and arrays use
 * the value vector alone. Integral numbers that fit 64 bits become Integer; other numbers are only
 * typed Number.
 */
#include "core/http/json_value.h"

#include <QStringBuilder>
#include <stdexcept>

namespace quirrel {

namespace {
// Deeper nesting is refused so that a hostile document cannot exhaust the stack.
constexpr int maxDepth = 256;

struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

class JsonParser {
public:
    explicit JsonParser(QByteArrayView text) : m_text(text) {}

    JsonValue document()
    {
        JsonValue value = parseValue(0);
        skipSpace();
        // Only whitespace may follow the top value, so "1 2" or "{} x" fails.
        if (m_pos != m_text.size())
            fail("unexpected text after the value");
        return value;
    }

    qsizetype position() const { return m_pos; }

private:
    [[noreturn]] void fail(const char* what) { throw SyntaxError(what); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The end of text reads as '\0', which matches no value start or delimiter, so it falls into
    // the same failures as a bad character.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    char next()
    {
        if (atEnd())
            fail("unexpected end of text");
        return m_text[m_pos++];
    }
    void expect(char c)
    {
        if (next() != c)
            fail("unexpected character");
    }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    JsonValue parseValue(int depth)
    {
        // depth rises by one for each enclosing object or array, so at most 257 levels of nesting
        // parse.
        if (depth > maxDepth)
            fail("nested too deeply");
        skipSpace();
        JsonValue value;
        switch (peek()) {
        case '{':
            parseObject(value, depth);
            break;
        case '[':
            parseArray(value, depth);
            break;
        case '"':
            value.m_type = JsonValue::Type::String;
            value.m_string = parseString();
            break;
        case 't':
            parseLiteral("true");
            value.m_type = JsonValue::Type::Bool;
            value.m_bool = true;
            break;
        case 'f':
            parseLiteral("false");
            value.m_type = JsonValue::Type::Bool;
            break;
        case 'n':
            parseLiteral("null");
            break;
        default:
            parseNumber(value);
        }
        return value;
    }

    void parseLiteral(QByteArrayView word)
    {
        // Only a prefix is matched, so "trueX" passes here and then fails wherever the next
        // character is checked.
        if (m_text.sliced(m_pos).startsWith(word))
            m_pos += word.size();
        else
            fail("invalid literal");
    }

    void parseObject(JsonValue& value, int depth)
    {
        value.m_type = JsonValue::Type::Object;
        expect('{');
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                fail("expected a member name");
            value.m_names.push_back(parseString());
            skipSpace();
            expect(':');
            value.m_items.push_back(parseValue(depth + 1));
            skipSpace();
            // next consumes the separator. Anything but the closing brace is put back so that
            // expect reports it. A trailing comma, as in {"a":1,}, then fails at the member-name
            // check.
            if (next() == '}')
                return;
            --m_pos;
            expect(',');
        }
    }

    void parseArray(JsonValue& value, int depth)
    {
        value.m_type = JsonValue::Type::Array;
        expect('[');
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return;
        }
        for (;;) {
            value.m_items.push_back(parseValue(depth + 1));
            skipSpace();
            // A trailing comma, as in [1,], fails because parseValue sees ']' and parseNumber
            // refuses it.
            if (next() == ']')
                return;
            --m_pos;
            expect(',');
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipDigits()
    {
        if (!isDigit(peek()))
            fail("invalid number");
        while (isDigit(peek()))
            ++m_pos;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    void parseNumber(JsonValue& value)
    {
        const qsizetype start = m_pos;
        if (peek() == '-')
            ++m_pos;
        // A leading zero is taken alone, so in "012" the number is 0 and the 1 then fails as a
        // missing comma or trailing text.
        if (peek() == '0')
            ++m_pos;
        else
            skipDigits();
        bool integral = true;
        if (peek() == '.') {
            ++m_pos;
            skipDigits();
            integral = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            skipDigits();
            integral = false;
        }
        value.m_type = JsonValue::Type::Number;
        if (integral) {
            bool ok = false;
            // toLongLong fails beyond the 64-bit range, so 9223372036854775808 stays a plain
            // Number.
            const qint64 n = m_text.sliced(start, m_pos - start).toLongLong(&ok);
            if (ok) {
                value.m_type = JsonValue::Type::Integer;
                value.m_integer = n;
            }
        }
    }

    int hexDigit()
    {
        const char c = next();
        if (isDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail("invalid escape");
    }

    char16_t parseHex4()
    {
        int code = 0;
        for (int i = 0; i < 4; ++i)
            code = code * 16 + hexDigit();
        return static_cast<char16_t>(code);
    }

    QString parseString()
    {
        expect('"');
        QString result;
        qsizetype runStart = m_pos;  // plain bytes are decoded as UTF-8 in runs
        auto flushRun = [&] { result += QString::fromUtf8(m_text.sliced(runStart, m_pos - runStart)); };
        for (;;) {
            const char c = peek();
            if (atEnd())
                fail("unterminated string");
            // Raw bytes below 0x20, newline among them, must be escaped. Bytes of 0x80 and above
            // pass through as part of a UTF-8 run.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in string");
            if (c == '"') {
                flushRun();
                ++m_pos;
                return result;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            // The run before the backslash is decoded first, so the escaped character lands after
            // it in order.
            flushRun();
            ++m_pos;
            result += parseEscape();
            runStart = m_pos;
        }
    }

    QChar parseEscape()
    {
        switch (next()) {
        case '"': return u'"';
        case '\\': return u'\\';
        case '/': return u'/';
        case 'b': return u'\b';
        case 'f': return u'\f';
        case 'n': return u'\n';
        case 'r': return u'\r';
        case 't': return u'\t';
        case 'u': return QChar(parseHex4());
        default: fail("invalid escape");
        }
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

std::optional<JsonValue> JsonValue::parse(QByteArrayView text, QString* error)
{
    JsonParser parser(text);
    try {
        return parser.document();
    } catch (const SyntaxError& e) {
        if (error)
            *error = QString::fromUtf8(e.what()) % u" at offset " % QString::number(parser.position());
        return std::nullopt;
    }
}

std::optional<qint64> JsonValue::integer() const
{
    // A number with a fraction or exponent, even 1.0, or one beyond 64 bits gives none.
    if (m_type != Type::Integer)
        return std::nullopt;
    return m_integer;
}

std::optional<QString> JsonValue::string() const
{
    if (m_type != Type::String)
        return std::nullopt;
    return m_string;
}

const JsonValue* JsonValue::member(const QString& name) const
{
    if (m_type != Type::Object)
        return nullptr;
    // Searched from the end, so when a name appears twice, its last value is found.
    for (std::size_t i = m_names.size(); i-- > 0;)
        if (m_names[i] == name)
            return &m_items[i];
    return nullptr;
}

} // namespace quirrel
