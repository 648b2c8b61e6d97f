/*
 * Chinese catalogue with the same keys and the same layout as the English one: fixed texts plus
 * three formatters that insert the version. The table is built on first use and kept for the run,
 * so the pointer the registry holds stays valid.
 */
#include "generated/catalogues/messages_zh.h"

namespace quirrel::messages_zh {

namespace {

// Full-width comma U+FF0C and ideographic full stop U+3002; the spaces are ordinary ones.
QString updateMessage(const QString& version)
{
    // The version sits between the ordinary space and U+FF0C, e.g. "2.1" in the middle of the
    // sentence.
    return QStringLiteral("检测到新版本 ") + version + QStringLiteral("\uFF0C请前往应用商店更新\u3002");
}

QString updateForceMessage(const QString& version)
{
    return QStringLiteral("检测到新版本 ") + version + QStringLiteral("\uFF0C请前往应用商店更新并重启 app 后继续使用\u3002");
}

QString firmwareUpdateMessage(const QString& version)
{
    return QStringLiteral("检测到新固件 v") + version + QStringLiteral("\uFF0C请使用VeltroOTA更新设备固件\u3002");
}

} // namespace

const MessageTable& MessageLookup::messages()
{
    static const MessageTable table = _notInlinedMessages();
    return table;
}

MessageTable MessageLookup::_notInlinedMessages()
{
    // Keys must equal those S looks up; a missing one falls back to English. Both firmware keys
    // share one formatter.
    return {
        {QStringLiteral("search_available_devices"), {QStringLiteral("搜索可用设备")}},
        {QStringLiteral("scanning"), {QStringLiteral("搜索中\u2026")}},
        {QStringLiteral("no_available_devices"), {QStringLiteral("未发现可用设备")}},
        {QStringLiteral("update_title"), {QStringLiteral("发现新版本")}},
        {QStringLiteral("update_ok"), {QStringLiteral("我知道了")}},
        {QStringLiteral("firmware_update_back"), {QStringLiteral("返回")}},
        {QStringLiteral("update_message"), {{}, &updateMessage}},
        {QStringLiteral("update_force_message"), {{}, &updateForceMessage}},
        {QStringLiteral("firmware_update_message"), {{}, &firmwareUpdateMessage}},
        {QStringLiteral("firmware_update_force_message"), {{}, &firmwareUpdateMessage}},
    };
}

} // namespace quirrel::messages_zh
