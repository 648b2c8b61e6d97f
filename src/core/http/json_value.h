#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace quirrel {

// A parsed JSON value. Unlike QJsonValue it keeps whether a number was written as an integer
// (no fraction, no exponent), which the manifest's rules depend on: 4.0 is not the integer 4.
class JsonValue {
public:
    enum class Type { Null, Bool, Integer, Number, String, Array, Object };

    // Parses a whole JSON text (RFC 8259). None, with the reason in *error, when it is not valid JSON.
    static std::optional<JsonValue> parse(QByteArrayView text, QString* error = nullptr);

    Type type() const { return m_type; }
    bool isObject() const { return m_type == Type::Object; }
    // True only for the literal true.
    bool isTrue() const { return m_type == Type::Bool && m_bool; }
    // The value of an integer written without fraction or exponent that fits in 64 bits.
    std::optional<qint64> integer() const;
    std::optional<QString> string() const;
    // The member of an object (the last one when a name repeats); null for other types or no member.
    const JsonValue* member(const QString& name) const;

private:
    friend class JsonParser;

    Type m_type = Type::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    QString m_string;
    std::vector<JsonValue> m_items;  // elements of an array, member values of an object
    std::vector<QString> m_names;    // member names of an object, parallel to m_items
};

} // namespace quirrel
