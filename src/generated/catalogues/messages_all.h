#pragma once

#include <QString>

namespace quirrel {

// Registers the catalogue of the locale name (or of its language code) with the localisation
// support. True when one was found; false leaves everything as it was.
bool initializeMessages(const QString& localeName);

} // namespace quirrel
