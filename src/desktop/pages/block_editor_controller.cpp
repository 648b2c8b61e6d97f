#include "desktop/pages/block_editor_controller.h"

namespace quirrel {

namespace {

void splice(Bytes& image, long long offset, const Bytes& bytes)
{
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (image.size() < end)
        image.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

BlockEditorController::BlockEditorController(EditorModel model, MidiPortService& ports, MidiPort port,
                                             DesktopFilterDevice row, QObject* parent)
    : EditorPageController(model, ports, std::move(port), std::move(row), parent), m_model(std::move(model))
{
    m_globalImage.assign(static_cast<std::size_t>(m_model.globalSize), 0);
    m_userImage.assign(static_cast<std::size_t>(m_model.userSize), 0);
}

void BlockEditorController::acceptGlobal(const Bytes& bytes)
{
    m_globalImage = bytes;
    decodeGlobal(bytes);
}

void BlockEditorController::acceptUser(const Bytes& bytes)
{
    m_userImage = bytes;
    decodeUser(bytes);
}

Bytes BlockEditorController::keySlice(const Bytes& user) const
{
    const auto n = std::min(user.size(), static_cast<std::size_t>(m_model.keyBytes));
    return Bytes(user.begin(), user.begin() + static_cast<std::ptrdiff_t>(n));
}

QCoro::Task<std::optional<QString>> BlockEditorController::loadModel()
{
    const Guard self = guard();
    const auto global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
    if (gone(self))
        co_return std::nullopt;
    const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
    if (gone(self))
        co_return std::nullopt;
    if (!global || !user)
        co_return QStringLiteral("Failed to read device config");
    acceptGlobal(*global);
    acceptUser(*user);
    m_lastGlobal = *global;
    if (m_model.poll == PollKind::GlobalAndKeyBytes)
        m_lastKeyBytes = keySlice(*user);
    co_return std::nullopt;
}

QCoro::Task<bool> BlockEditorController::pollModel()
{
    const Guard self = guard();
    const auto global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
    if (gone(self))
        co_return false;
    const bool changed = global && (!m_lastGlobal || !sameBytes(*m_lastGlobal, *global));
    if (m_model.poll == PollKind::GlobalAndKeyBytes) {
        // The key bytes are read even when the global read failed.
        if (changed) {
            m_lastGlobal = *global;
            acceptGlobal(*global);
        }
        const bool keysChanged = co_await pollKeyBytes();
        co_return changed || keysChanged;
    }
    if (!changed)
        co_return false;
    const std::int64_t presetBefore = presetValue();
    m_lastGlobal = *global;
    acceptGlobal(*global);
    if (m_model.poll == PollKind::GlobalThenUserOnPresetChange && presetValue() != presetBefore) {
        const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
        if (gone(self))
            co_return false;
        if (user)
            acceptUser(*user);
    }
    co_return true;
}

QCoro::Task<bool> BlockEditorController::pollKeyBytes()
{
    const Guard self = guard();
    const auto keys = co_await connection().flashRead(memory_area::presets, 0, m_model.keyBytes);
    if (gone(self) || !keys)
        co_return false;
    if (m_lastKeyBytes && sameBytes(*m_lastKeyBytes, *keys))
        co_return false;
    m_lastKeyBytes = *keys;
    splice(m_userImage, 0, *keys);
    decodeKeyBytes(*keys);
    co_return true;
}

QCoro::Task<void> BlockEditorController::reread(std::optional<int> unit, std::vector<WrittenBytes> written)
{
    const Guard self = guard();
    for (const WrittenBytes& w : written)
        splice(w.area == memory_area::global ? m_globalImage : m_userImage, w.address, w.bytes);
    // After a reset, the global block too where the image covers it; after an import, the user block only.
    const bool withGlobal = !unit && setup().factory && setup().factory->rereadGlobal;
    std::optional<Bytes> global;
    if (withGlobal) {
        global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
        if (gone(self))
            co_return;
    }
    const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
    if (gone(self))
        co_return;
    // A failed re-read still shows what was just written.
    if (withGlobal) {
        if (global)
            m_lastGlobal = *global;
        acceptGlobal(global ? *global : m_globalImage);
    }
    acceptUser(user ? *user : m_userImage);
    if (!unit && m_model.poll == PollKind::GlobalAndKeyBytes)
        m_lastKeyBytes = keySlice(m_userImage);
}

void BlockEditorController::writeFailed(int area)
{
    // The device may hold something else than the screen now: the next poll decodes its block.
    if (area == memory_area::global)
        m_lastGlobal.reset();
}

} // namespace quirrel
