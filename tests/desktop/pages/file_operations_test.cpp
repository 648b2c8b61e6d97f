// Every page's file operations against files that fail: each failure says why, nothing is sent.

#include "desktop/editor_registry.h"
#include "desktop/navigation.h"
#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/dovrel/dovrel_page_controller.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/trevan_plus_controller.h"
#include "desktop/pages/orlun/orlun_page_controller.h"
#include "core/devices/orlun/orlun_files.h"
#include "support/emulated_models.h"
#include "support/file_faults.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Action = std::function<void(EditorPageController&)>;

template <class Controller>
Action on(void (Controller::*action)())
{
    return pageAction(action);
}

enum class Fault {
    FolderNotWritable, // the save path's folder is a regular file: no one, root included, writes there
    FileNotReadable,   // the chosen "file" is a folder: no one, root included, reads it
    FileMissing,
    FileOverTheCap,
    DamagedMidi, // the data ends inside a note-on
    // Made by the child process that runs them (FileFaultsOfTheSystem below):
    ExistingFileInAFolderThatCannotBeWritten, // folder and file without write permission
    ReadFailsPartWay,                         // the disk gives the first bytes, then an error
    ReadEndsEarly,                            // the disk gives the first bytes, then no more
};

// Of a file whose read fails, the bytes the disk gives.
constexpr qint64 goodBytes = 16;

struct FileOperation {
    const char* model; // port name, identity and routing key
    const char* what;
    Action run;
    QString extension; // of the files offered
    std::vector<Fault> faults;
    qint64 length = 0;          // of a file the import takes whole; FileOverTheCap: the largest
    QString overCapNotice = {}; // and what a larger one shows
    QString readFailure = QStringLiteral("Import failed: "); // what a failed read's reason follows
};

const std::vector<Fault> exportFaults{Fault::FolderNotWritable, Fault::ExistingFileInAFolderThatCannotBeWritten};
const std::vector<Fault> readFaults{Fault::FileNotReadable, Fault::FileMissing, Fault::ReadFailsPartWay,
                                    Fault::ReadEndsEarly};
const std::vector<Fault> cappedFaults{Fault::FileNotReadable, Fault::FileMissing, Fault::FileOverTheCap,
                                      Fault::ReadFailsPartWay, Fault::ReadEndsEarly};

qint64 orlunSize(orlun_files::FileKind kind)
{
    return orlun_files::fileFormat(kind).size;
}

// A WAV file picked, then opened for its upload.
void openWav(EditorPageController& page)
{
    auto& orlun = static_cast<OrlunPageController&>(page);
    orlun.pickWav(); // the scripted dialog answers at once
    if (!orlun.wavFiles().empty())
        orlun.resample(orlun.wavFiles().back());
}

QString formatError(int size, const char* unit)
{
    return QStringLiteral("File format error (%1%2, expected %3)").arg(size + 1).arg(QLatin1String(unit)).arg(size);
}

const QString largerThanTheCap = QStringLiteral("Import failed: the file is larger than 16 MiB");
constexpr qint64 patchCap = 16 * 1024 * 1024;

