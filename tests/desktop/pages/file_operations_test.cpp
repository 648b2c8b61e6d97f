// Every page's file operations against files that fail: each failure says why, nothing is sent.

#include "desktop/editor_registry.h"
#include "desktop/navigation.h"
#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/dovrel/dovrel_page_controller.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/trevan_plus_controller.h"
#include "desktop/pages/orlun/orlun_page_controller.h"
#include "support/emulated_models.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
};

struct FileOperation {
    const char* model; // port name, identity and routing key
    const char* what;
    Action run;
    QString extension; // of the files offered
    std::vector<Fault> faults;
    qint64 cap = 0;             // FileOverTheCap: the largest file taken
    QString overCapNotice = {}; // and what a larger one shows
};

const std::vector<Fault> exportFaults{Fault::FolderNotWritable};
const std::vector<Fault> readFaults{Fault::FileNotReadable, Fault::FileMissing};
const std::vector<Fault> cappedFaults{Fault::FileNotReadable, Fault::FileMissing, Fault::FileOverTheCap};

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
     {Fault::FileNotReadable, Fault::FileMissing, Fault::FileOverTheCap, Fault::DamagedMidi}, patchCap,
     largerThanTheCap},
    {"DOVREL PRO", ".syx send", on(&DovrelPageController::importSyx), "syx", cappedFaults, patchCap, largerThanTheCap},
    {"TREVANPLUS", "export", on(&TrevanPlusPageController::exportImage), "trvp", exportFaults},
    {"TREVANPLUS", "import", on(&TrevanPlusPageController::importImage), "trvp", cappedFaults, 23646,
     QStringLiteral("File is not a valid TrevanPlus image")},
    {"ORLUN", "preset export", on(&OrlunPageController::exportPreset), "olx", exportFaults},
    {"ORLUN", "EQ export", on(&OrlunPageController::exportEq), "oeq", exportFaults},
    {"ORLUN", "all presets export", on(&OrlunPageController::exportAll), "aolx", exportFaults},
    {"ORLUN", "preset import", on(&OrlunPageController::importPreset), "olx", readFaults},
    {"ORLUN", "EQ import", on(&OrlunPageController::importEq), "oeq", readFaults},
    {"ORLUN", "all presets import", on(&OrlunPageController::importAll), "aolx", readFaults},
};

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::FolderNotWritable: return "a folder that cannot be written";
    case Fault::FileNotReadable: return "a file that cannot be read";
    case Fault::FileMissing: return "a missing file";
    case Fault::FileOverTheCap: return "a file over the cap";
    case Fault::DamagedMidi: return "a damaged MIDI file";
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

class FileFaults : public ::testing::Test {
protected:
    FileFaults()
    {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
    }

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
            QFile(*ui.openPath).resize(op.cap + 1);
            return;
        case Fault::DamagedMidi:
            ui.openPath = write(QStringLiteral("damaged.mid"), QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60"
                                                                          "MTrk\0\0\0\x03\0\x90\x3C",
                                                                          25));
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
    }
}

TEST_F(FileFaults, EveryFileOperationOfEveryPageSaysWhyItFailedAndSendsNothing)
{
    std::unique_ptr<OpenPage> page;
    std::string_view model;
    for (const FileOperation& op : operations) {
        if (model != op.model) {
            page.reset();
            page = std::make_unique<OpenPage>(op.model);
            model = op.model;
        }
        for (const Fault fault : op.faults) {
            SCOPED_TRACE(std::string(op.model) + " " + op.what + ": " + faultName(fault));
            prepare(fault, op, page->ui);
            page->device.clearLog();
            const auto before = page->ui.toasts.size();
            op.run(page->controller());
            ASSERT_TRUE(waitUntil([&] { return page->ui.toasts.size() > before && !page->controller().busy(); }));
            expectNotice(fault, op, page->ui.toasts.last());
            EXPECT_TRUE(page->writes().empty()) << "nothing is written to the device";
            if (page->ui.savePath) {
                EXPECT_FALSE(QFile::exists(*page->ui.savePath));
            }
        }
    }
}

} // namespace
