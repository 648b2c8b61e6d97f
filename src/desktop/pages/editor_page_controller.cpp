#include "desktop/pages/editor_page_controller.h"

#include "core/exception_text.h"
#include "core/files.h"
#include "core/timing.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDebug>
#include <QTimer>

namespace quirrel {

namespace {

const QString busyRefusedText = QStringLiteral("Another import or reset is still running");
const QString importBusyText = QStringLiteral("Importing\u2026");
// Bytes of an imported file read in one turn of the event loop: some milliseconds.
constexpr qint64 importBytesPerTurn = qint64{1} << 20;
const QString calibrationBusyText = QStringLiteral("Saving calibration\u2026");

std::function<void(const QString&)>& closedPageNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

const QString writeFailedText = QStringLiteral("Write failed");

} // namespace

EditorPageController::EditorPageController(EditorPageSetup setup, MidiPortService& ports, MidiPort port,
                                           DesktopFilterDevice row, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_port(std::move(port)), m_row(std::move(row)),
      m_link(std::make_shared<Link>(ports))
{
    m_pollTimer.setParent(this);
    m_pollTimer.setObjectName(QStringLiteral("pollTimer"));
    QObject::connect(&m_pollTimer, &QTimer::timeout, this, &EditorPageController::poll);
    QObject::connect(&m_link->transport, &MidiTransport::connectionCut, this, &EditorPageController::sayConnectionCut);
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
    if (rewritingDevice())
        qWarning().noquote() << QStringLiteral("%1 closed while %2: the device may hold only part of it")
                                    .arg(m_row.displayName, busyText().value_or(QStringLiteral("rewriting")));
    Link& link = *m_link;
    // A page opened meanwhile waits behind its last writes; none of its reads goes any more.
    link.transport.beginClosing();
    {
        const MidiTransport::Farewell saying(link.transport);
        farewell();
    }
    m_disposed = true;
    // A write already started (a field committed by the very press on Back, the farewell's) is
    // delivered and answered, with whatever was queued before it, before the port goes: the
    // transport closes once they are answered. An edit still writing keeps the port until it ends.
    // Without either the device is let go at once.
    link.closing = true;
    if (link.editsOpen == 0 && link.conn.writesUnanswered() == 0) {
        link.transport.dispose();
        return;
    }
    keepUntilDisconnected(m_link);
    if (link.editsOpen == 0)
        closeWhenAnswered(link);
}

void EditorPageController::closeWhenAnswered(Link& link)
{
    link.transport.disposeWhenIdle(); // each write ends at its own time-out
}

void EditorPageController::keepUntilDisconnected(std::shared_ptr<Link> link)
{
    // The page may be deleted before its last writes are answered. Its link lives until the port
    // is let go, and goes on a later turn, outside the transport's own call.
    const Link* closing = link.get();
    closingLinks().push_back(std::move(link));
    QObject::connect(
        &closing->transport, &MidiTransport::disconnected, QCoreApplication::instance(),
        [closing] { std::erase_if(closingLinks(), [closing](const auto& held) { return held.get() == closing; }); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void EditorPageController::waitForClosedPages(const std::function<bool()>& stopRequested)
{
    QTimer bound(QCoreApplication::instance());
    bound.setObjectName(QStringLiteral("stopBound"));
    bound.setSingleShot(true);
    bool boundReached = false;
    QObject::connect(&bound, &QTimer::timeout, [&boundReached] { boundReached = true; });
    // Every closing link ends at the first write its device leaves unanswered, so the wait does
    // too. It sleeps until the next event: a reply, a time-out, the bound, a stop signal.
    while (!closingLinks().empty() && !boundReached) {
        if (!bound.isActive() && stopRequested && stopRequested())
            bound.start(timing().stopWait);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (closingLinks().empty())
        return; // all answered, also in the very turn the bound came
    for (const std::shared_ptr<Link>& link : closingLinks())
        stopUnsent(*link);
    // A farewell that still goes has one write's time-out past the bound.
    QTimer farewellBound;
    farewellBound.setSingleShot(true);
    farewellBound.start(timing().write);
    while (farewellsGoing() && farewellBound.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!closingLinks().empty())
        qWarning() << "stopped:" << closingLinks().size() << "closed pages' writes were not answered in time";
}

std::vector<std::shared_ptr<EditorPageController::Link>>& EditorPageController::closingLinks()
{
    static std::vector<std::shared_ptr<Link>> links;
    return links;
}

void EditorPageController::stopUnsent(Link& link)
{
    link.stopped = true;
    const StopEnd end = link.transport.endAtStop();
    if (end.unsent)
        qWarning() << "stopped:" << end.unsent << "writes to the device were not sent";
    if (end.farewellsUnsent)
        qWarning() << "stopped:" << end.farewellsUnsent
                   << "farewell writes were not sent: the writes they undo never left either";
    if (end.farewellsGoing)
        qWarning() << "stopped:" << end.farewellsGoing
                   << "farewell writes still go: the writes they undo may have reached the device";
    link.farewellGoing = end.farewellsGoing > 0;
}

bool EditorPageController::farewellsGoing()
{
    const auto& links = closingLinks();
    return std::any_of(links.begin(), links.end(), [](const auto& link) { return link->farewellGoing; });
}

void EditorPageController::setClosedPageNotice(std::function<void(const QString&)> notice)
{
    closedPageNotice() = std::move(notice);
}

EditorPageController::OpenEdit::OpenEdit(std::shared_ptr<Link> link) : m_link(std::move(link))
{
    ++m_link->editsOpen;
}

EditorPageController::OpenEdit::~OpenEdit()
{
    if (--m_link->editsOpen == 0 && m_link->closing)
        closeWhenAnswered(*m_link);
}

QCoro::Task<std::vector<bool>> EditorPageController::sendEdit(std::vector<EditWrite> writes)
{
    return runEdit(guard(), m_link, std::move(writes));
}

QCoro::Task<std::vector<bool>> EditorPageController::runEdit(Guard page, std::shared_ptr<Link> link,
                                                             std::vector<EditWrite> writes)
{
    std::vector<bool> results(writes.size(), false);
    if (gone(page))
        co_return results; // an edit begun on a closed page writes nothing
    const OpenEdit open(link);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const bool needed = writes[i].needed;
        const UsbConnect::WriteEnd end = co_await writeFor(page, link, std::move(writes[i]));
        results[i] = end == UsbConnect::WriteEnd::Written;
        if (end == UsbConnect::WriteEnd::NotSent) {
            // The device cannot be reached (gone, or it left a closed page's write unanswered):
            // the rest could not go either.
            if (const std::size_t rest = writes.size() - i - 1)
                qWarning() << rest << "further writes of an edit were not sent";
            break;
        }
        if (needed && !results[i])
            break;
    }
    co_return results;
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
        // A poll that fails is tried again at the next tick, without a notice.
        qDebug() << "poll failed:" << currentExceptionText();
    }
    if (!self)
        co_return;
    m_pollInFlight = false;
    if (changed)
        redraw();
}

QCoro::Task<bool> EditorPageController::writeReturningResult(int area, long long address, Bytes bytes)
{
    return sendWrite(area, address, std::move(bytes), false);
}

void EditorPageController::startWriteShowingFailure(int area, long long address, Bytes bytes)
{
    sendWrite(area, address, std::move(bytes), true);
}

QCoro::Task<bool> EditorPageController::sendWrite(int area, long long address, Bytes bytes, bool showFailure)
{
    if (!mounted())
        co_return false;
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    EditWrite write{area, address, std::move(bytes), showFailure};
    const UsbConnect::WriteEnd end = co_await writeFor(guard(), m_link, std::move(write));
    co_return end == UsbConnect::WriteEnd::Written;
}

QCoro::Task<UsbConnect::WriteEnd> EditorPageController::writeFor(Guard page, std::shared_ptr<Link> link,
                                                                  EditWrite write)
{
    if (!gone(page)) {
        if (!page->mayWrite(write.area, write.address))
            co_return UsbConnect::WriteEnd::NotSent;
        ++page->m_writeCount;
    }
    const UsbConnect::WriteEnd end = co_await writeOn(link, write.area, write.address, std::move(write.bytes));
    const bool ok = end == UsbConnect::WriteEnd::Written;
    if (!gone(page)) {
        if (ok)
            page->writeSucceeded(write.area);
        else
            page->writeFailed(write.area);
        if (!ok && write.failureSaid)
            page->showWriteFailed();
    } else if (end == UsbConnect::WriteEnd::NotSent) {
        qWarning().noquote() << QStringLiteral("a write of a closed page was not sent (area %1, address %2)")
                                    .arg(write.area)
                                    .arg(write.address);
    } else if (end == UsbConnect::WriteEnd::Unanswered && link->stopped) {
        // Cut off by the stop, not refused: the device may well have done it.
        qWarning().noquote() << QStringLiteral("a write of a closed page was not answered in time (area %1, address %2)")
                                    .arg(write.area)
                                    .arg(write.address);
    } else if (!ok && write.failureSaid) {
        // The user's change may not have reached the device: said on whatever the window shows now.
        qWarning().noquote() << QStringLiteral("a write of a closed page failed (area %1, address %2)")
                                    .arg(write.area)
                                    .arg(write.address);
        if (closedPageNotice())
            closedPageNotice()(writeFailedText);
    }
    co_return end;
}

QCoro::Task<UsbConnect::WriteEnd> EditorPageController::writeOn(std::shared_ptr<Link> link, int area,
                                                                long long address, Bytes bytes)
{
    // The link outlives the page until the write is answered.
    if (link->stopped)
        co_return UsbConnect::WriteEnd::NotSent; // past a stop's bound
    UsbConnect::WriteEnd end = UsbConnect::WriteEnd::Failed;
    try {
        end = co_await link->conn.flashWriteEnd(area, address, std::move(bytes));
    } catch (...) {
        qDebug() << "write failed:" << currentExceptionText();
        end = UsbConnect::WriteEnd::Failed; // the same as any failed write
    }
    co_return end;
}

void EditorPageController::showWriteFailed()
{
    toast(writeFailedText);
}

// Requests fail unsent meanwhile; the page keeps what it shows and goes on once it is made again.
void EditorPageController::sayConnectionCut()
{
    toast(QStringLiteral("The connection to %1 was removed by another program.").arg(m_port.name));
}

void EditorPageController::wGlob8(const AddrBaseData& cell)
{
    startWriteShowingFailure(memory_area::global, cell.addr, {cell.byte()});
}

void EditorPageController::wGlob16(const AddrUnsigned16Data& cell)
{
    startWriteShowingFailure(memory_area::global, cell.addr, cell.getDataList());
}

void EditorPageController::wUsr8(const AddrBaseData& cell)
{
    startWriteShowingFailure(memory_area::presets, cell.addr, {cell.byte()});
}

void EditorPageController::writeSys(AddrBaseData& lengthCell, std::span<std::uint8_t> modelBytes, const Bytes& bytes)
{
    const std::size_t count = std::min(bytes.size(), modelBytes.size());
    lengthCell.value = static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < modelBytes.size(); ++i)
        modelBytes[i] = i < count ? bytes[i] : 0;
    Bytes out{static_cast<std::uint8_t>(count)};
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    startWriteShowingFailure(memory_area::presets, lengthCell.addr, std::move(out));
}

QCoro::Task<std::optional<std::vector<int>>> EditorPageController::readCalibrationLevels()
{
    const Guard self = guard();
    if (!m_setup.calibration || !mounted())
        co_return std::nullopt;
    const PadCalibrationConfig profile = *m_setup.calibration;
    const std::shared_ptr<Link> link = m_link; // outlives the page until the read is answered
    std::optional<Bytes> read;
    try {
        read = co_await link->conn.flashRead(memory_area::calibration, profile.baseAddress,
                                             pad_calibration::profileLength(profile));
    } catch (...) {
        qDebug() << "calibration read failed:" << currentExceptionText(); // shown as any failed read
    }
    if (gone(self))
        co_return std::nullopt;
    co_return pad_calibration::decodeLevels(read, profile.padCount);
}

QCoro::Task<bool> EditorPageController::writeCalibrationLevel(int pad, int level)
{
    const Guard self = guard();
    if (!m_setup.calibration || !mounted() || pad < 0 || pad >= m_setup.calibration->padCount || level < 0
        || level >= pad_calibration::levelCount)
        co_return false;
    // A write without its commit is lost at the device's next power cycle: the page may not be
    // left before both are answered.
    const BusyHold hold = holdRewrite(calibrationBusyText);
    const std::shared_ptr<Link> link = m_link;
    bool ok = false;
    try {
        // The commit is queued behind the write at once: the transport sends it when the write
        // is answered, and nothing else comes between them.
        auto write = writeReturningResult(memory_area::calibration,
                                          pad_calibration::padAddress(*m_setup.calibration, pad),
                                          pad_calibration::levelBytes(level));
        auto commit = link->conn.flashSave0(memory_area::calibration);
        const bool written = co_await std::move(write);
        const bool committed = co_await std::move(commit);
        ok = written && committed;
    } catch (...) {
        qDebug() << "calibration write failed:" << currentExceptionText(); // shown as any failed write
    }
    if (gone(self))
        co_return ok;
    if (!ok)
        showWriteFailed();
    co_return ok;
}

void EditorPageController::runExport(FileExport op)
{
    if (ui())
        exportOnce(std::move(op));
}

QCoro::Task<void> EditorPageController::exportOnce(FileExport op)
{
    const Guard self = guard();
    std::optional<BusyHold> hold;
    if (op.busyText)
        hold.emplace(holdBusy(*op.busyText));
    try {
        const ExportContent content = co_await op.content();
        if (gone(self))
            co_return;
        if (!content.bytes) {
            toast(content.refusal);
            co_return;
        }
        EditorPageUi* screen = ui();
        if (!screen)
            co_return;
        const auto chosen = co_await screen->chooseSaveFile(op.title, op.defaultName, op.extension);
        if (gone(self) || !chosen || chosen->isEmpty())
            co_return;
        const QString path = op.suffixTest.isEmpty() ? *chosen : withSuffix(*chosen, op.suffixTest, op.suffixAppend);
        QString reason;
        if (saveFileAtomically(path, *content.bytes, &reason))
            toast(op.savedNotice(path));
        else
            toast(QStringLiteral("Export failed: ") + reason);
    } catch (...) {
        if (!gone(self))
            toast(QStringLiteral("Export failed: ") + currentExceptionText());
    }
}

bool EditorPageController::refusedWhileBusy(WhileBusy rule)
{
    switch (rule) {
    case WhileBusy::RefuseSilently: return fileOperationsBlocked();
    case WhileBusy::RefuseWithNotice: return refuseWhileBusy();
    case WhileBusy::Proceed:
    case WhileBusy::HoldFromStart: break;
    }
    return false;
}

QCoro::Task<bool> EditorPageController::stepUntilDone(std::function<bool()> step)
{
    const Guard self = guard();
    while (!step()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (gone(self))
            co_return false;
    }
    co_return true;
}

void EditorPageController::runImport(FileImport op)
{
    if (ui() && !refusedWhileBusy(op.whileBusy))
        importOnce(std::move(op));
}

QCoro::Task<void> EditorPageController::importOnce(FileImport op)
{
    const Guard self = guard();
    std::optional<BusyHold> hold;
    if (op.whileBusy == WhileBusy::HoldFromStart)
        hold.emplace(holdBusy());
    try {
        EditorPageUi* screen = ui();
        if (!screen)
            co_return;
        const auto chosen = co_await screen->chooseOpenFile(op.title, op.extension);
        if (gone(self) || !chosen || chosen->isEmpty())
            co_return;
        // A large file is read a part at a time, the window repainting between the parts.
        CheckedFileReading reading(*chosen, op.check);
        if (!co_await inSteps(reading, importBytesPerTurn))
            co_return;
        CheckedFile file = reading.take();
        if (!file.bytes) {
            toast(file.refusal);
            co_return;
        }
        if (refusedWhileBusy(op.whileBusy))
            co_return; // another import or a reset started while the dialog was open
        std::optional<BusyHold> applying;
        if (op.rewritesDevice)
            applying.emplace(holdRewrite(op.busyText.value_or(importBusyText)));
        else if (op.holdsBusy && !hold)
            applying.emplace(holdBusy(op.busyText));
        co_await op.apply(std::move(*file.bytes));
    } catch (...) {
        if (!gone(self))
            toast(QStringLiteral("Import failed: ") + currentExceptionText());
    }
}

} // namespace quirrel
