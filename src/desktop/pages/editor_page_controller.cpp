#include "desktop/pages/editor_page_controller.h"

#include "core/timing.h"
#include "desktop/widgets/page_kit.h"

#include <QFile>
#include <QSaveFile>

namespace quirrel {

namespace {

const QString readFailedText = QStringLiteral("Failed to read device config");

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    if (offset >= bytes.size())
        return {};
    const std::size_t end = std::min(bytes.size(), offset + length);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// True when the controller is gone or closed: every operation stops silently then.
bool gone(const QPointer<EditorPageController>& self)
{
    return !self || self->disposed();
}

} // namespace

EditorPageController::EditorPageController(EditorModel spec, MidiPortService& ports, MidiPort port,
                                           DesktopFilterDevice row, QObject* parent)
    : QObject(parent), m_spec(std::move(spec)), m_port(std::move(port)), m_row(std::move(row)), m_transport(ports)
{
    m_globalImage.assign(static_cast<std::size_t>(m_spec.globalSize), 0);
    m_userImage.assign(static_cast<std::size_t>(m_spec.userSize), 0);
    QObject::connect(&m_pollTimer, &QTimer::timeout, this, &EditorPageController::poll);
}

EditorPageController::~EditorPageController()
{
    dispose();
}

void EditorPageController::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    load();
}

void EditorPageController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_pollTimer.stop();
    QObject::disconnect(m_midiConnection);
    m_transport.dispose();
}

void EditorPageController::redraw()
{
    if (m_ui && mounted())
        m_ui->rebuild();
}

void EditorPageController::changed()
{
    redraw();
}

void EditorPageController::toast(const QString& message)
{
    if (m_ui && mounted())
        m_ui->toast(message);
}

void EditorPageController::acceptGlobal(const Bytes& bytes)
{
    m_globalImage = bytes;
    decodeGlobal(bytes);
}

void EditorPageController::acceptUser(const Bytes& bytes)
{
    m_userImage = bytes;
    decodeUser(bytes);
}

void EditorPageController::splice(Bytes& image, int offset, const Bytes& bytes) const
{
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (image.size() < end)
        image.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
}

QString EditorPageController::unitName(int index) const
{
    return m_spec.presetFile->unitName(index);
}

QCoro::Task<void> EditorPageController::load()
{
    QPointer<EditorPageController> self(this);
    try {
        co_await m_transport.connect(m_port);
        if (gone(self))
            co_return;
        const auto identity = co_await m_conn.queryNameAndVersion();
        if (gone(self))
            co_return; // a page closed meanwhile reads nothing
        m_firmwareVersion = identity ? std::optional<int>(identity->version) : std::nullopt;
        const bool forced = m_ui ? co_await m_ui->checkFirmware(m_firmwareVersion, m_row.displayName) : false;
        if (gone(self) || forced)
            co_return; // a forced update leaves the page loading behind its notice

        const auto global = co_await m_conn.flashRead(memory_area::global, 0, m_spec.globalSize);
        const auto user = co_await m_conn.flashRead(memory_area::presets, 0, m_spec.userSize);
        if (gone(self))
            co_return;
        if (!global || !user) {
            m_errorText = readFailedText;
            m_loading = false;
            redraw();
            co_return;
        }
        acceptGlobal(*global);
        acceptUser(*user);
        m_lastGlobal = *global;
        if (m_spec.poll == PollKind::GlobalAndKeyBytes)
            m_lastKeyBytes = slice(*user, 0, static_cast<std::size_t>(m_spec.keyBytes));
        m_midiConnection = QObject::connect(&m_transport, &MidiTransport::rawMidiReceived, this,
                                            &EditorPageController::midiInput);
        m_pollTimer.start(timing().pagePoll);
        m_loading = false;
        redraw();
    } catch (const std::exception& error) {
        if (gone(self))
            co_return;
        m_errorText = QString::fromUtf8(error.what());
        m_loading = false;
        redraw();
    }
}

void EditorPageController::poll()
{
    if (!mounted() || m_loading || m_busy || m_pollInFlight)
        return;
    m_pollInFlight = true;
    pollOnce();
}

