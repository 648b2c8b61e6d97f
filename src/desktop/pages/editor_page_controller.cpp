#include "desktop/pages/editor_page_controller.h"

#include "core/files.h"
#include "core/timing.h"

namespace quirrel {

namespace {

const QString busyRefusedText = QStringLiteral("Another import or reset is still running");
const QString factoryResetBusyText = QStringLiteral("Resetting to factory…");
// Factory images are a few KiB; anything far larger is not one.
constexpr qint64 maxFactoryImageSize = 16 * 1024 * 1024;

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    if (offset >= bytes.size())
        return {};
    const std::size_t end = std::min(bytes.size(), offset + length);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

EditorPageController::EditorPageController(EditorPageSetup setup, MidiPortService& ports, MidiPort port,
                                           DesktopFilterDevice row, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_port(std::move(port)), m_row(std::move(row)),
      m_link(std::make_shared<Link>(ports))
{
    m_pollTimer.setParent(this);
    m_pollTimer.setObjectName(QStringLiteral("pollTimer"));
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
    m_pollTimer.stop();
    QObject::disconnect(m_midiConnection);
    const std::uint64_t writesBefore = m_writeCount;
    farewell();
    m_disposed = true;
    // Without a farewell the device is let go at once. A farewell's writes (and whatever was
    // queued before them) still reach the device: the transport closes once they are answered,
    // or at the bound.
    if (m_writeCount == writesBefore)
        m_link->transport.dispose();
    else
        m_link->transport.disposeWhenIdle(timing().farewell);
}

void EditorPageController::redraw()
{
    if (m_ui && mounted())
        m_ui->rebuild();
}

void EditorPageController::showLoading(bool on)
{
    m_loading = on;
    redraw();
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

EditorPageController::BusyHold::BusyHold(BusyHold&& other) noexcept : m_page(other.m_page), m_id(other.m_id)
{
    other.m_page = nullptr;
}

EditorPageController::BusyHold::~BusyHold()
{
    if (m_page)
        m_page->releaseHold(m_id);
}

EditorPageController::BusyHold EditorPageController::holdBusy(std::optional<QString> text)
{
    return addHold(std::move(text), false);
}

EditorPageController::BusyHold EditorPageController::holdRewrite(QString text)
{
    return addHold(std::move(text), true);
}

EditorPageController::BusyHold EditorPageController::addHold(std::optional<QString> text, bool rewrite)
{
    const int id = m_nextHoldId++;
    const bool shown = text.has_value();
    m_holds.push_back({id, std::move(text), rewrite});
    if (shown)
        redraw();
    return BusyHold(this, id);
}

void EditorPageController::releaseHold(int id)
{
    const auto it = std::find_if(m_holds.begin(), m_holds.end(), [id](const Hold& hold) { return hold.id == id; });
    if (it == m_holds.end())
        return;
    const bool shown = it->text.has_value();
    m_holds.erase(it);
    if (shown)
        redraw();
}

std::optional<QString> EditorPageController::busyText() const
{
    for (auto it = m_holds.rbegin(); it != m_holds.rend(); ++it)
        if (it->text)
            return it->text;
    return std::nullopt;
}

bool EditorPageController::rewritingDevice() const
{
    return std::any_of(m_holds.begin(), m_holds.end(), [](const Hold& hold) { return hold.rewrite; });
}

bool EditorPageController::refuseWhileBusy()
{
    if (!busy())
        return false;
    toast(busyRefusedText);
    return true;
}

QString EditorPageController::unitName(int index) const
{
    return m_setup.presetFile->unitName(index);
}

QCoro::Task<void> EditorPageController::load()
{
    const Guard self = guard();
    try {
        co_await m_link->transport.connect(m_port);
        if (gone(self))
            co_return;
        const auto identity = co_await m_link->conn.queryNameAndVersion();
        if (gone(self))
            co_return; // a page closed meanwhile reads nothing
        m_firmwareVersion = identity ? std::optional<int>(identity->version) : std::nullopt;
        // Awaited on its own line: an await inside a conditional expression is miscompiled by g++ 12.
        bool forced = false;
        if (m_ui)
            forced = co_await m_ui->checkFirmware(m_firmwareVersion, m_row.displayName);
        if (gone(self) || forced)
            co_return; // a forced update leaves the page loading behind its notice

        const std::optional<QString> failure = co_await loadModel();
        if (gone(self))
            co_return;
        if (failure) {
            m_errorText = failure;
            m_loading = false;
            redraw();
            co_return;
        }
        m_midiConnection = QObject::connect(&m_link->transport, &MidiTransport::rawMidiReceived, this,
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
    if (!mounted() || m_loading || busy() || m_pollInFlight)
        return;
    m_pollInFlight = true;
    pollOnce();
}

QCoro::Task<void> EditorPageController::pollOnce()
{
    const Guard self = guard();
    bool changed = false;
    try {
        changed = co_await pollModel();
    } catch (...) {
        // A poll that fails is simply tried again at the next tick.
    }
    if (!self)
        co_return;
    m_pollInFlight = false;
    if (changed)
        redraw();
}

void EditorPageController::write(int area, long long address, Bytes bytes)
{
    writeAndForget(area, address, std::move(bytes));
}

QCoro::Task<void> EditorPageController::writeAndForget(int area, long long address, Bytes bytes)
{
    co_await checkedWrite(area, address, std::move(bytes));
}

QCoro::Task<bool> EditorPageController::checkedWrite(int area, long long address, Bytes bytes)
{
    const Guard self = guard();
    if (!mayWrite(area, address))
        co_return false;
    const std::shared_ptr<Link> link = m_link; // outlives the page until the write is answered
    ++m_writeCount;
    bool ok = false;
    try {
        ok = co_await link->conn.flashWrite(area, address, std::move(bytes));
    } catch (...) {
        ok = false;
    }
    if (gone(self))
        co_return ok;
    if (ok) {
        writeSucceeded(area);
    } else {
        writeFailed(area);
        toast(QStringLiteral("Write failed"));
    }
    co_return ok;
}

void EditorPageController::writeQuietly(int area, long long address, Bytes bytes)
{
    writeQuietlyOnce(area, address, std::move(bytes));
}

QCoro::Task<void> EditorPageController::writeQuietlyOnce(int area, long long address, Bytes bytes)
{
    co_await quietWrite(area, address, std::move(bytes));
}

QCoro::Task<bool> EditorPageController::quietWrite(int area, long long address, Bytes bytes)
{
    const std::shared_ptr<Link> link = m_link;
    ++m_writeCount;
    try {
        co_return co_await link->conn.flashWrite(area, address, std::move(bytes));
    } catch (...) {
        co_return false;
    }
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
    const Guard self = guard();
    bool ok = false;
    try {
        ok = co_await m_link->conn.flashSave0(memory_area::presets);
    } catch (...) {
        ok = false;
    }
    if (!gone(self))
        toast(ok ? QStringLiteral("Saved to device") : QStringLiteral("Save failed"));
}

void EditorPageController::menuAction(const QString& value)
{
    if (value == QLatin1String("export"))
        exportPreset();
    else if (value == QLatin1String("import"))
        importPreset();
    else if (value == QLatin1String("reset"))
        factoryReset();
}

void EditorPageController::exportPreset()
{
    if (m_setup.presetFile && m_ui)
        exportOnce();
}

QCoro::Task<void> EditorPageController::exportOnce()
{
    const Guard self = guard();
    try {
        const PresetFile file = *m_setup.presetFile;
        const int k = currentIndex();
        const auto bytes = co_await m_link->conn.flashRead(memory_area::presets, k * file.unitSize, file.unitSize);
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
        if (saveFileAtomically(withSuffix(*chosen, file.suffixTest, file.suffixAppend), *bytes))
            toast(QStringLiteral("Exported ") + unitName(k));
    } catch (...) {
    }
}

void EditorPageController::importPreset()
{
    if (m_setup.presetFile && m_ui && !refuseWhileBusy())
        importOnce();
}

QCoro::Task<void> EditorPageController::importOnce()
{
    const Guard self = guard();
    try {
        const PresetFile file = *m_setup.presetFile;
        const int k = currentIndex();
        const auto chosen = co_await m_ui->chooseOpenFile(QStringLiteral("Import into ") + unitName(k), file.extension);
        if (gone(self) || !chosen || chosen->isEmpty())
            co_return;
        const FileContents in = readFileCapped(*chosen, file.unitSize);
        if (in.status == FileReadStatus::Failed)
            co_return;
        if (in.status == FileReadStatus::TooLarge || static_cast<int>(in.bytes.size()) != file.unitSize) {
            toast(QStringLiteral("File format error (%1%2, expected %3)").arg(in.size).arg(file.sizeUnit).arg(file.unitSize));
            co_return;
        }
        if (refuseWhileBusy())
            co_return; // another import or a reset started while the dialog was open
        const BusyHold hold = holdBusy();
        const long long address = static_cast<long long>(k) * file.unitSize;
        const bool ok = co_await m_link->conn.flashWrite(memory_area::presets, address, in.bytes);
        if (gone(self))
            co_return;
        if (!ok) {
            toast(QStringLiteral("Import failed"));
            co_return;
        }
        std::vector<WrittenBytes> written(1);
        written[0] = WrittenBytes{memory_area::presets, address, in.bytes};
        co_await reread(k, std::move(written));
        if (gone(self))
            co_return;
        redraw();
        toast(QStringLiteral("Imported into ") + unitName(k));
    } catch (...) {
    }
}

void EditorPageController::factoryReset()
{
    if (m_setup.factory && m_ui && !refuseWhileBusy())
        factoryResetOnce();
}

QCoro::Task<void> EditorPageController::factoryResetOnce()
{
    const Guard self = guard();
    try {
        const FactoryImage factory = *m_setup.factory;
        const auto answer = co_await m_ui->confirm(QStringLiteral("Revert to factory settings?"), factory.dialogText,
                                                   QStringLiteral("Cancel"), QStringLiteral("Reset"));
        if (gone(self) || answer != true || refuseWhileBusy())
            co_return;
        const BusyHold hold = holdRewrite(factoryResetBusyText);
        // A missing image counts as an empty one, so the user is told it is invalid.
        const FileContents asset = readFileCapped(factory.asset, maxFactoryImageSize);
        const Bytes image = asset.status == FileReadStatus::Ok ? asset.bytes : Bytes{};
        const int size = static_cast<int>(image.size());
        if (factory.exactSize ? size != factory.requiredSize : size < factory.requiredSize) {
            toast(QStringLiteral("Factory data invalid (%1 bytes)").arg(size));
            co_return;
        }
        bool allOk = true;
        std::vector<WrittenBytes> written;
        for (const FactoryWrite& step : factory.writes) {
            if (step.onlyAfterSuccess && !allOk)
                break;
            const Bytes bytes = step.fixedBytes.empty()
                ? slice(image, static_cast<std::size_t>(step.imageOffset), static_cast<std::size_t>(step.length))
                : step.fixedBytes;
            const bool ok = co_await m_link->conn.flashWrite(step.area, 0, bytes);
            if (gone(self))
                co_return;
            allOk = allOk && ok;
            if (ok)
                written.push_back({step.area, 0, bytes});
        }
        if (!allOk) {
            toast(QStringLiteral("Factory reset failed"));
            co_return;
        }
        co_await reread(std::nullopt, std::move(written));
        if (gone(self))
            co_return;
        redraw();
        toast(QStringLiteral("Factory restored. Click Save to make it persistent."));
    } catch (...) {
    }
}

} // namespace quirrel
