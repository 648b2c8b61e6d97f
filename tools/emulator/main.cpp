// Serves one emulated controller on virtual MIDI ports, for end-to-end tests and for trying the
// application without hardware. Every request it handles is printed on standard output, one
// line each, so a test can follow along.

#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "script_input.h"
#include "virtual_ports.h"

#include "core/stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

using namespace quirrel;

namespace {

void printLine(const QString& line)
{
    // Each line is flushed at once, because a test reading through a pipe would otherwise wait for
    // buffered output.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int fail(const QString& message)
{
    // fail returns exit status 2, so every error path in main can return its result directly.
    std::fputs(qPrintable(QStringLiteral("quirrel_emulator: %1\n").arg(message)), stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quirrel_emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves one emulated controller on virtual MIDI ports. Prints \"ready\" once the ports are "
        "up, then one line per request: request command=0xCC area=A address=N length=N. A line "
        "\"send F0 35 73 ... F7\" on standard input makes the device send those bytes as its own "
        "(with the memory change they stand for, such as a sequencer edit); it answers \"sent\". After a "
        "line \"hold\" (answered \"held\") everything the device sends waits, until a line \"release\" "
        "(answered \"released\") sends it in order."));
    parser.addHelpOption();
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The device's port name."),
                                        QStringLiteral("NAME"), QStringLiteral("BRENK"));
    const QCommandLineOption identityOption(QStringLiteral("identity"),
                                            QStringLiteral("The identity text it answers, e.g. BRENK_7."),
                                            QStringLiteral("TEXT"), QStringLiteral("BRENK_1"));
    const QCommandLineOption areaOption(QStringLiteral("area"),
                                        QStringLiteral("A memory area and its size in bytes (repeatable)."),
                                        QStringLiteral("N:SIZE"));
    const QCommandLineOption backendOption(QStringLiteral("backend"),
                                           QStringLiteral("jack or alsa (default: jack when a server runs)."),
                                           QStringLiteral("NAME"));
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("Lays out the memory areas as the model's (e.g. BRENK, ZARN-PAD, TREVAN, ORLUN)."),
                                         QStringLiteral("KEY"));
    parser.addOptions({nameOption, identityOption, areaOption, modelOption, backendOption});
    parser.process(app);

    test::EmulatedDevice device(parser.value(identityOption));
    // --model is applied first, then each --area is added to the device. An unknown model exits
    // before any port is opened.
    if (parser.isSet(modelOption) && !test::configureEmulatedModel(device, parser.value(modelOption)))
        return fail(QStringLiteral("no memory layout is known for --model %1").arg(parser.value(modelOption)));
    for (const QString& spec : parser.values(areaOption)) {
        bool areaOk = false;
        bool sizeOk = false;
        // For "3:256", the area is 3 and the size is 256. For "3" alone, section 1 is empty and
        // the size does not parse, so it is rejected. Areas must lie in 0 to 255 and sizes must be
        // positive.
        const int area = spec.section(QLatin1Char(':'), 0, 0).toInt(&areaOk);
        const qlonglong size = spec.section(QLatin1Char(':'), 1).toLongLong(&sizeOk);
        if (!areaOk || !sizeOk || area < 0 || area > 255 || size <= 0)
            return fail(QStringLiteral("bad --area %1 (expected N:SIZE)").arg(spec));
        device.addArea(area, static_cast<std::size_t>(size));
    }

    const QString name = parser.value(nameOption);
    QString backend = parser.value(backendOption);
    // With no --backend, jack is used only if its server is running; otherwise alsa is used.
    if (backend.isEmpty())
        backend = emulator::jackServerRunning() ? QStringLiteral("jack") : QStringLiteral("alsa");

    std::unique_ptr<emulator::VirtualPorts> ports;
    // Opening the ports may throw. The exception's message is reported and the emulator exits with
    // 2.
    try {
        if (backend == QLatin1String("jack"))
            ports = emulator::openJackPorts(name);
        else if (backend == QLatin1String("alsa"))
            ports = emulator::openAlsaPorts(name);
        else
            return fail(QStringLiteral("unknown --backend %1").arg(backend));
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }

    // Replies held back make a test's request certain to be still on its way.
    std::optional<std::vector<Bytes>> held;
    // The sink captures ports and held by reference. Both are destroyed before the device, which
    // is why the sink is cleared after the event loop ends.
    device.setSink([&ports, &held](const Bytes& wire) {
        if (held)
            held->push_back(wire);
        else
            ports->send(wire);
    });
    ports->setReceiver([&device](const Bytes& bytes) { device.receive(bytes); });
    QObject::connect(&device, &test::EmulatedDevice::requestHandled, [&device] {
        // The latest log entry is taken as the request that was just handled. The command is
        // printed as two lowercase hex digits, so 10 prints as 0x0a.
        const auto& r = device.log().back();
        printLine(QStringLiteral("request command=0x%1 area=%2 address=%3 length=%4")
                      .arg(r.command, 2, 16, QLatin1Char('0'))
                      .arg(r.area)
                      .arg(r.address)
                      .arg(r.length));
    });

    emulator::ScriptInput input;
    QObject::connect(&input, &emulator::ScriptInput::lineRead, [&device, &ports, &held](const QString& line) {
        if (line.isEmpty())
            return;
        if (line == QLatin1String("hold")) {
            // A second "hold" keeps the queue already filled instead of discarding it.
            if (!held)
                held.emplace();
            printLine(QStringLiteral("held"));
            return;
        }
        if (line == QLatin1String("release")) {
            // std::exchange ends holding and takes the queue in one step. A "release" with no
            // "hold" before it sends nothing but still answers "released".
            for (const Bytes& wire : std::exchange(held, std::nullopt).value_or(std::vector<Bytes>{}))
                ports->send(wire);
            printLine(QStringLiteral("released"));
            return;
        }
        const auto bytes = emulator::parseSendLine(line);
        // A line that does not parse gets a note on standard error and no reply on standard
        // output.
        if (!bytes) {
            std::fputs(qPrintable(QStringLiteral("quirrel_emulator: ignored input line: %1\n").arg(line)), stderr);
            return;
        }
        // The device sends through its sink, so these bytes are queued as well while holding.
        device.sendAsHardware(*bytes);
        printLine(QStringLiteral("sent"));
    });

    // The ports are closed when main returns, also after SIGTERM and SIGINT.
    quitOnStopSignals(app);
    // "ready" is printed only after the ports are open and all handlers are connected, followed by
    // the backend and the port name.
    printLine(QStringLiteral("ready %1 %2").arg(backend, name));
    const int status = app.exec();
    // Clearing the sink stops the device from reaching ports or held, which are destroyed before
    // it.
    device.setSink({});
    return status;
}