QCoro::Task<void> EditorPageController::pollOnce()
{
    QPointer<EditorPageController> self(this);
    try {
        const auto global = co_await m_conn.flashRead(memory_area::global, 0, m_spec.globalSize);
        if (gone(self)) {
            if (self)
                m_pollInFlight = false;
            co_return;
        }
        const bool changed = global && (!m_lastGlobal || !sameBytes(*m_lastGlobal, *global));
        if (m_spec.poll == PollKind::GlobalAndKeyBytes) {
            // The key bytes are read even when the global read failed.
            if (changed) {
                m_lastGlobal = *global;
                acceptGlobal(*global);
                redraw();
            }
            co_await pollKeyBytes(self);
        } else if (changed) {
            const std::int64_t presetBefore = presetValue();
            m_lastGlobal = *global;
            acceptGlobal(*global);
            if (m_spec.poll == PollKind::GlobalThenUserOnPresetChange && presetValue() != presetBefore) {
                const auto user = co_await m_conn.flashRead(memory_area::presets, 0, m_spec.userSize);
                if (gone(self)) {
                    if (self)
                        m_pollInFlight = false;
                    co_return;
                }
                if (user)
                    acceptUser(*user);
            }
            redraw();
        }
    } catch (...) {
        // A poll that fails is simply tried again at the next tick.
    }
    if (self)
        m_pollInFlight = false;
}

QCoro::Task<void> EditorPageController::pollKeyBytes(QPointer<EditorPageController> self)
{
    const auto keys = co_await m_conn.flashRead(memory_area::presets, 0, m_spec.keyBytes);
    if (gone(self) || !keys)
        co_return;
    if (m_lastKeyBytes && sameBytes(*m_lastKeyBytes, *keys))
        co_return;
    m_lastKeyBytes = *keys;
    splice(m_userImage, 0, *keys);
    decodeKeyBytes(*keys);
    redraw();
}

void EditorPageController::write(int area, int address, Bytes bytes)
{
    writeAndReport(area, address, std::move(bytes));
}

QCoro::Task<void> EditorPageController::writeAndReport(int area, int address, Bytes bytes)
{
    QPointer<EditorPageController> self(this);
    bool ok = false;
    try {
        ok = co_await m_conn.flashWrite(area, address, std::move(bytes));
    } catch (...) {
        ok = false;
    }
    if (!gone(self) && !ok)
        toast(QStringLiteral("Write failed"));
}

void EditorPageController::wGlob8(const AddrBaseData& cell)
{
    write(memory_area::global, cell.addr, {cell.byte()});
}

void EditorPageController::wGlob16(const AddrUnsigned16Data& cell)
{
    write(memory_area::global, cell.addr, cell.getDataList());
}

void EditorPageController::wUsr8(const AddrBaseData& cell)
{
    write(memory_area::presets, cell.addr, {cell.byte()});
}

void EditorPageController::writeSys(AddrBaseData& lengthCell, std::span<std::uint8_t> modelBytes, const Bytes& bytes)
{
    const std::size_t count = std::min(bytes.size(), modelBytes.size());
    lengthCell.value = static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < modelBytes.size(); ++i)
        modelBytes[i] = i < count ? bytes[i] : 0;
    Bytes out{static_cast<std::uint8_t>(count)};
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    write(memory_area::presets, lengthCell.addr, std::move(out));
}

void EditorPageController::save()
{
    saveOnce();
}

QCoro::Task<void> EditorPageController::saveOnce()
{
    QPointer<EditorPageController> self(this);
    bool ok = false;
    try {
        ok = co_await m_conn.flashSave0(memory_area::presets);
    } catch (...) {
        ok = false;
    }
    if (!gone(self))
        toast(ok ? QStringLiteral("Saved to device") : QStringLiteral("Save failed"));
}

void EditorPageController::menuAction(const QString& value)
{
    if (value == QLatin1String("export") && m_spec.presetFile)
        exportPreset();
    else if (value == QLatin1String("import") && m_spec.presetFile)
        importPreset();
    else if (value == QLatin1String("reset") && m_spec.factory)
        factoryReset();
}

void EditorPageController::exportPreset()
{
    if (m_spec.presetFile && m_ui)
        exportOnce();
}

QCoro::Task<void> EditorPageController::exportOnce()
{
    QPointer<EditorPageController> self(this);
    try {
        const PresetFile file = *m_spec.presetFile;
        const int k = currentIndex();
        const auto bytes = co_await m_conn.flashRead(memory_area::presets, k * file.unitSize, file.unitSize);
        if (gone(self))
            co_return;
        if (!bytes) {
            toast(file.readFailedText);
            co_return;
        }
        const auto chosen = co_await m_ui->chooseSaveFile(QStringLiteral("Export ") + unitName(k),
                                                          file.defaultName(k), file.extension);
        if (gone(self) || !chosen || chosen->isEmpty())
            co_return;
        QString path = *chosen;
        if (!path.toLower().endsWith(file.suffixTest))
            path += file.suffixAppend;
        // Written atomically: a failed write leaves no half file behind.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(toQByteArray(*bytes)) != static_cast<qint64>(bytes->size())
            || !out.commit())
            co_return;
        toast(QStringLiteral("Exported ") + unitName(k));
    } catch (...) {
    }
}

void EditorPageController::importPreset()
{
    if (m_spec.presetFile && m_ui && !m_busy)
        importOnce();
}

