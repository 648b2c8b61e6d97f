#pragma once

#include <QString>
#include <exception>

namespace quirrel {

// The text of the exception being handled; call it only inside a catch block.
inline QString currentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace quirrel