const FileOperation operations[] = {
    {"BRENK", "export", on(&BlockEditorController::exportPreset), "brx", exportFaults},
    {"BRENK", "import", on(&BlockEditorController::importPreset), "brx", cappedFaults, 474, formatError(474, " B")},
    {"BRENKII", "export", on(&BlockEditorController::exportPreset), "brxII", exportFaults},
    {"BRENKII", "import", on(&BlockEditorController::importPreset), "brxII", cappedFaults, 2504,
     formatError(2504, " B")},
    {"ZARN-PAD", "export", on(&BlockEditorController::exportPreset), "znp", exportFaults},
    {"ZARN-PAD", "import", on(&BlockEditorController::importPreset), "znp", cappedFaults, 3539,
     formatError(3539, " bytes")},
    {"ZARN-PAD POCKET", "export", on(&BlockEditorController::exportPreset), "zpk", exportFaults},
    {"ZARN-PAD POCKET", "import", on(&BlockEditorController::importPreset), "zpk", cappedFaults, 2931,
     formatError(2931, " bytes")},
    {"NIMBOPAD MINI", "export", on(&BlockEditorController::exportPreset), "nmp", exportFaults},
    {"NIMBOPAD MINI", "import", on(&BlockEditorController::importPreset), "nmp", cappedFaults, 4723,
     formatError(4723, " bytes")},
    {"ZARN-MIXER", "export", on(&BlockEditorController::exportPreset), "zarn", exportFaults},
    {"ZARN-MIXER", "import", on(&BlockEditorController::importPreset), "zarn", cappedFaults, 3141,
     formatError(3141, " bytes")},
    {"DOVREL PRO", "preset export", on(&BlockEditorController::exportPreset), "dovrel", exportFaults},
    {"DOVREL PRO", "preset import", on(&BlockEditorController::importPreset), "dovrel", cappedFaults, 18915,
     formatError(18915, " B")},
    {"DOVREL PRO", ".mid export", on(&DovrelPageController::exportMid), "mid", exportFaults},
    {"DOVREL PRO", ".mid import", on(&DovrelPageController::importMid), "mid",
     {Fault::FileNotReadable, Fault::FileMissing, Fault::FileOverTheCap, Fault::DamagedMidi, Fault::ReadFailsPartWay,
      Fault::ReadEndsEarly},
     patchCap,
     largerThanTheCap},
    {"DOVREL PRO", ".syx send", on(&DovrelPageController::importSyx), "syx", cappedFaults, patchCap, largerThanTheCap},
    {"TREVANPLUS", "export", on(&TrevanPlusPageController::exportImage), "trvp", exportFaults},
    {"TREVANPLUS", "import", on(&TrevanPlusPageController::importImage), "trvp", cappedFaults, 23646,
     QStringLiteral("File is not a valid TrevanPlus image")},
    {"ORLUN", "preset export", on(&OrlunPageController::exportPreset), "olx", exportFaults},
    {"ORLUN", "EQ export", on(&OrlunPageController::exportEq), "oeq", exportFaults},
    {"ORLUN", "all presets export", on(&OrlunPageController::exportAll), "aolx", exportFaults},
    {"ORLUN", "preset import", on(&OrlunPageController::importPreset), "olx", readFaults,
     orlunSize(orlun_files::FileKind::preset)},
    {"ORLUN", "EQ import", on(&OrlunPageController::importEq), "oeq", readFaults, orlunSize(orlun_files::FileKind::eq)},
    {"ORLUN", "all presets import", on(&OrlunPageController::importAll), "aolx", readFaults,
     orlunSize(orlun_files::FileKind::allPresets)},
    {"ORLUN", "WAV open", openWav, "wav", {Fault::ReadFailsPartWay, Fault::ReadEndsEarly}, 5000, {},
     QStringLiteral("Resample failed: ")},
};

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::FolderNotWritable: return "a folder that cannot be written";
    case Fault::FileNotReadable: return "a file that cannot be read";
    case Fault::FileMissing: return "a missing file";
    case Fault::FileOverTheCap: return "a file over the cap";
    case Fault::DamagedMidi: return "a damaged MIDI file";
    case Fault::ExistingFileInAFolderThatCannotBeWritten: return "an existing file in a folder that cannot be written";
    case Fault::ReadFailsPartWay: return "a read that fails part-way";
    case Fault::ReadEndsEarly: return "a read that ends early";
    }
    return "";
}

// One page over its emulated model, answering its dialogs from the script.
struct OpenPage : PageHarness<EditorPageView> {
    explicit OpenPage(const char* model) : PageHarness(QStringLiteral("%1_3").arg(model), {1500, 900})
    {
        configure(QString::fromLatin1(model));
        attach(QString::fromLatin1(model));
        EditorPageView* view = routed();
        if (!view)
            return;
        page = view;
        // The script takes the page's notices, so the view shows no screen: the load's end is the controller's.
        view->controller().setUi(&ui);
        push(view);
        EXPECT_TRUE(waitUntil([&] { return !controller().loading(); }));
        EXPECT_FALSE(controller().errorText());
    }

