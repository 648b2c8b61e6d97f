/*
 * English catalogue: fixed texts for the device search and update screens, and three formatters
 * that splice a version into a sentence. messages() builds the table once and returns the same
 * reference for the rest of the run, so the registry can keep a pointer to it. Formatter entries
 * leave their text empty and receive the version through MessageEntry::apply.
 */
#include "generated/catalogues/messages_en.h"

namespace quirrel::messages_en {

namespace {

QString updateMessage(const QString& version)
{
    // The version is inserted as given: "2.1" gives "Version 2.1 is available. …".
    return QStringLiteral("Version ") + version + QStringLiteral(" is available. Please update from your app store.");
}

QString updateForceMessage(const QString& version)
{
    return QStringLiteral("Version ") + version +
           QStringLiteral(" is required. Please update from your app store and restart the app to continue.");
}

QString firmwareUpdateMessage(const QString& version)
{
    return QStringLiteral("New firmware v") + version +
           QStringLiteral(" is available. Please use VeltroOTA to update the device firmware.");
}

} // namespace

const MessageTable& MessageLookup::messages()
{
    static const MessageTable table = _notInlinedMessages();
    return table;
}

MessageTable MessageLookup::_notInlinedMessages()
{
    // Keys must equal the ones S passes to lookup; a key missing here yields the English default
    // built into S. Both firmware keys use one formatter, so they give the same sentence.
    return {
        {QStringLiteral("search_available_devices"), {QStringLiteral("Search available devices")}},
        {QStringLiteral("scanning"), {QStringLiteral("Scanning\u2026")}},
        {QStringLiteral("no_available_devices"), {QStringLiteral("No available devices found")}},
        {QStringLiteral("update_title"), {QStringLiteral("New Version Available")}},
        {QStringLiteral("update_ok"), {QStringLiteral("Got it")}},
        {QStringLiteral("firmware_update_back"), {QStringLiteral("Back")}},
        {QStringLiteral("update_message"), {{}, &updateMessage}},
        {QStringLiteral("update_force_message"), {{}, &updateForceMessage}},
        {QStringLiteral("firmware_update_message"), {{}, &firmwareUpdateMessage}},
        {QStringLiteral("firmware_update_force_message"), {{}, &firmwareUpdateMessage}},
    };
}

} // namespace quirrel::messages_en
