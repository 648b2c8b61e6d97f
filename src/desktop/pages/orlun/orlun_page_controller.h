#pragma once

// The device side of the cabinet box's page: its settings model, the preset it follows, the
// preset choice and store, the IR switch and volume, and impulse responses uploaded from WAV files.

#include "core/devices/orlun/orlun_data.h"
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

    // Writes into the edit buffer; "Write failed" when it does not work.
    QCoro::Task<bool> writeUsr(long long address, Bytes bytes);
    // Tells the box which part of the edit buffer changed; nobody waits for it.
    void refresh(orlun::Refresh code);

    // The name as stored: the first 17 character codes, zero-padded.
    static Bytes stringToBytes(const QString& name);
    // The label without its "(n)" groups, wherever they stand.
    static QString stripPrefix(const QString& label);

protected:
    QCoro::Task<std::optional<QString>> loadModel() override;
    QCoro::Task<bool> pollModel() override;
    QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) override;

private:
    QCoro::Task<void> changePresetOnce(int index);
    QCoro::Task<void> enableIrOnce(bool on);
    QCoro::Task<void> sendVolOnce();
    QCoro::Task<void> pickWavOnce();
    QCoro::Task<void> resampleOnce(PickedFile file);
    QCoro::Task<void> showSaveDialogOnce();
    QCoro::Task<void> saveEffectOnce(int slot, QString name);
    QCoro::Task<std::optional<Bytes>> readEditBuffer();

    OrlunDialogs* m_dialogs = nullptr;
    int m_preset = 0;
    bool m_loaded = false;
    // Raised by each preset change, so a poll or an older change that ends later drops its result.
    std::uint64_t m_presetChanges = 0;
    std::vector<PickedFile> m_wavFiles;
};

} // namespace quirrel