    EditorPageController& controller() { return page->controller(); }

    ScriptedPageUi ui;
};

// Faults that only a child process started for them makes.
bool madeByTheChild(Fault fault)
{
    return fault == Fault::ExistingFileInAFolderThatCannotBeWritten || fault == Fault::ReadFailsPartWay
        || fault == Fault::ReadEndsEarly;
}

const QByteArray oldBytes("old");

class FileFaults : public ::testing::Test {
protected:
    FileFaults()
    {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
    }

    ~FileFaults() override
    {
        // Writable again, so that the folder can be removed.
        for (const QString& locked : QDir(dir.path()).entryList({QStringLiteral("locked-*")}, QDir::Dirs))
            QFile::setPermissions(dir.filePath(locked), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void runEveryOperation(const std::function<bool(Fault)>& chosen);

    // Makes the fault for a file of this extension and scripts the dialog to answer with it.
    void prepare(Fault fault, const FileOperation& op, ScriptedPageUi& ui)
    {
        const QString name = QStringLiteral("file.") + op.extension;
        ui.savePath = ui.openPath = std::nullopt;
        switch (fault) {
        case Fault::FolderNotWritable:
            ui.savePath = dir.filePath(QStringLiteral("plain/") + name);
            return;
        case Fault::FileNotReadable:
            ui.openPath = dir.filePath(QStringLiteral("folder-") + op.extension + QLatin1Char('/') + name);
            QDir().mkpath(*ui.openPath);
            return;
        case Fault::FileMissing:
            ui.openPath = dir.filePath(QStringLiteral("gone.") + op.extension);
            return;
        case Fault::FileOverTheCap:
            // Sparse: its length is over the cap without writing the bytes.
            ui.openPath = write(QStringLiteral("large.") + op.extension, {});
            QFile(*ui.openPath).resize(op.length + 1);
            return;
        case Fault::DamagedMidi:
            ui.openPath = write(QStringLiteral("damaged.mid"), QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60"
                                                                          "MTrk\0\0\0\x03\0\x90\x3C",
                                                                          25));
            return;
        case Fault::ExistingFileInAFolderThatCannotBeWritten: {
            const QString folder = QStringLiteral("locked-") + op.extension;
            QDir(dir.path()).mkdir(folder);
            ui.savePath = write(folder + QLatin1Char('/') + name, oldBytes);
            EXPECT_TRUE(QFile::setPermissions(*ui.savePath, QFile::ReadOwner));
            EXPECT_TRUE(QFile::setPermissions(dir.filePath(folder), QFile::ReadOwner | QFile::ExeOwner));
            return;
        }
        case Fault::ReadFailsPartWay:
        case Fault::ReadEndsEarly:
            // Sparse: the length without writing the bytes, which fail to be read anyway.
            ui.openPath = write(name, {});
            EXPECT_TRUE(QFile(*ui.openPath).resize(op.length));
            return;
        }
    }

    QString write(const QString& name, const QByteArray& data)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    QTemporaryDir dir;
};

void expectNotice(Fault fault, const FileOperation& op, const QString& notice)
{
    switch (fault) {
    case Fault::FolderNotWritable:
        EXPECT_TRUE(notice.startsWith("Export failed: ")) << notice.toStdString();
        EXPECT_GT(notice.size(), QString("Export failed: ").size()) << "the reason follows";
        return;
    case Fault::FileNotReadable:
    case Fault::FileMissing:
        EXPECT_TRUE(notice.startsWith("Import failed: ")) << notice.toStdString();
        EXPECT_GT(notice.size(), QString("Import failed: ").size()) << "the reason follows";
        return;
    case Fault::FileOverTheCap:
        EXPECT_EQ(notice, op.overCapNotice);
        return;
    case Fault::DamagedMidi:
        EXPECT_EQ(notice, "Import failed: The MIDI file ends inside an event");
        return;
    case Fault::ExistingFileInAFolderThatCannotBeWritten:
        EXPECT_EQ(notice, "Export failed: Permission denied");
        return;
    case Fault::ReadFailsPartWay:
        EXPECT_EQ(notice, op.readFailure + "Input/output error");
        return;
    case Fault::ReadEndsEarly:
        EXPECT_EQ(notice, op.readFailure + QStringLiteral("only %1 of its %2 bytes could be read").arg(goodBytes).arg(op.length));
        return;
    }
}

// What a save path holds after a failed export: the old file, byte for byte, or none.
void expectSavePathKept(Fault fault, const QString& path)
{
    if (fault != Fault::ExistingFileInAFolderThatCannotBeWritten) {
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), oldBytes);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1)
        << "no temporary is left";
}