QCoro::Task<void> EditorPageController::importOnce()
{
    QPointer<EditorPageController> self(this);
    try {
        const PresetFile file = *m_spec.presetFile;
        const int k = currentIndex();
        const auto chosen = co_await m_ui->chooseOpenFile(QStringLiteral("Import into ") + unitName(k), file.extension);
        if (gone(self) || !chosen || chosen->isEmpty())
            co_return;
        QFile in(*chosen);
        if (!in.open(QIODevice::ReadOnly))
            co_return;
        const Bytes data = toBytes(in.readAll());
        if (static_cast<int>(data.size()) != file.unitSize) {
            toast(QStringLiteral("File format error (%1%2, expected %3)")
                      .arg(data.size())
                      .arg(file.sizeUnit)
                      .arg(file.unitSize));
            co_return;
        }
        if (m_busy)
            co_return; // a reset started while the dialog was open
        m_busy = true;
        const bool ok = co_await m_conn.flashWrite(memory_area::presets, k * file.unitSize, data);
        if (gone(self)) {
            if (self)
                m_busy = false;
            co_return;
        }
        if (ok) {
            splice(m_userImage, k * file.unitSize, data);
            const auto user = co_await m_conn.flashRead(memory_area::presets, 0, m_spec.userSize);
            if (gone(self)) {
                if (self)
                    m_busy = false;
                co_return;
            }
            // A failed re-read still shows what was just written.
            acceptUser(user ? *user : m_userImage);
            redraw();
            toast(QStringLiteral("Imported into ") + unitName(k));
        } else {
            toast(QStringLiteral("Import failed"));
        }
    } catch (...) {
    }
    if (self)
        m_busy = false;
}

void EditorPageController::factoryReset()
{
    if (m_spec.factory && m_ui && !m_busy)
        factoryResetOnce();
}

QCoro::Task<void> EditorPageController::factoryResetOnce()
{
    QPointer<EditorPageController> self(this);
    const FactoryImage factory = *m_spec.factory;
    const auto answer = co_await m_ui->confirm(QStringLiteral("Revert to factory settings?"), factory.dialogText,
                                               QStringLiteral("Cancel"), QStringLiteral("Reset"));
    if (gone(self) || answer != true || m_busy)
        co_return;
    m_busy = true;
    try {
        // A missing image counts as an empty one, so the user is told it is invalid.
        Bytes image;
        QFile asset(factory.asset);
        if (asset.open(QIODevice::ReadOnly))
            image = toBytes(asset.readAll());
        const int size = static_cast<int>(image.size());
        if (factory.exactSize ? size != factory.requiredSize : size < factory.requiredSize) {
            toast(QStringLiteral("Factory data invalid (%1 bytes)").arg(size));
            m_busy = false;
            co_return;
        }
        bool allOk = true;
        Bytes writtenGlobal = m_globalImage;
        Bytes writtenUser = m_userImage;
        for (const FactoryWrite& step : factory.writes) {
            if (step.onlyAfterSuccess && !allOk)
                break;
            const Bytes bytes = step.fixedBytes.empty()
                ? slice(image, static_cast<std::size_t>(step.imageOffset), static_cast<std::size_t>(step.length))
                : step.fixedBytes;
            const bool ok = co_await m_conn.flashWrite(step.area, 0, bytes);
            if (gone(self)) {
                if (self)
                    m_busy = false;
                co_return;
            }
            allOk = allOk && ok;
            if (ok)
                splice(step.area == memory_area::global ? writtenGlobal : writtenUser, 0, bytes);
        }
        if (allOk) {
            std::optional<Bytes> global;
            if (factory.rereadGlobal)
                global = co_await m_conn.flashRead(memory_area::global, 0, m_spec.globalSize);
            const auto user = co_await m_conn.flashRead(memory_area::presets, 0, m_spec.userSize);
            if (gone(self)) {
                if (self)
                    m_busy = false;
                co_return;
            }
            // A failed re-read still shows what was just written.
            if (factory.rereadGlobal) {
                if (global)
                    m_lastGlobal = *global;
                acceptGlobal(global ? *global : writtenGlobal);
            }
            const Bytes& shownUser = user ? *user : writtenUser;
            acceptUser(shownUser);
            if (m_spec.poll == PollKind::GlobalAndKeyBytes)
                m_lastKeyBytes = slice(shownUser, 0, static_cast<std::size_t>(m_spec.keyBytes));
            redraw();
            toast(QStringLiteral("Factory restored. Click Save to make it persistent."));
        } else {
            toast(QStringLiteral("Factory reset failed"));
        }
    } catch (...) {
    }
    if (self)
        m_busy = false;
}

} // namespace quirrel
