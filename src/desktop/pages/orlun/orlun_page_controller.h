#pragma once

// The device side of the cabinet box's page: its settings model, the preset it follows, the
// preset choice and store, the IR switch and volume, and impulse responses uploaded from WAV files.

#include "core/devices/orlun/eq_edits.h"
#include "core/devices/orlun/orlun_data.h"
#include "core/devices/orlun/orlun_files.h"
#include "desktop/pages/editor_page_controller.h"

#include <QStringList>
#include <vector>

namespace quirrel {

// A WAV file the user added to the page's list.
struct PickedFile {
    QString name; // shown
    QString path;
};

// What the save dialog answered: the slot last chosen and the name as typed.
struct SaveChoice {
    int slot = 0;
    QString name;
};

// The page's own dialog, served by its screen.
class OrlunDialogs {
public:
    virtual ~OrlunDialogs() = default;
    // "Save preset": the slot dropdown over the labels starting at slot, the name field starting
    // with name; none when cancelled or dismissed.
    virtual QCoro::Task<std::optional<SaveChoice>> askSavePreset(QStringList labels, int slot, QString name) = 0;
    // "Restore factory IR?": true only for "Restore"; none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmFactoryRestore() = 0;
};

EditorPageSetup orlunSetup();

class OrlunPageController : public EditorPageController {
    Q_OBJECT
public:
    OrlunPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);

    void setDialogs(OrlunDialogs* dialogs) { m_dialogs = dialogs; }

    OrlunEntry entry;
    int preset() const { return m_preset; }
    const std::vector<PickedFile>& wavFiles() const { return m_wavFiles; }

    // Save needs a model that was loaded: its flags are stored with the name.
    bool saveAllowed() const override { return m_loaded && !loading() && !busyText(); }
    bool menuAllowed() const override { return !loading() && !busyText(); }

    // The operations of the page's controls; each runs on its own, nothing waits for them.
    void changePreset(int index);
    void enableIr(bool on);
    // The volume row: a value stores the cell and redraws; sendVol writes it (after a drag, at once
    // otherwise).
    void setVolume(int value);
    void sendVol();
    // The volume field's text: a decimal integer (blanks around it ignored), clamped; any other
    // text stands for the current volume. Stores, redraws and writes.
    void commitVolumeText(const QString& text);
    void pickWav();
    void resample(PickedFile file);
    void showSaveDialog();
    void saveEffect(int slot, QString name);

    // Tells the box which part of the edit buffer changed; nobody waits for it, and its failure
    // shows nothing.
    void refresh(orlun::Refresh code);

    // The name as stored: the first 17 character codes, zero-padded.
    static Bytes stringToBytes(const QString& name);
    // The label without its "(n)" groups, wherever they stand.
    static QString stripPrefix(const QString& label);

    // The equaliser editor. The selected band belongs to the preset shown: another preset starts
    // at LC again.
    int selectedBand() const;
    void selectBand(int band);
    void setEqOn(bool on);
    void resetEq();
    void enableBand(int band, bool on);
    void commitHz(int band, const QString& text);
    void commitGain(int band, const QString& text);
    void commitQ(int band, const QString& text);
    // The canvas: a move stores and redraws; the release stores and writes the band once.
    void moveBand(int band, int hz, int tenthsDb);
    void releaseBand(int band, int hz, int tenthsDb);

    // The overflow menu's operations; none starts while the menu may not be used.
    void importPreset() { importFile(orlun_files::FileKind::preset); }
    void exportPreset() { exportFile(orlun_files::FileKind::preset); }
    void importEq() { importFile(orlun_files::FileKind::eq); }
    void exportEq() { exportFile(orlun_files::FileKind::eq); }
    void importAll() { importFile(orlun_files::FileKind::allPresets); }
    void exportAll() { exportFile(orlun_files::FileKind::allPresets); }
    void factoryReset();
    // The operation of a value of orlun_files::menuEntries(); null for any other value.
    using MenuAction = void (OrlunPageController::*)();
    static MenuAction menuAction(const QString& value);
    // Runs the operation of a menu value; any other value does nothing.
    void onMenu(const QString& value);
    // Where the factory image is looked for (the application's assets folder by default).
    void setAssetsDir(QString dir) { m_assetsDir = std::move(dir); }

protected:
    // The menu's rule: nothing starts while loading or while a long operation shows its text.
    bool fileOperationsBlocked() const override { return !menuAllowed(); }
    QCoro::Task<std::optional<QString>> loadModel() override;
    QCoro::Task<bool> pollModel() override;
    QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) override;

private:
    QCoro::Task<void> changePresetOnce(int index);
    QCoro::Task<void> pickWavOnce();
    QCoro::Task<void> resampleOnce(PickedFile file);
    QCoro::Task<void> showSaveDialogOnce();
    QCoro::Task<void> saveEffectOnce(int slot, QString name);
    QCoro::Task<std::optional<Bytes>> readEditBuffer();
    void showPreset(int index);
    // Each write awaited in turn, its refresh code sent after it whether it worked or not: one edit.
    QCoro::Task<void> sendRefreshedWrites(orlun_eq::EqWrites writes);
    QCoro::Task<void> setEqOnOnce(bool on);
    QCoro::Task<void> resetEqOnce();
    void exportFile(orlun_files::FileKind kind);
    QCoro::Task<ExportContent> exportContent(orlun_files::FileKind kind);
    void importFile(orlun_files::FileKind kind);
    QCoro::Task<void> importBytes(orlun_files::FileKind kind, Bytes bytes);
    QCoro::Task<void> factoryRestoreOnce();
    // The end of an import or restore, still busy: the failure shown, the re-read applied, then
    // the success shown.
    QCoro::Task<void> finishDeviceSequence(orlun_files::DeviceOutcome outcome);
    orlun_files::StillShown stillShown();

    OrlunDialogs* m_dialogs = nullptr;
    int m_preset = 0;
    bool m_loaded = false;
    // Raised by each preset change, so a poll or an older change that ends later drops its result.
    std::uint64_t m_presetChanges = 0;
    std::vector<PickedFile> m_wavFiles;
    int m_selectedBand = orlun::LC;
    int m_selectedFor = -1; // the preset the selection was made in
    QString m_assetsDir = orlun_files::defaultAssetsDir();
};

} // namespace quirrel