void FileFaults::runEveryOperation(const std::function<bool(Fault)>& chosen)
{
    std::unique_ptr<OpenPage> page;
    std::string_view model;
    for (const FileOperation& op : operations) {
        if (std::none_of(op.faults.begin(), op.faults.end(), chosen))
            continue;
        if (model != op.model) {
            page.reset();
            page = std::make_unique<OpenPage>(op.model);
            model = op.model;
        }
        for (const Fault fault : op.faults) {
            if (!chosen(fault))
                continue;
            SCOPED_TRACE(std::string(op.model) + " " + op.what + ": " + faultName(fault));
            prepare(fault, op, page->ui);
            page->device.clearLog();
            const auto before = page->ui.toasts.size();
            op.run(page->controller());
            ASSERT_TRUE(waitUntil([&] { return page->ui.toasts.size() > before && !page->controller().busy(); }));
            expectNotice(fault, op, page->ui.toasts.last());
            EXPECT_TRUE(page->writes().empty()) << "nothing is written to the device";
            if (page->ui.savePath) {
                expectSavePathKept(fault, *page->ui.savePath);
            }
        }
    }
}

TEST_F(FileFaults, EveryFileOperationOfEveryPageSaysWhyItFailedAndSendsNothing)
{
    runEveryOperation([](Fault fault) { return !madeByTheChild(fault); });
}

// The child's half of the next test: every operation against the fault named QUIRREL_TEST_FAULT,
// which its parent made.
TEST_F(FileFaults, DISABLED_OneFaultOfTheSystem)
{
    ASSERT_TRUE(applyParentsFileFaults());
    const QString name = qEnvironmentVariable("QUIRREL_TEST_FAULT");
    runEveryOperation([&](Fault fault) { return name == QLatin1String(faultName(fault)); });
}

TEST(FileFaultsOfTheSystem, EveryFileOperationOfEveryPageSaysTheSystemsReasonAndSendsNothing)
{
    const QString child = QStringLiteral("FileFaults.DISABLED_OneFaultOfTheSystem");
    QTemporaryDir dir; // the child's temporary folder, whose reads fail for the read faults
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    const auto start = [&](Fault fault) {
        environment.insert(QStringLiteral("QUIRREL_TEST_FAULT"), QString::fromLatin1(faultName(fault)));
        switch (fault) {
        case Fault::ReadFailsPartWay: return startTestWithFailingReads(child, {dir.path(), goodBytes, EIO}, environment);
        case Fault::ReadEndsEarly: return startTestWithFailingReads(child, {dir.path(), goodBytes, 0}, environment);
        default: return startTestBoundByPermissions(child, environment);
        }
    };
    for (const Fault fault :
         {Fault::ExistingFileInAFolderThatCannotBeWritten, Fault::ReadFailsPartWay, Fault::ReadEndsEarly}) {
        SCOPED_TRACE(faultName(fault));
        const auto process = start(fault);
        // The child's own checks fail it; it reports a pass only once it ran them.
        EXPECT_TRUE(process->waitForCleanExit(8 * generousWaitMs)) << process->errors().toStdString();
        EXPECT_TRUE(process->lines().contains(QStringLiteral("[  PASSED  ] 1 test.")))
            << process->lines().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
